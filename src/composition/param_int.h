#pragma once
// An integer parameter, often a choice whose values carry labels (0 "Clamp",
// 1 "Repeat"). Its range always starts at 0 and clamps when max is not 0.
#include <string>
#include <utility>
#include <vector>

#include "composition/param.h"

namespace Composition {

class ParamIntC : public ParamI {
public:
  static constexpr std::uint32_t TYPE = PARAM_TYPE_INT;
  static constexpr std::uint32_t CONTROLLER = CONTROLLER_INT;

  struct LabelS {
    std::int32_t key;
    const char* text;
  };
  // What an effect declares. The range is [0, max] and clamps when max is
  // not 0; `value_flag` adds PARAM_VALUE_FLAG.
  struct SpecS {
    std::string name{};
    std::int32_t id = 0;
    std::int32_t value = 0;
    std::int32_t max = 0;
    std::int32_t style = STYLE_PLAIN;
    bool value_flag = false;
    std::vector<LabelS> labels{};
  };

  ParamIntC();
  explicit ParamIntC(Edit::EditableI* snapshot_source);
  ParamIntC(GizmoI* gizmo, const SpecS& spec);
  // A new parameter of the gizmo (not yet added to it), owned by the caller.
  static ParamIntC* make(GizmoI* gizmo, const SpecS& spec) { return new ParamIntC(gizmo, spec); }

  Edit::DataBlockI* create() override { return new ParamIntC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamIntC(source); }
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  std::uint32_t get_type() const override { return TYPE; }
  // Truncated toward zero.
  void set_increment(float increment) override;
  float get_increment() const override { return static_cast<float>(increment_); }
  bool get_min_max(float* min, float* max) const override;

  virtual void set_min_max(std::int32_t min, std::int32_t max);
  virtual std::int32_t get_min() const { return min_; }
  virtual std::int32_t get_max() const { return max_; }
  virtual void clear_labels() { labels_.clear(); }
  // Keeps the labels sorted by key; replaces the text of an existing key.
  virtual void add_label(std::int32_t key, const std::string& text);
  virtual int get_label_count() const { return static_cast<int>(labels_.size()); }
  virtual const char* get_label_text(int index) const;
  virtual std::int32_t get_label_key(int index) const;
  virtual void remove_label(std::int32_t key);
  virtual int set_value(std::int32_t t, std::int32_t value);
  virtual void get_value(std::int32_t t, std::int32_t& out);

  std::int32_t get_int(std::int32_t t) {
    std::int32_t v = 0;
    get_value(t, v);
    return v;
  }

protected:
  void copy_value(const ParamI& source) override;
  bool load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) override;

private:
  std::int32_t clamped(std::int32_t v) const;

  std::int32_t value_ = 0;
  std::int32_t increment_ = 1;
  std::int32_t min_ = 0;
  std::int32_t max_ = 0;
  std::vector<std::pair<std::int32_t, std::string>> labels_;
};

}  // namespace Composition
