/*
 * Renders a scene file into a picture that other code samples as a texture. The picture is kept
 * either in a buffer of its own, sized by PictureBudgetC::fit from the scene layout and claimed
 * against the picture budget, or, when a target file is set, in the render buffer of a
 * shared-buffer importable. eval_state draws the scene at the requested time plus the stored
 * offset and skips a time it has already drawn through last_time_, which every settings change
 * resets to NEVER. While it draws, rendering_ and rendering_into_ mark the buffer in use so that
 * bind_texture withholds it, and a picture that meets itself switches to a spare buffer that is
 * swapped in after each rendering. Snapshots take the source's buffer on restore and never create
 * or release one.
 */
#include "plugins/scene/scene_to_image_import.h"

#include <utility>

#include "composition/import/file_handle.h"
#include "composition/import/scene_importable.h"
#include "composition/scene.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/scene/picture_budget.h"
#include "runtime/nested_scene_guard.h"

namespace ScenePlugin {

using FileIO::IO_END;
using FileIO::IO_OK;

namespace {

constexpr std::uint32_t CHUNK_FILES = 0x1000;
constexpr std::uint32_t CHUNK_TIME_OFFSET = 0x1001;
constexpr std::uint32_t VERSION = 2;
constexpr std::uint32_t CLEAR_ALL = 15;

// Finds the graphics device among the demo's devices by family; the result is null when there is
// no demo, no device context or no such device.
TivaSystem::GraphicsDeviceI* graphics_device(TivaSystem::DemoInterfaceC* demo) {
  TivaSystem::DeviceContextC* devices = demo ? demo->get_device_context() : nullptr;
  return static_cast<TivaSystem::GraphicsDeviceI*>(
      devices ? devices->find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE) : nullptr);
}

// -1 stands for no file, matching the -1 that load checks before it adds a file patch.
std::int32_t identifier_of(const Import::FileHandleC* file) { return file ? file->get_identifier() : -1; }

}  // namespace

SceneToImageImportC::~SceneToImageImportC() {
  // A snapshot's buffer belongs to its source, so only a live importable frees its buffers and
  // gives its budget claim back.
  if (!is_snapshot()) release_own_buffer();
}

void SceneToImageImportC::release_own_buffer() {
  Edit::release(own_buffer_);
  own_buffer_ = nullptr;
  release_spare_buffer();
  PictureBudgetC::give_back(this);
}

void SceneToImageImportC::release_spare_buffer() {
  Edit::release(spare_buffer_);
  spare_buffer_ = nullptr;
}

void SceneToImageImportC::ensure_spare_buffer(TivaSystem::GraphicsDeviceI& device) {
  // A spare is made at most once per own-buffer size, because ensure_own_buffer drops it when the
  // size changes; snapshots never make one.
  if (spare_buffer_ || !own_buffer_ || is_snapshot()) return;
  auto* viewport = static_cast<TivaSystem::GraphicsViewportI*>(
      own_buffer_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  if (!viewport) return;
  // The spare is a second picture of the same size, paid like the first;
  // without room for it the picture renders in place as before.
  const std::int64_t pixels = std::int64_t{viewport->get_width()} * viewport->get_height();
  // Example: a 1024 x 512 picture asks for 1048576 pixels to cover both buffers. If that is
  // refused, the single picture's 524288 is claimed again.
  if (!PictureBudgetC::claim(this, 2 * pixels, name_)) {
    PictureBudgetC::claim(this, pixels, name_);
    return;
  }
  spare_buffer_ = device.create_graphics_buffer();
  // A spare that fails init is released, and the claim then falls back to one picture.
  if (spare_buffer_ && !spare_buffer_->init(2, viewport->get_width(), viewport->get_height())) release_spare_buffer();
  if (!spare_buffer_) PictureBudgetC::claim(this, pixels, name_);
}

Composition::SceneC* SceneToImageImportC::scene() const {
  // The scene is reached through the scene file's importable; with no scene file, null is passed
  // on to scene_of.
  return Import::SceneImportableI::scene_of(scene_file_ ? scene_file_->get_importable() : nullptr);
}

Import::RenderBufferImportableI* SceneToImageImportC::target_importable() const {
  Import::ImportableI* importable = target_file_ ? target_file_->get_importable() : nullptr;
  // The stored index may name any file; only a shared buffer has a buffer
  // to render into.
  if (!importable || importable->get_class_id() != PluginClass::CLASS_SHARED_BUFFER_IMPORT) return nullptr;
  return static_cast<Import::RenderBufferImportableI*>(importable);
}

void SceneToImageImportC::set_scene_file(Import::FileHandleC* file) {
  scene_file_ = file;
  // NEVER makes the next eval_state render even at the same time, and the buffer may also need
  // another size.
  last_time_ = NEVER;
  ensure_own_buffer();
}

void SceneToImageImportC::set_target_file(Import::FileHandleC* file) {
  target_file_ = file;
  last_time_ = NEVER;
  ensure_own_buffer();
}

void SceneToImageImportC::ensure_own_buffer() {
  // Snapshots, and importables not yet given a demo interface, keep whatever buffer they have.
  if (is_snapshot() || !get_demo_interface()) return;
  // Rendering into a shared target makes the own buffer unneeded, so the buffer and its claim both
  // go.
  if (target_file_) {
    release_own_buffer();
    return;
  }
  Composition::SceneC* s = scene();
  if (!s) return;
  const PictureBudgetC::SizeS size = PictureBudgetC::fit(s->get_layout_width(), s->get_layout_height());
  const std::int32_t width = size.width;
  const std::int32_t height = size.height;
  // A buffer that already has the fitted size is kept as it is; otherwise the existing buffer is
  // initialised again at the new size, or a new one is made.
  if (own_buffer_) {
    auto* viewport = static_cast<TivaSystem::GraphicsViewportI*>(
        own_buffer_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
    if (!viewport || (viewport->get_width() == width && viewport->get_height() == height)) return;
    // The spare is made again in the new size when it is next needed.
    release_spare_buffer();
  } else {
    TivaSystem::GraphicsDeviceI* device = graphics_device(get_demo_interface());
    if (!device) return;
    own_buffer_ = device->create_graphics_buffer();
    if (!own_buffer_) return;
  }
  // The claim covers width x height pixels, for example 800 x 600 claims 480000. A refused claim
  // or a failed init drops the buffer along with its claim.
  if (!PictureBudgetC::claim(this, std::int64_t{width} * height, name_)) return release_own_buffer();
  if (own_buffer_->init(2, width, height))
    tex_bounds_ = own_buffer_->get_tex_rect();
  else
    release_own_buffer();
}

void SceneToImageImportC::set_mark(std::uint8_t mark) {
  Import::ScenePictureI::set_mark(mark);
  ensure_own_buffer();
  // Reset after ensure_own_buffer so that the new mark shows from the next evaluation.
  last_time_ = NEVER;
}

// Buffers, counters and render state are not taken; each caller decides what happens to them.
void SceneToImageImportC::take_settings(const SceneToImageImportC& other) {
  scene_file_ = other.scene_file_;
  name_ = other.name_;
  target_file_ = other.target_file_;
  time_offset_ = other.time_offset_;
}

void SceneToImageImportC::copy(Edit::EditableI* source) {
  auto* other = static_cast<SceneToImageImportC*>(source);
  if (!other || other == this) return;
  take_settings(*other);
  // The copy renders into a buffer of its own, never the source's.
  if (!is_snapshot()) release_own_buffer();
  // Cleared even for a snapshot, which frees nothing, so that the copy never draws into the
  // source's buffer.
  own_buffer_ = nullptr;
  reserved_ = 1;
}

void SceneToImageImportC::restore(Edit::EditableI* source) {
  auto* other = static_cast<SceneToImageImportC*>(source);
  if (!other || other == this) return;
  take_settings(*other);
  // A buffer we own that the source does not share would be lost.
  if (!is_snapshot() && own_buffer_ != other->own_buffer_) release_own_buffer();
  // The source's buffer is now shared rather than duplicated; the live importable then brings its
  // size and claim into line through ensure_own_buffer.
  own_buffer_ = other->own_buffer_;
  // The spare was sized for the buffer just replaced, so it goes.
  if (!is_snapshot()) release_spare_buffer();
  if (is_snapshot()) return;
  ensure_own_buffer();
  last_time_ = NEVER;
}

int SceneToImageImportC::update_notify(Edit::EditableI* changed) {
  // Only file-handle notifications count. A change of the scene file forces a new render, and a
  // change of the target file may also make or drop the own buffer.
  if (!changed || changed->get_type_id() != PluginClass::document_type_id(PluginClass::TYPE_FILEHANDLE)) return 0;
  if (changed == scene_file_) last_time_ = NEVER;
  if (changed == target_file_) {
    ensure_own_buffer();
    last_time_ = NEVER;
  }
  return 0;
}

int SceneToImageImportC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_FILES, VERSION);
  save->write_name(name_);
  // Files are stored by identifier, with -1 for none; load turns the identifiers back into handles
  // through file patches.
  save->write_value(identifier_of(scene_file_));
  save->write_value(identifier_of(target_file_));
  save->end_chunk();
  save->begin_chunk(CHUNK_TIME_OFFSET, VERSION);
  save->write_value(time_offset_);
  return save->end_chunk();
}

int SceneToImageImportC::load(FileIO::LoadC* load) {
  const int result = FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    // Version 1 holds no target index, so target_index stays -1 and no target patch is added. The
    // fields are taken only when every read succeeded.
    if (id == CHUNK_FILES && (version == 1 || version == 2)) {
      std::string name;
      std::int32_t scene_index = -1, target_index = -1;
      load->read_string(name);
      chunk_result = load->read_value(scene_index);
      if (version == 2 && chunk_result == IO_OK) chunk_result = load->read_value(target_index);
      if (chunk_result == IO_OK) {
        name_ = name;
        if (scene_index != -1) load->add_file_patch(&scene_file_, scene_index);
        if (target_index != -1) load->add_file_patch(&target_file_, target_index);
      }
    } else if (id == CHUNK_TIME_OFFSET) {
      chunk_result = load->read_value(time_offset_);
    }
    return chunk_result;
  });
  // Running out of chunks is normal completion and is reported as IO_OK; any other result passes
  // through.
  return result == IO_END ? IO_OK : result;
}

bool SceneToImageImportC::create_empty(TivaSystem::DemoInterfaceC* demo) {
  set_demo_interface(demo);
  name_ = "Scene to Image";
  return true;
}

void SceneToImageImportC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  Import::ScenePictureI::initialise(reason, demo);
  // Only reason 1 remakes the buffer and forces a render; for other reasons only the base class is
  // told.
  if (reason != 1) return;
  ensure_own_buffer();
  last_time_ = NEVER;
}

Import::FileHandleC* SceneToImageImportC::get_reference(int index) {
  // There are two fixed slots: 0 for the scene file and 1 for the target file, and either may be
  // null. Any other index gives null.
  if (index == 0) return scene_file_;
  if (index == 1) return target_file_;
  return nullptr;
}

std::string SceneToImageImportC::get_info_text() {
  Composition::SceneC* s = scene();
  if (!s) return {};
  return std::to_string(s->get_layout_width()) + " x " + std::to_string(s->get_layout_height());
}

std::int32_t SceneToImageImportC::get_duration() {
  Composition::SceneC* s = scene();
  return s ? s->get_length() : 0;
}

float SceneToImageImportC::get_last_frame() {
  Composition::SceneC* s = scene();
  if (!s) return 0.0f;
  // Same arithmetic as the scene file: length 512 and accuracy 64 give 128.
  const std::int64_t steps = static_cast<std::int64_t>(s->get_length()) * s->get_edit_accuracy() / 256;
  return static_cast<float>(steps);
}

float SceneToImageImportC::get_width() {
  Composition::SceneC* s = scene();
  return s ? static_cast<float>(s->get_layout_width()) : 0.0f;
}

float SceneToImageImportC::get_height() {
  Composition::SceneC* s = scene();
  return s ? static_cast<float>(s->get_layout_height()) : 0.0f;
}

TivaTypes::BBox2C SceneToImageImportC::get_tex_rect() {
  // With a target set, the texture is the shared buffer's; an unusable target gives an empty box
  // rather than the own buffer's bounds.
  if (target_file_) {
    Import::RenderBufferImportableI* target = target_importable();
    return target ? target->get_tex_rect() : TivaTypes::BBox2C{};
  }
  return tex_bounds_;
}

void SceneToImageImportC::bind_texture(TivaSystem::GraphicsDeviceI* device, int unit, std::uint32_t flags) {
  if (target_file_) {
    Import::RenderBufferImportableI* target = target_importable();
    TivaSystem::GraphicsBufferI* buffer = target ? target->get_render_buffer() : nullptr;
    // The shared buffer is also withheld while this picture draws into it.
    if (buffer && !(rendering_ && rendering_into_ == buffer)) buffer->bind_texture(device, unit, flags);
    return;
  }
  // While the picture renders, its own buffer is the render target unless
  // the spare is: sampling the target being drawn is undefined, so a
  // picture seen inside itself shows its previous picture or nothing.
  if (own_buffer_ && !(rendering_ && rendering_into_ == own_buffer_)) own_buffer_->bind_texture(device, unit, flags);
}

void SceneToImageImportC::eval_state(std::int32_t t) {
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  if (!demo) return;
  // Asked again while it renders: the scene shows its own picture. That
  // ends here, whatever the time asked for, and from the next rendering on
  // the picture is drawn into a spare buffer, so that inside itself it
  // shows the picture before (a feedback effect).
  if (rendering_) {
    shows_itself_ = true;
    return;
  }
  // Two's complement wrap-around, as the stored offset may be anything.
  const auto requested =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(time_offset_));
  // Example: t = 100 with an offset of -40 gives a requested time of 60, and asking for 60 again
  // returns here without drawing.
  if (requested == last_time_) return;
  // Stored before the checks below, so a render that fails is not tried again until the time or a
  // setting changes.
  last_time_ = requested;

  Composition::SceneC* s = scene();
  if (!s) return;
  TivaSystem::GraphicsBufferI* target = own_buffer_;
  if (target_file_) {
    Import::RenderBufferImportableI* shared = target_importable();
    if (!shared) return;
    // The shared importable is evaluated at the same requested time before its buffer is fetched.
    shared->eval_state(requested);
    target = shared->get_render_buffer();
  }
  if (!target) return;
  const float scene_w = static_cast<float>(s->get_layout_width());
  const float scene_h = static_cast<float>(s->get_layout_height());
  // A zero or negative layout size leaves nothing to draw and would make the pixel-aspect division
  // below divide by zero.
  if (!(scene_w > 0.0f) || !(scene_h > 0.0f)) return;
  TivaSystem::GraphicsDeviceI* device = graphics_device(demo);
  if (!device) return;
  // Only the own buffer feeds back; a shared target is drawn in place.
  const bool into_spare = target == own_buffer_ && shows_itself_;
  if (into_spare) {
    ensure_spare_buffer(*device);
    // Without a spare, because the budget refused it or its creation failed, the own buffer is
    // drawn in place.
    if (spare_buffer_) target = spare_buffer_;
  }

  // Before the target changes: a refused scene leaves the picture as it was.
  // The scene may be being drawn further out: this picture ends its own
  // recursion above, so only depth and count bound it.
  Runtime::NestedSceneGuardC guard(*s, Runtime::NestedSceneGuardC::REENTRY_ALLOWED);
  if (!guard.entered()) return;

  // From here on, every exit puts the previous render target back.
  TivaSystem::GraphicsBufferI* previous = device->set_render_target(target);
  if (target->get_init_state() == 1) {
    device->set_render_target(previous);
    return;
  }
  auto* viewport =
      static_cast<TivaSystem::GraphicsViewportI*>(device->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  if (!viewport) {
    device->set_render_target(previous);
    return;
  }
  // Layout, visible area and pixel aspect are saved so that the outer drawing continues unchanged
  // after the nested one.
  const TivaTypes::BBox2C saved_layout = viewport->get_layout();
  const TivaTypes::BBox2C saved_visible = viewport->get_viewport();
  const float saved_aspect = viewport->get_pixel_aspect();

  device->begin_draw();
  // Layout and visible area both become the scene's own rectangle, so the scene fills the whole
  // buffer.
  const TivaTypes::BBox2C box{{0.0f, 0.0f}, {scene_w, scene_h}};
  viewport->set_layout(box);
  viewport->set_viewport(box);
  const float pixels_w = static_cast<float>(viewport->get_width());
  const float pixels_h = static_cast<float>(viewport->get_height());
  // A buffer of other proportions than the layout stretches the picture;
  // the pixel aspect undoes that for perspective projections.
  if (pixels_w > 0.0f && pixels_h > 0.0f) viewport->set_pixel_aspect((scene_h / scene_w) / (pixels_h / pixels_w));
  const Composition::ColorC& background = s->get_background();
  // The buffer starts as the scene's background colour, alpha included.
  device->clear_device(CLEAR_ALL, background.r, background.g, background.b, background.a, 1.0f, 0);

  const std::int32_t nested_time = Runtime::wrap_nested_time(requested, s->get_length());
  device->push_state();
  // The flags are set only around the walk, which is where a nested use of this picture calls
  // eval_state and bind_texture.
  rendering_ = true;
  rendering_into_ = target;
  renderer_.walk(*s, *device, nested_time, Runtime::SceneRendererC::nested_style(*s));
  rendering_ = false;
  rendering_into_ = nullptr;
  ++render_count_;
  device->pop_state();
  device->end_draw();
  device->flush();
  viewport->set_layout(saved_layout);
  viewport->set_viewport(saved_visible);
  viewport->set_pixel_aspect(saved_aspect);
  device->set_render_target(previous);
  if (target == spare_buffer_) {
    // The new picture becomes the one shown; the old one is drawn over next.
    std::swap(own_buffer_, spare_buffer_);
    // tex_bounds_ is read again from the buffer that is now shown.
    tex_bounds_ = own_buffer_->get_tex_rect();
  }
}

}  // namespace ScenePlugin
