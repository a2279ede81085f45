// The class reference's tables: what each parameter's value means, what a
// gizmo without fixed parameters holds, how a description states each kind
// of file and what its fields mean.
#include <cstring>

#include "tools/inspect/class_reference.h"

namespace Tools {

namespace {

using json = nlohmann::ordered_json;

// One row of the units table, found by unit_of only when the effect class, the gizmo and the
// parameter all match exactly as strings; rows for an engine scene's gizmos use the generic gizmo
// names (NODE_XForm, NODE_part_N and so on), not a real scene's node names.
struct UnitS {
  // The effect class the row belongs to; "Simple Engine" rows cover both the effect's own
  // Transform and Attributes gizmos and the gizmos its scene adds.
  const char* class_name;
  const char* gizmo;
  const char* param;
  // Text shown as the meaning of the parameter's value, returned as a pointer into this static
  // table, so it stays valid for the whole run.
  const char* unit;
};

// Layout space: one unit is one pixel of the scene's layout, x to the right,
// y up, (0, 0) the bottom left corner. One picture pixel is one layout
// pixel at scale 1. Engine scenes have units of their own (the model's),
// y or z up as the model has it.
constexpr UnitS UNITS[] = {
    {"Image", "Transform", "Position", "layout pixels of the picture's centre (x right, y up, 0 0 bottom left)"},
    {"Image", "Transform", "Pivot",
     "picture pixels: the picture turns and scales about the point this far on the other side of its centre"},
    {"Image", "Transform", "Rotation", "degrees, counter-clockwise"},
    {"Image", "Transform", "Scale", "times the picture's size (1: one picture pixel per layout pixel)"},
    {"Image", "Attributes", "Image", "the picture drawn (50 x 50 layout pixels of Color without one)"},
    {"Image", "Attributes", "Scale", "times the picture repeats across the quad, about its centre (with Wrap Repeat)"},
    {"Image", "Attributes", "Offset", "picture pixels the texture moves (x right, y up)"},
    {"Image", "Attributes", "Wrap", "outside the picture: clamp its edge or repeat it"},
    {"Image", "Attributes", "Resample", "texture filtering"},
    {"Image", "Attributes", "Color", "r g b a from 0 to 1, multiplied with the picture"},
    {"Image", "Attributes", "Opacity", "0 (invisible) to 1"},
    {"Image", "Attributes", "Blend", "how the picture meets what lies below"},
    {"Image", "Attributes", "Mask", "effect positions in the layer; stored, not drawn"},
    {"Image", "Attributes", "Band", "audio band (0 is the lowest) that fades the picture"},
    {"Image", "Attributes", "Band Amount", "0 to 1: how much the band's level fades the picture"},
    {"Image", "Attributes", "Jitter Amount", "layout pixels of random shake, anew every frame"},
    {"Image", "Attributes", "Jitter Amount (scale)", "hundredths of Scale added at random, anew every frame"},
    {"Image", "Attributes", "Zoom speed", "zoom cycles per second through a picture sequence (0: off)"},
    {"Image", "Attributes", "ImageMask", "a picture whose alpha masks the picture"},
    {"Image", "Attributes", "Shader", "a shader file; the quad is then drawn by its program (Shader Params)"},
    {"ShaderPost", "Attributes", "Shader",
     "a shader file; what lies below in the layer arrives on its sampler \"tex0\""},

    // The engine effect's box is the size of the layout it is drawn in,
    // centred on the origin before the transform.
    {"Simple Engine", "Transform", "Position",
     "layout pixels the box's centre moves to (x right, y up, 0 0 bottom left); the box is the layout's size, so "
     "half the layout's width and height (less Pivot x Scale) centres the 3D picture"},
    {"Simple Engine", "Transform", "Pivot", "layout pixels the box moves before it is scaled"},
    {"Simple Engine", "Transform", "Scale", "times the layout's size; the scene is drawn in perspective over the box"},
    {"Simple Engine", "Attributes", "Model", "the engine scene file drawn (a {\"engine\": PATH} file)"},
    {"Simple Engine", "Attributes", "Camera",
     "the camera looked through: 0 is the model's first camera (in the order of its nodes), and its labels are "
     "the cameras' names once the model is chosen (a description may name a camera); one past the last camera "
     "(\"No Camera\") draws without one: from the origin along -z, 45 degrees across, near 0.01, far 10000"},
    {"Simple Engine", "Attributes", "skybox",
     "an engine scene drawn first around the camera, at its time 0: it turns with the camera but never comes "
     "nearer"},

    {"Scene Effect", "Transform", "Position",
     "layout pixels of the nested scene's centre (x right, y up, 0 0 bottom left)"},
    {"Scene Effect", "Transform", "Scale", "times the nested scene's layout size (1: one nested pixel per pixel)"},
    {"Scene Effect", "Attributes", "Scene", "the scene file shown"},
    {"Scene Effect", "Attributes", "Clear Layout",
     "On: the nested layout is filled with the nested scene's background before it draws"},

    // The gizmos an engine scene gives the effect that shows it, named after
    // the scene's nodes.
    {"Simple Engine", "Scene Parameters", "FramesPerSecond",
     "frames a second of the scene's own time base (its keys are in frames x TicksPerFrame); changing it "
     "rescales the transform keys"},
    {"Simple Engine", "Scene Parameters", "TicksPerFrame", "scene ticks a frame"},
    {"Simple Engine", "NODE_XForm", "Position", "scene units, in the parent node's space"},
    {"Simple Engine", "NODE_XForm", "Rotate", "quaternion x y z w, in the parent node's space"},
    {"Simple Engine", "NODE_XForm", "Scale", "times the node's size along its x, y and z"},
    {"Simple Engine", "NODE_XForm", "Roll",
     "cameras only: degrees the view turns about its direction, after looking at a target"},
    {"Simple Engine", "NODE_XForm", "Visible", "the node's object is drawn while this is 0.5 or more"},
    {"Simple Engine", "NODE_Attribs (camera)", "Fov", "degrees the camera sees across the effect's box"},
    {"Simple Engine", "NODE_Attribs (camera)", "Aspect Ratio",
     "height of the view against square pixels: 1 keeps pixels square, 2 shows twice as much height (squeezed)"},
    {"Simple Engine", "NODE_Attribs (camera)", "Near", "scene units from the camera to the near clipping plane"},
    {"Simple Engine", "NODE_Attribs (camera)", "Far", "scene units from the camera to the far clipping plane"},
    {"Simple Engine", "NODE_Attribs (light)", "Color",
     "r g b a from 0 to 1: the light's colour (no falloff with distance)"},
    {"Simple Engine", "NODE_Attribs (light)", "Multiplier",
     "times Color: the light's diffuse and specular strength (1 lights a white surface facing it fully)"},
    {"Simple Engine", "NODE_Attribs (light)", "ParticleTexture",
     "the picture of the glow (lights named glow..., flash..., flare...) or of the particles (parti...); "
     "neither is drawn without one"},
    {"Simple Engine", "NODE_Attribs (light)", "GlowSize",
     "scene units: half the size of the glow's square; particles grow to a quarter of it plus 1"},
    {"Simple Engine", "NODE_Attribs (particle light)", "Color", "r g b a from 0 to 1: the light's colour"},
    {"Simple Engine", "NODE_Attribs (particle light)", "Multiplier", "times Color: the light's strength"},
    {"Simple Engine", "NODE_Attribs (particle light)", "ParticleTexture",
     "the particles' picture, added to what lies below; no particles without one"},
    {"Simple Engine", "NODE_Attribs (particle light)", "GlowSize",
     "scene units: a particle grows from half-size 1 to GlowSize / 4 + 1 as it ages"},
    {"Simple Engine", "NODE_Attribs (particle light)", "SpewSpeed",
     "start speed: each axis of a new particle's velocity is random between -SpewSpeed / 2 and +SpewSpeed / 2 "
     "scene units per hundredth of a second"},
    {"Simple Engine", "NODE_Attribs (particle light)", "ParticleCount", "particles alive at once (0 to 5000)"},
    {"Simple Engine", "NODE_Attribs (particle light)", "ParticleMinAge",
     "hundredths of a second a particle lives at least"},
    {"Simple Engine", "NODE_Attribs (particle light)", "ParticleMaxAge",
     "hundredths of a second a particle may live longer than ParticleMinAge (a random share)"},
    {"Simple Engine", "NODE_part_N", "KorShaderProgramz",
     "the GLSL program (a shader file) the mesh's parts of this material are drawn with"},
};

// One row of the notes table: a note describes a whole gizmo, for gizmos whose parameters are not
// fixed (Shader Params, NODE_part_N) or which repeat once per node or camera.
struct NoteS {
  const char* class_name;
  const char* gizmo;
  const char* note;
};

// gizmo_note returns the first row whose class and gizmo both match; the two "Shader Params" rows
// differ only by class, and the class decides which note is given, e.g. a vec4 uniform starts at
// (0 0 0 1) under Image but at (0 0 0 0) under ShaderPost.
constexpr NoteS NOTES[] = {
    {"Image", "Shader Params",
     "one parameter per active uniform of the Shader's program, named like it: float -> float, vec2 -> vector2, "
     "vec3 -> vector3, vec4 -> colour (0 0 0 1), sampler2D -> file (a picture); each starts at 0 and is set every "
     "frame, overriding the initialiser in the source"},
    {"ShaderPost", "Shader Params",
     "one parameter per active uniform of the Shader's program except \"tex0\", named like it: float -> float, "
     "vec2 -> vector2, vec3 -> vector3, vec4 -> colour (0 0 0 0), sampler2D -> file (a picture); each starts at 0 "
     "and is set every frame, overriding the initialiser in the source"},
    {"Simple Engine", "Scene Parameters", "the scene's time base (one gizmo per scene)"},
    {"Simple Engine", "NODE_XForm",
     "every node of the scene: its place, keyed from the model's animation (key times in composition ticks)"},
    {"Simple Engine", "NODE_Attribs (camera)",
     "every camera node; the cameras are numbered for \"Attributes/Camera\" in the order of the scene's nodes"},
    {"Simple Engine", "NODE_Attribs (light)",
     "every light node (at most 8 light the scene, in the order of its nodes); the shader sees them as "
     "gl_LightSource[i] and their number as the int uniform LightCount"},
    {"Simple Engine", "NODE_Attribs (particle light)",
     "a light whose node name starts with \"parti\": it also emits particles"},
    {"Simple Engine", "NODE_part_N",
     "every run of a mesh's parts with one material, numbered from 0 per node; besides KorShaderProgramz, one "
     "parameter per active uniform of the program (float -> float, vec2 -> vector2, vec3 -> vector3, vec4 -> "
     "colour, sampler2D -> file), first set from the material: DiffuseColor and SpecularColor (r g b 1), Shine "
     "(the specular exponent), ShineStrength (times the specular colour), DiffuseMap, SpecularMap, ShineMap, "
     "BumpMap, ReflectionMap and OpacityMap (a part with an OpacityMap picture is added to what lies below, "
     "without depth writes), any other name 0; LightCount and gl_ names get none. The vertex shader gets the "
     "attributes Vertex (vec3, scene units), Normal (vec3) and Texture (vec2). Build knows them when it compiles "
     "the programs; each is set every frame, overriding the initialiser in the source"},
};

// One row of the file table: how a description writes one kind of file, looked up by file_record
// through class_name.
struct FileS {
  const char* class_name;
  // Returned as it stands by description_of, so a null here reaches the caller as null.
  const char* description;  // for classes whose descriptor says nothing
  // The shape of the file's entry in a description, as file_entry returns it.
  const char* entry;
  // Name and meaning pairs, kept in this order by file_fields; an empty list gives an empty array,
  // not null.
  std::initializer_list<std::pair<const char*, const char*>> fields;
};

// Rows are matched on class_name by exact comparison, so the engine scene row is keyed by the
// literal text {"engine": PATH} rather than by a class name; a lookup of "Simple Engine" never
// reaches it, which is why description_of answers that name itself.
const FileS FILES[] = {
    {"Shader", nullptr, "{\"class\": \"Shader\", \"path\": FILE}: vertex part, a line //SPLIT, fragment part", {}},
    {"PNG Image", nullptr, "{\"class\": \"PNG Image\", \"path\": FILE.png}", {}},
    {"{\"engine\": PATH}",
     "a 3D scene for \"Simple Engine\": a model converted while building, or an engine scene block as export "
     "writes it",
     "{\"engine\": PATH, ...} in \"files\" (see the description format's engine scenes)",
     {{"engine", "a model (.gltf, .glb, .obj and the other formats the model library reads) or a .rmd block"},
      {"program", "the shader file every material is drawn with"},
      {"programs", "shader files by material name"},
      {"textures", "picture files by the model's texture path, instead of the model's own pictures"},
      {"animation", "the one animation clip played (name or number; null: none); default: every clip"},
      {"camera", "\"auto\": a camera framing the model comes first, and a light when the model has none"},
      {"frames_per_second, ticks_per_frame", "the scene's time base (30 and 160)"},
      {"references", ".rmd blocks: file ids by the document file number the block uses"},
      {"GIZMO/PARAMETER", "a parameter of one of the scene's gizmos (below, under Simple Engine)"}}},
    {"Scene",
     nullptr,
     "{\"class\": \"Scene\", \"scene\": {...}, \"layers\": [...]}",
     {{"scene", "the nested scene's name, layout (W x H layout pixels), length, tempo and background"},
      {"layers", "its layers and effects, as the document's own"}}},
    {"Scene to Image",
     nullptr,
     "{\"class\": \"Scene to Image\", \"scene\": ID, \"target\": ID, \"offset\": TIME}",
     {{"scene", "the scene file it renders, anew whenever it is shown at another time"},
      {"target",
       "a Shared Buffer file to render into; null (default): a picture of its own, the scene's layout "
       "size in pixels"},
      {"offset",
       "a time (ticks, \"12.5s\" or \"bar:beat\" in the document's tempo) added to every time it is "
       "shown at"},
      {"name", "the stored name"}}},
    {"Shared Buffer",
     nullptr,
     "{\"class\": \"Shared Buffer\", \"data\": CHUNKS} (as export writes it)",
     {{"width, height", "the picture's size in pixels, which post-process effects and scene pictures draw into"},
      {"name", "the stored name"}}},
};

// Linear scan that returns the first row whose class_name equals the argument, or null; the three
// public lookups below all go through it, so they agree on which classes have a record.
const FileS* file_record(const std::string& class_name) {
  // Comparison of std::string with const char* is exact and case-sensitive: "png image" finds no
  // row.
  for (const FileS& f : FILES)
    if (class_name == f.class_name) return &f;
  // Null lets each caller choose its own empty result: null text for file_entry and
  // description_of, an empty array for file_fields.
  return nullptr;
}

}  // namespace

// Walks the whole table and returns the first row matching all three names, or null; the class is
// part of the key, so ("Simple Engine", "Transform", "Rotation") gives null even though Image has
// a Rotation row.
const char* ClassReferenceC::unit_of(const std::string& class_name, const std::string& gizmo,
                                     const std::string& param) {
  for (const UnitS& u : UNITS)
    if (class_name == u.class_name && gizmo == u.gizmo && param == u.param) return u.unit;
  // Null means the reference has no unit text for this parameter.
  return nullptr;
}

// Same linear search as unit_of but on two keys; engine_scene_gizmos calls it with "Simple Engine"
// and each generic gizmo name, so "NODE_part_N" receives the long note about uniforms and material
// values.
const char* ClassReferenceC::gizmo_note(const std::string& class_name, const std::string& gizmo) {
  for (const NoteS& n : NOTES)
    if (class_name == n.class_name && gizmo == n.gizmo) return n.note;
  // Null for any gizmo without a row, e.g. the Image class's Transform.
  return nullptr;
}

// The entry text of the file kind named by class_name, taken from the same record as file_fields
// and description_of.
const char* ClassReferenceC::file_entry(const std::string& class_name) {
  const FileS* f = file_record(class_name);
  // Null when no FILES row has this exact class name.
  return f ? f->entry : nullptr;
}

// Builds an array of {"name", "meaning"} objects in the order the record lists them; ordered_json
// keeps "name" before "meaning" in each.
nlohmann::ordered_json ClassReferenceC::file_fields(const std::string& class_name) {
  json fields = json::array();
  // Unknown classes skip the loop and return the empty array, so callers can always iterate the
  // result.
  if (const FileS* f = file_record(class_name))
    for (const auto& [name, meaning] : f->fields) fields.push_back({{"name", name}, {"meaning", meaning}});
  return fields;
}

// "Simple Engine" is answered before the table lookup because no FILES row has that class name.
const char* ClassReferenceC::description_of(const std::string& class_name) {
  if (class_name == "Simple Engine") return "a 3D engine scene, drawn in perspective over the effect's box";
  const FileS* f = file_record(class_name);
  // Null both for a class with no record and for a record whose description is null, so a caller
  // cannot tell the two cases apart.
  return f ? f->description : nullptr;
}

}  // namespace Tools
