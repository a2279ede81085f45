/*
 * Reads and writes a gizmo as one chunk whose parameters are created from stored type codes
 * through a table of blank constructors. read checks each count and length against the bytes left
 * before allocating for it. It then builds each parameter from its blank and lets the parameter
 * load its own chunk. write keeps only parameters of storable types and numbers their chunks from
 * CHUNK_FIRST_PARAM. A compile-time check ties the table to the parameter kinds that have
 * controllers.
 */
#include "engine/gizmo_record.h"

#include <vector>

#include "composition/param_visit.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace DemoEngine {

using namespace Composition;
using FileIO::IO_END;
using FileIO::IO_OK;
using FileIO::IO_READ_ERROR;

namespace {

// Type code, identifier, name length and an empty chunk header: the least
// one parameter entry can occupy.
constexpr std::uint64_t MIN_PARAM_ENTRY_BYTES = 4 + 4 + 4 + 12;

// The end of the enclosing data shows as IO_END; inside a record that is a
// record cut short.
int as_failure(int status) { return status == IO_END ? IO_READ_ERROR : status; }

// What a record's parameter is before its stored chunks load: the stored
// flags and value chunks replace most of it, but a file parameter without a
// file keeps this filter. Links are never stored in scenes.
struct BlankS {
  std::uint32_t type;
  ParamI* (*make)(const std::string& name, std::int32_t id);
};

constexpr BlankS BLANKS[] = {
    {ParamIntC::TYPE, [](const std::string&, std::int32_t) -> ParamI* { return new ParamIntC; }},
    {ParamFloatC::TYPE,
     [](const std::string& name, std::int32_t id) -> ParamI* {
       return ParamFloatC::make(nullptr, {.name = name, .id = id});
     }},
    {ParamVector2C::TYPE,
     [](const std::string& name, std::int32_t id) -> ParamI* {
       return ParamVector2C::make(nullptr, {.name = name, .id = id, .increment = 0.1f});
     }},
    {ParamVector3C::TYPE,
     [](const std::string& name, std::int32_t id) -> ParamI* {
       return ParamVector3C::make(nullptr, {.name = name, .id = id, .increment = 0.1f});
     }},
    {ParamColorC::TYPE,
     [](const std::string& name, std::int32_t id) -> ParamI* {
       return ParamColorC::make(nullptr, {.name = name, .id = id, .value = {0, 0, 0, 0}});
     }},
    {ParamFileC::TYPE,
     [](const std::string& name, std::int32_t id) -> ParamI* {
       return ParamFileC::make(nullptr, {.name = name, .id = id, .family = PluginClass::SUPERCLASS_IMAGE});
     }},
    {ParamQuatC::TYPE,
     [](const std::string& name, std::int32_t id) -> ParamI* {
       return ParamQuatC::make(nullptr, {.name = name, .id = id, .increment = 0.1f});
     }},
};

// Every kind that keys can animate is storable; links, which have no
// controller, are the one kind scenes never hold.
constexpr bool blanks_cover_keyed_kinds() {
  for (const ParamKindS& kind : PARAM_KINDS) {
    bool found = false;
    for (const BlankS& blank : BLANKS) found = found || blank.type == kind.type;
    if (found != (kind.controller != CONTROLLER_NONE)) return false;
  }
  // The added one is the link kind, the only kind without a blank, so the table must match the
  // kinds exactly with no extras.
  return std::size(BLANKS) + 1 == PARAM_KIND_COUNT;
}
static_assert(blanks_cover_keyed_kinds(), "one blank per kind with a controller");

const BlankS* blank_of(std::uint32_t type) {
  for (const BlankS& blank : BLANKS)
    if (blank.type == type) return &blank;
  return nullptr;
}

}  // namespace

bool GizmoRecord::is_storable_type(std::uint32_t type) { return blank_of(type) != nullptr; }

ParamI* GizmoRecord::create_param(std::uint32_t type, const std::string& name, std::int32_t id) {
  const BlankS* blank = blank_of(type);
  if (!blank) return nullptr;
  // The int blank ignores its arguments, so the name and identifier are set here for every blank
  // alike.
  ParamI* p = blank->make(name, id);
  p->set_name(name);
  p->set_id(id);
  return p;
}

int GizmoRecord::read(FileIO::LoadC* load, const std::string& context, GizmoPtr& out) {
  out.reset();
  if (int r = load->open_chunk(); r != IO_OK) {
    // Only a missing record gets a message; other statuses are returned without one.
    if (r == IO_END || r == FileIO::IO_EOF) load->add_error_message(context + ": gizmo record missing.");
    return as_failure(r);
  }
  GizmoPtr gizmo(new AutoGizmoC);
  std::string name;
  std::uint32_t flags = 0, count = 0;
  load->read_string(name);
  load->read_value(flags);
  if (int r = load->read_value(count); r != IO_OK) return as_failure(r);
  // The name is shortened with the save side's cut_text to MAX_NAME_BYTES.
  name.resize(FileIO::SaveC::cut_text(name, FileIO::MAX_NAME_BYTES).size());
  gizmo->set_name(name);
  gizmo->set_flags(flags);
  // Dividing rather than multiplying cannot overflow: with 240 bytes left, at most 10 entries of
  // 24 bytes fit, so a count of 11 is refused before the loop starts.
  if (count > load->get_remaining() / MIN_PARAM_ENTRY_BYTES) {
    load->add_error_message(context + ": gizmo \"" + name + "\" claims more parameters than it holds.");
    return IO_READ_ERROR;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0, length = 0;
    std::int32_t id = 0;
    load->read_value(type);
    load->read_value(id);
    if (int r = load->read_value(length); r != IO_OK) return as_failure(r);
    // The name length is checked against the bytes left before a string of that size is allocated.
    if (length > load->get_remaining()) {
      load->add_error_message(context + ": gizmo \"" + name + "\" is cut short.");
      return IO_READ_ERROR;
    }
    std::string param_name(length, '\0');
    if (length)
      if (int r = load->read(param_name.data(), length); r != IO_OK) return as_failure(r);
    ParamI* param = create_param(type, param_name, id);
    if (!param) {
      load->add_error_message(context + ": gizmo \"" + name + "\" has a parameter of unknown type " +
                              std::to_string(type) + ".");
      return IO_READ_ERROR;
    }
    param->set_gizmo(gizmo.get());
    gizmo->add_param(param);
    // Each parameter's data sits in its own chunk, whose id and version are not checked.
    if (int r = load->open_chunk(); r != IO_OK) return as_failure(r);
    // IO_END from the parameter means its chunk ran out, which is not a failure here.
    if (int r = param->load(load); r != IO_OK && r != IO_END) return as_failure(r);
    // Closing the last chunk of the data reports the end; the chunk itself
    // was whole.
    if (int r = load->close_chunk(); r != IO_OK && r != IO_END) return as_failure(r);
  }
  // This closes the gizmo chunk opened at the start; only after that is the gizmo handed to out.
  if (int r = load->close_chunk(); r != IO_OK && r != IO_END) return as_failure(r);
  out = std::move(gizmo);
  return IO_OK;
}

int GizmoRecord::write(FileIO::SaveC* save, AutoGizmoC& gizmo) {
  std::vector<ParamI*> params;
  // Null slots and unstorable types are dropped before the count is written, so the count matches
  // the entries that follow.
  for (int i = 0; i < gizmo.get_param_count(); ++i)
    if (ParamI* p = gizmo.get_param(i); p && is_storable_type(p->get_type())) params.push_back(p);

  save->begin_chunk(CHUNK_GIZMO, VERSION);
  save->write_name(gizmo.get_name());
  save->write_value(gizmo.get_flags());
  save->write_value(static_cast<std::uint32_t>(params.size()));
  // Parameter chunks are numbered in order: the third kept parameter gets 0x4003.
  std::uint32_t chunk_id = CHUNK_FIRST_PARAM;
  for (ParamI* p : params) {
    save->write_value(p->get_type());
    save->write_value(p->get_id());
    const std::string& param_name = p->get_name();
    save->write_value(static_cast<std::uint32_t>(param_name.size()));
    save->write(param_name.data(), static_cast<std::uint32_t>(param_name.size()));
    save->begin_chunk(chunk_id++, VERSION);
    p->save(save);
    if (int r = save->end_chunk(); r != IO_OK) return r;
  }
  return save->end_chunk();
}

}  // namespace DemoEngine
