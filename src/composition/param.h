#pragma once
// Base of every effect parameter: a named, typed value with flags, an
// optional range and a controller that animates it. Effects declare their
// parameters in their constructors; a document stores only flags, range,
// constant value and keys, so parameters it does not mention keep their
// constructor values.
#include <cstdint>
#include <string>

#include "composition/controller.h"

namespace Composition {

class GizmoI;

enum ParamFlagsE : std::uint32_t {
  PARAM_ANIMATED = 0x100,
  PARAM_CLAMPED = 0x400,
  PARAM_AUDIO = 0x2000,
  PARAM_RANDOM = 0x8000,
  PARAM_DEFAULT_FLAGS = 0x80,
  PARAM_VALUE_FLAG = 0x200,
  PARAM_REFERENCE_FLAG = 0x800,
};

enum ParamTypeE : std::uint32_t {
  PARAM_TYPE_INT = 1,
  PARAM_TYPE_FLOAT = 2,
  PARAM_TYPE_VECTOR2 = 3,
  PARAM_TYPE_VECTOR3 = 4,
  PARAM_TYPE_COLOR = 5,
  PARAM_TYPE_FILE = 7,
  PARAM_TYPE_LINK = 8,
  PARAM_TYPE_QUAT = 9,
};

// How an editor shows a parameter. The player keeps and copies the style
// and never stores it: a document's parameters get it from the effect's
// declaration. Bits combine (a position is STYLE_POSITION | STYLE_NUMBER).
enum ParamStyleE : std::int32_t {
  STYLE_PLAIN = 0,
  STYLE_NUMBER = 0x1,            // edited as numbers
  STYLE_CHOICE = 0x2,            // one of the integer's labels
  STYLE_FILE_LIST = 0x8,         // picked from the document's files
  STYLE_UNIFORM_COLOUR = 0x10,   // a shader program's vec4, shown as a colour
  STYLE_RATIO = 0x20,            // a factor: scale, opacity, amount
  STYLE_ANGLE = 0x40,            // degrees
  STYLE_POSITION = 0x80,         // a point of the layout
  STYLE_RELATIVE = 0x100,        // measured from the picture, not the layout
  STYLE_PIVOT = 0x200,           // the point a picture turns about
  STYLE_TEXTURE_OFFSET = 0x400,  // how far the texture moves on its quad
  STYLE_MASK = 0x800,            // the effects that mask this one
  STYLE_REFERENCE = 0x1000,      // links that also set PARAM_REFERENCE_FLAG
  STYLE_COLOUR = 0x2000,         // a colour picker
};

// The audio band a PARAM_AUDIO float parameter follows.
inline int param_band_index(std::uint32_t flags) { return static_cast<std::int32_t>(flags) >> 16; }

class ParamI : public Edit::EditableI {
public:
  // Creates the controller of the given type (none for a snapshot).
  ParamI(std::uint32_t controller_type, bool with_controller);
  explicit ParamI(Edit::EditableI* snapshot_source);
  ~ParamI() override;

  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  PluginClass::SuperClassIdC get_type_id() const override;
  // Passes the change to the gizmo with this parameter as the changed object.
  int update_notify(Edit::EditableI* changed) override;

  virtual void set_flags(std::uint32_t f) { flags_ = f; }
  virtual void add_flags(std::uint32_t f) { flags_ |= f; }
  virtual void clear_flags(std::uint32_t f) { flags_ &= ~f; }
  virtual void toggle_flags(std::uint32_t f) { flags_ ^= f; }
  virtual std::uint32_t get_flags() const { return flags_; }
  virtual void set_editor_value(std::int32_t v) { editor_value_ = v < 1 ? 1 : v; }
  virtual std::int32_t get_editor_value() const { return editor_value_; }
  virtual std::uint32_t get_type() const = 0;
  virtual void set_name(const std::string& name) { name_ = name; }
  virtual const std::string& get_name() const { return name_; }
  // Replaces the pointer only: the old controller is not released and the
  // new one is not told its owner.
  virtual void set_controller(ControllerC* controller) { controller_ = controller; }
  virtual ControllerC* get_controller() const { return controller_; }
  virtual void set_increment(float increment) = 0;
  virtual float get_increment() const = 0;
  // Up to four components each; returns whether PARAM_CLAMPED is set.
  virtual bool get_min_max(float* min, float* max) const = 0;
  virtual void set_id(std::int32_t id) { id_ = id; }
  virtual std::int32_t get_id() const { return id_; }
  virtual void set_style(std::int32_t style) { style_ = style; }
  virtual std::int32_t get_style() const { return style_; }
  virtual void set_gizmo(GizmoI* gizmo) { gizmo_ = gizmo; }
  virtual GizmoI* get_gizmo() const { return gizmo_; }

  bool is_animated() const { return (flags_ & PARAM_ANIMATED) && controller_ && controller_->get_key_count() > 0; }

protected:
  // Copies the value fields of the concrete class (copy and restore).
  virtual void copy_value(const ParamI& source) = 0;
  // The chunk loop shared by every parameter: 0x1000 (flags, editor value
  // and, when `controller_inside`, the controller) and the class's chunks.
  int load_chunks(FileIO::LoadC* load, bool controller_inside);
  int save_header(FileIO::SaveC* save, bool controller_inside);
  // Reads one chunk of the concrete class; false when the id/version is not
  // one of its own (the chunk is then skipped).
  virtual bool load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) = 0;
  // Finds or adds the key at t for set_value on an animated parameter.
  KeyC* key_for_edit(std::int32_t t);
  int notify_gizmo();

  std::int32_t id_ = 0;
  std::int32_t style_ = 0;
  std::uint32_t flags_ = PARAM_DEFAULT_FLAGS;
  std::int32_t editor_value_ = 60;
  ControllerC* controller_ = nullptr;
  std::string name_;
  GizmoI* gizmo_ = nullptr;
};

}  // namespace Composition
