#pragma once
// The members of a parameter's full form in a description, in the order the
// exporter writes them: for each, the kinds of parameter it applies to, how
// the builder reads it into a parameter and how the exporter writes it when
// the parameter differs from the class's fresh one. The builder and the
// exporter both walk this one list, so a member added here is read and
// written alike (docs/description-format.md lists them for users).
//
// The flag members (animated, random, audio, flags) interact: the builder
// gathers them and applies the raw word first and the named switches after
// it (apply_flag_edits), and the exporter predicts the word the builder
// will arrive at and writes "flags" only where the prediction misses.
//
// Cost: one pass over a short constant table per parameter.
#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "composition/param.h"

namespace Import {
class FileHandleC;
}
namespace Composition {
class LayerC;
class ParamIntC;
}  // namespace Composition

namespace Tools {

class DescriptionNodeC;

// What reading a member needs from the builder.
class ParamReaderI {
public:
  // The constant value as the short form states it (for every kind).
  virtual void read_value(const DescriptionNodeC& node, Composition::ParamI& param,
                          Composition::LayerC& layer) const = 0;
  virtual void read_keys(const DescriptionNodeC& node, Composition::ParamI& param) const = 0;
  // A time in the description's notation, as ticks.
  virtual std::int32_t time(const DescriptionNodeC& node) const = 0;

protected:
  ~ParamReaderI() = default;
};

// What writing a member needs from the exporter.
class ParamWriterI {
public:
  virtual nlohmann::ordered_json keys(const Composition::ParamI& param) const = 0;
  virtual nlohmann::ordered_json file_ref(Import::FileHandleC* handle) const = 0;
  virtual nlohmann::ordered_json int_value(const Composition::ParamIntC& param, std::int32_t value) const = 0;

protected:
  ~ParamWriterI() = default;
};

// The flag members a description gave, applied after every other member.
struct FlagEditsS {
  std::optional<std::uint32_t> raw;
  std::optional<bool> animated;
  std::optional<bool> random;
  std::optional<std::int32_t> audio;  // a band, or -1 for false
  bool keys = false;                  // keys given: animated unless said otherwise
};

struct FieldReadS {
  const DescriptionNodeC& node;  // the member's value
  Composition::ParamI& param;
  Composition::LayerC& layer;
  const ParamReaderI& reader;
  FlagEditsS& flags;
};

// The exporter's view of one parameter. Values are read with animation off;
// `flags` and `fresh_flags` are the words as they were.
struct FieldWriteS {
  Composition::ParamI& param;
  Composition::ParamI& fresh;  // the class's own, for what differs
  Composition::LayerC& layer;
  const ParamWriterI& writer;
  nlohmann::ordered_json& spec;
  std::uint32_t flags;
  std::uint32_t fresh_flags;
  // The flag word the builder will arrive at from what is written so far.
  std::uint32_t predicted;
  bool range_written = false;
  bool range_clamps = false;
};

struct ParamFieldS {
  const char* key;
  std::uint32_t kinds;  // bit (1 << type id) per kind it applies to
  void (*read)(FieldReadS&);
  void (*write)(FieldWriteS&);

  bool applies_to(std::uint32_t type) const { return type < 32 && (kinds >> type & 1u) != 0; }
};

std::span<const ParamFieldS> param_fields();

// The builder's last step: raw flags replace the word, then the switches.
void apply_flag_edits(const FlagEditsS& edits, Composition::ParamI& param);

}  // namespace Tools
