#pragma once
// Class identifiers: documents name implementation classes only by these
// 64-bit ids (two 32-bit words, stored little-endian, first word first).
// Ids are compared for equality only; families are told apart by comparing
// super class ids, never by run-time type information.
#include <cstdint>

namespace PluginClass {

class ClassIdC {
public:
  constexpr ClassIdC() = default;
  constexpr ClassIdC(std::uint32_t first, std::uint32_t second) : first_(first), second_(second) {}
  ClassIdC(const ClassIdC&) = default;
  ClassIdC& operator=(const ClassIdC&) = default;
  virtual ~ClassIdC() = default;

  constexpr std::uint32_t get_first() const { return first_; }
  constexpr std::uint32_t get_second() const { return second_; }
  bool operator==(const ClassIdC& o) const { return first_ == o.first_ && second_ == o.second_; }
  bool operator!=(const ClassIdC& o) const { return !(*this == o); }

private:
  std::uint32_t first_ = 0;
  std::uint32_t second_ = 0;
};

// Same representation, kept as its own type so families and classes are not
// mixed up by accident.
class SuperClassIdC {
public:
  constexpr SuperClassIdC() = default;
  constexpr SuperClassIdC(std::uint32_t first, std::uint32_t second) : first_(first), second_(second) {}
  SuperClassIdC(const SuperClassIdC&) = default;
  SuperClassIdC& operator=(const SuperClassIdC&) = default;
  virtual ~SuperClassIdC() = default;

  constexpr std::uint32_t get_first() const { return first_; }
  constexpr std::uint32_t get_second() const { return second_; }
  bool operator==(const SuperClassIdC& o) const { return first_ == o.first_ && second_ == o.second_; }
  bool operator!=(const SuperClassIdC& o) const { return !(*this == o); }

private:
  std::uint32_t first_ = 0;
  std::uint32_t second_ = 0;
};

// Families.
inline const SuperClassIdC SUPERCLASS_NONE{0x00000000, 0x00000000};
inline const SuperClassIdC SUPERCLASS_DEVICEDRIVER{0x00000000, 0x00000001};
inline const SuperClassIdC SUPERCLASS_EFFECT{0x00000000, 0x01000000};
inline const SuperClassIdC SUPERCLASS_EFFECT_POSTPROCESS{0x096DADDC, 0x8DB348D9};
inline const SuperClassIdC SUPERCLASS_IMPORT{0x00000000, 0x02000000};
inline const SuperClassIdC SUPERCLASS_IMAGE{0x00000000, 0x02000001};
inline const SuperClassIdC SUPERCLASS_SHADER{0x792F02CB, 0x02000001};
inline const SuperClassIdC SUPERCLASS_GRAPHICSDEVICE{0x00000000, 0x03000001};
inline const SuperClassIdC SUPERCLASS_GRAPHICSVIEWPORT{0x00000000, 0x03000002};
inline const SuperClassIdC SUPERCLASS_GUIDRAWINTERFACE{0x00000000, 0x03000003};
inline const SuperClassIdC SUPERCLASS_GRAPHICSBUFFER{0x00000000, 0x03000004};

// Family tests. A document can put any registered class id anywhere; the
// loaders create an object only when its descriptor's family fits the place,
// so an importer's id in an effect slot is refused instead of misused.
inline bool is_effect_family(const SuperClassIdC& s) {
  return s == SUPERCLASS_EFFECT || s == SUPERCLASS_EFFECT_POSTPROCESS;
}
inline bool is_importable_family(const SuperClassIdC& s) {
  return s == SUPERCLASS_IMPORT || s == SUPERCLASS_IMAGE || s == SUPERCLASS_SHADER;
}
inline bool is_device_family(const SuperClassIdC& s) {
  return s == SUPERCLASS_GRAPHICSDEVICE || s == SUPERCLASS_DEVICEDRIVER;
}

// Document-object type ids answered by Edit::EditableI::get_type_id.
inline constexpr std::uint32_t TYPE_ID_FIRST = 0x00000001;
enum DocumentTypeE : std::uint32_t {
  TYPE_CONTROLLER = 1,
  TYPE_EFFECT = 2,
  TYPE_FILEHANDLE = 3,
  TYPE_FILELIST = 4,
  TYPE_GIZMO = 5,
  TYPE_IMPORTABLE = 6,
  TYPE_KEY = 7,
  TYPE_LAYER = 8,
  TYPE_PARAMETER = 9,
  TYPE_SCENE = 10,
  TYPE_TIMESEGMENT = 11,
};
inline SuperClassIdC document_type_id(DocumentTypeE n) { return {TYPE_ID_FIRST, n}; }

// Built-in classes.
inline const ClassIdC CLASS_OPENGL_DEVICE{0x00000000, 0x00002710};
inline const ClassIdC CLASS_OPENGL_VIEWPORT{0x00000000, 0x00002711};
inline const ClassIdC CLASS_OPENGL_GUIDRAW{0x00000000, 0x00002712};
inline const ClassIdC CLASS_OPENGL_BUFFER{0x00000000, 0x00002713};
inline const ClassIdC CLASS_SHADER_IMPORT{0x792F02CB, 0x7E8A47EB};
inline const ClassIdC CLASS_IMAGE_EFFECT{0x00000000, 0x00000064};
inline const ClassIdC CLASS_PNG_IMPORT{0xD73ABC0C, 0x9DF34452};
inline const ClassIdC CLASS_ENGINE_EFFECT{0x5524422C, 0x17E0432A};
inline const ClassIdC CLASS_RMD_IMPORT{0x29391CBF, 0x0F4C4AD3};
inline const ClassIdC CLASS_SHADERPOST_EFFECT{0x47394E31, 0xE5D34BE2};
inline const ClassIdC CLASS_SCENE_EFFECT{0x00000000, 0x0000000A};
inline const ClassIdC CLASS_SCENE_IMPORT{0x00000000, 0x0000000B};
inline const ClassIdC CLASS_SCENE_TO_IMAGE_IMPORT{0x00000000, 0x0000000C};
inline const ClassIdC CLASS_SHARED_BUFFER_IMPORT{0x00000000, 0x0000000D};
inline const ClassIdC CLASS_AUDIO_SPECTRUM{0xE1470378, 0xD51344FF};

}  // namespace PluginClass
