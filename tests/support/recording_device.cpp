/*
 * Test doubles that turn every graphics call into a line of text in one log owned by the device,
 * so tests can compare whole frames as string lists. The device's own viewport writes with no
 * prefix and each buffer's viewport prefixes its name, so calls made during a pass read "B1 layout
 * ..." and the like. While a buffer is the render target, the device hands out that buffer's
 * viewport, as the real device does. The recorded effects find this device through their demo
 * interface and log "frame name@time". Post effects make their buffer only when initialised with
 * reason 1. Saving and loading keep just the effect's base data.
 */
#include "support/recording_device.h"

#include <cstdio>

#include "composition/time_segment.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "support/test_classes.h"

namespace TestSupport {

namespace {

// Short and exact for the values tests use (0.5, 640, 0.25 ...).
std::string number(float value) {
  // %g drops trailing zeros, so 640 logs as "640" and 0.25 as "0.25", which is what the expected
  // logs spell out; 32 characters holds any %g float.
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Written as "min.x min.y max.x max.y"; a 640 by 480 layout from the origin gives "0 0 640 480".
std::string box_text(const TivaTypes::BBox2C& box) {
  return number(box.min.x) + " " + number(box.min.y) + " " + number(box.max.x) + " " + number(box.max.y);
}

// Deletes every existing key first, so the segment ends with exactly the two keys from and to.
void set_segment(Composition::TimeSegmentC* segment, std::int32_t from, std::int32_t to) {
  while (segment->get_key_count() > 0) segment->delete_key(0);
  segment->add_key(from);
  segment->add_key(to);
}

// Null when the effect has no demo interface, no graphics device is found, or the device is of
// another class, so effects under any other device log nothing.
RecordingDeviceC* recording_device_of(const Composition::EffectI& effect) {
  TivaSystem::DemoInterfaceC* demo = effect.get_demo_interface();
  TivaSystem::DeviceInterfaceI* device =
      demo ? demo->get_device_context()->find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE) : nullptr;
  if (!device || device->get_class_id() != RECORDING_DEVICE_ID) return nullptr;
  return static_cast<RecordingDeviceC*>(device);
}

// The effects store only their base data (name, flags, time segment).
int save_base(Composition::EffectI& effect, FileIO::SaveC* save) {
  // The call is qualified to the base class so it skips virtual dispatch and does not recurse back
  // into the recorded effect's own save.
  save->begin_chunk(0x1000, 1);
  effect.Composition::EffectI::save(save);
  return save->end_chunk();
}

int load_base(Composition::EffectI& effect, FileIO::LoadC* load) {
  int result = load->open_chunk();
  while (result == FileIO::IO_OK) {
    int chunk_result = FileIO::IO_OK;
    // Other chunk ids are closed unread; IO_END from the base load only ends that chunk and is not
    // an error.
    if (load->get_chunk_id() == 0x1000) chunk_result = effect.Composition::EffectI::load(load);
    load->close_chunk();
    if (chunk_result != FileIO::IO_OK && chunk_result != FileIO::IO_END) return chunk_result;
    result = load->open_chunk();
  }
  // Running out of chunks is the normal finish and counts as success; any other open_chunk failure
  // is passed on.
  return result == FileIO::IO_END ? FileIO::IO_OK : result;
}

}  // namespace

// --- viewport -----------------------------------------------------------

RecordingViewportC::RecordingViewportC(LogT& log, std::string prefix, std::int32_t width, std::int32_t height)
    : log_(log),
      prefix_(std::move(prefix)),
      layout_{{0, 0}, {static_cast<float>(width), static_cast<float>(height)}},
      visible_(layout_),
      width_(width),
      height_(height) {}

void RecordingViewportC::set_perspective(const TivaTypes::BBox2C& box, float fov, float aspect, float znear,
                                         float zfar) {
  log_.push_back(prefix_ + "perspective " + box_text(box) + " " + number(fov) + " " + number(aspect) + " " +
                 number(znear) + " " + number(zfar));
}

// The last two parameters are not logged, so expected lines carry only the box and the four sides.
void RecordingViewportC::set_ortho(const TivaTypes::BBox2C& box, float left, float right, float top, float bottom,
                                   float, float) {
  log_.push_back(prefix_ + "ortho " + box_text(box) + " " + number(left) + " " + number(right) + " " + number(top) +
                 " " + number(bottom));
}

void RecordingViewportC::set_ortho_pixel(const TivaTypes::BBox2C& box, float, float) {
  log_.push_back(prefix_ + "ortho_pixel " + box_text(box));
}

void RecordingViewportC::set_pixel_aspect(float aspect) {
  // The pass of a buffer whose shape differs from the layout sets this; 160 by 240 against 640 by
  // 480 gives the "aspect 0.5" line a test looks for.
  aspect_ = aspect;
  log_.push_back(prefix_ + "aspect " + number(aspect));
}

// Stores the size without logging, so dimension changes never show up in expected logs.
void RecordingViewportC::set_dimension(std::int32_t, std::int32_t, std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
}

void RecordingViewportC::set_viewport(const TivaTypes::BBox2C& box) {
  visible_ = box;
  log_.push_back(prefix_ + "visible " + box_text(box));
}

void RecordingViewportC::set_layout(const TivaTypes::BBox2C& box) {
  layout_ = box;
  log_.push_back(prefix_ + "layout " + box_text(box));
}

// --- buffer -------------------------------------------------------------

RecordingBufferC::RecordingBufferC(RecordingDeviceC& device, std::string name)
    : device_(device), name_(std::move(name)) {
  // The state stays 1 until init succeeds and sets it to 0, so a buffer whose init failed is still
  // seen as uninitialised.
  set_init_state(1);
}

TivaSystem::DeviceInterfaceI* RecordingBufferC::query_interface(const PluginClass::SuperClassIdC& family) {
  return family == PluginClass::SUPERCLASS_GRAPHICSVIEWPORT ? viewport_.get() : nullptr;
}

bool RecordingBufferC::init(std::int32_t flags, std::int32_t width, std::int32_t height) {
  // Logged before the checks, so even a failed init leaves its line.
  device_.log().push_back(name_ + " init " + std::to_string(width) + "x" + std::to_string(height));
  // Fails while the device has buffers switched off or for a zero or negative size; the viewport
  // then stays null and query_interface returns null.
  if (!device_.buffers_work() || width < 1 || height < 1) return false;
  flags_ = flags;
  viewport_ = std::make_unique<RecordingViewportC>(device_.log(), name_ + " ", width, height);
  set_init_state(0);
  return true;
}

void RecordingBufferC::bind_texture(TivaSystem::GraphicsDeviceI*, int unit, std::uint32_t) {
  device_.log().push_back("bind " + name_ + " on " + std::to_string(unit));
}

// --- GUI ----------------------------------------------------------------

void RecordingGuiC::fill_layout(float r, float g, float b) {
  log_.push_back("gui fill " + number(r) + " " + number(g) + " " + number(b));
}

// --- device -------------------------------------------------------------

RecordingDeviceC::RecordingDeviceC(std::int32_t width, std::int32_t height)
    : viewport_(std::make_unique<RecordingViewportC>(log_, "", width, height)),
      gui_(std::make_unique<RecordingGuiC>(log_)) {}

RecordingDeviceC::~RecordingDeviceC() = default;

TivaSystem::DeviceInterfaceI* RecordingDeviceC::query_interface(const PluginClass::SuperClassIdC& family) {
  // While a buffer is the target, effects see its viewport, as on the real
  // device.
  if (family == PluginClass::SUPERCLASS_GRAPHICSVIEWPORT) {
    // A target with no viewport, such as a buffer whose init failed, falls through to the screen
    // viewport.
    if (target_)
      if (TivaSystem::DeviceInterfaceI* own = target_->query_interface(family)) return own;
    return viewport_.get();
  }
  if (family == PluginClass::SUPERCLASS_GUIDRAWINTERFACE) return gui_.get();
  return nullptr;
}

void RecordingDeviceC::clear_device(std::uint32_t flags, float r, float g, float b, float a, float, std::int32_t) {
  log_.push_back("clear " + std::to_string(flags) + " " + number(r) + " " + number(g) + " " + number(b) + " " +
                 number(a));
}

bool RecordingDeviceC::begin_draw() {
  // A refusal is logged as its own line so tests can see that the frame stopped there.
  log_.push_back(begin_draw_result_ ? "begin_draw" : "begin_draw refused");
  return begin_draw_result_;
}

TivaSystem::GraphicsBufferI* RecordingDeviceC::create_graphics_buffer() {
  return new RecordingBufferC(*this, next_buffer_name());
}

TivaSystem::GraphicsBufferI* RecordingDeviceC::set_render_target(TivaSystem::GraphicsBufferI* buffer) {
  TivaSystem::GraphicsBufferI* previous = target_;
  target_ = buffer;
  const bool ours = buffer && buffer->get_class_id() == RECORDING_DEVICE_ID;
  // A null buffer logs "screen" and a buffer of another class logs "other".
  log_.push_back("target " + (buffer ? (ours ? static_cast<RecordingBufferC*>(buffer)->name() : "other") : "screen"));
  // The previous target goes back to the caller so it can restore it after a pass.
  return previous;
}

// --- effects ------------------------------------------------------------

void RecordedEffectC::set_active(std::int32_t from, std::int32_t to) { set_segment(get_time_segment(), from, to); }

int RecordedEffectC::save(FileIO::SaveC* save) { return save_base(*this, save); }

int RecordedEffectC::load(FileIO::LoadC* load) { return load_base(*this, load); }

RecordingDeviceC* RecordedEffectC::device() const { return recording_device_of(*this); }

void RecordedEffectC::do_frame(std::int32_t t) {
  // The device is looked up on each frame, so an effect whose demo interface changes logs to
  // whichever device it has now.
  if (RecordingDeviceC* d = device()) d->log().push_back("frame " + get_name() + "@" + std::to_string(t));
}

RecordedPostEffectC::~RecordedPostEffectC() { Edit::release(buffer_); }

void RecordedPostEffectC::set_active(std::int32_t from, std::int32_t to) { set_segment(get_time_segment(), from, to); }

int RecordedPostEffectC::save(FileIO::SaveC* save) { return save_base(*this, save); }

int RecordedPostEffectC::load(FileIO::LoadC* load) { return load_base(*this, load); }

RecordingDeviceC* RecordedPostEffectC::device() const { return recording_device_of(*this); }

void RecordedPostEffectC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  // The base initialise runs first; the old buffer is then always released, so re-initialising
  // never keeps a stale one.
  EffectPostProcessI::initialise(reason, demo);
  Edit::release(buffer_);
  buffer_ = nullptr;
  RecordingDeviceC* d = device();
  // Only reason 1 with a recording device and a positive buffer size creates a buffer; any other
  // call leaves buffer_ null.
  if (reason != 1 || !d || buffer_width_ <= 0 || buffer_height_ <= 0) return;
  buffer_ = d->create_graphics_buffer();
  // The init result is not checked, so a buffer made while buffers are switched off stays attached
  // but uninitialised, which the unusable post-process test relies on.
  buffer_->init(2, buffer_width_, buffer_height_);
}

void RecordedPostEffectC::do_frame(std::int32_t t) {
  if (RecordingDeviceC* d = device()) d->log().push_back("frame " + get_name() + "@" + std::to_string(t));
}

void register_recording_classes(PluginClass::FactoryC& factory) {
  // The descriptors are static, so the pointers given to the factory stay valid after this
  // function returns.
  static TestClasses::DescC<RecordingDeviceC> device_desc(RECORDING_DEVICE_ID, PluginClass::SUPERCLASS_GRAPHICSDEVICE,
                                                          "Recording Device");
  static TestClasses::DescC<RecordedEffectC> effect_desc(RECORDED_EFFECT_ID, PluginClass::SUPERCLASS_EFFECT,
                                                         "Recorded Effect");
  static TestClasses::DescC<RecordedPostEffectC> post_desc(RECORDED_POST_EFFECT_ID,
                                                           PluginClass::SUPERCLASS_EFFECT_POSTPROCESS, "Recorded Post");
  factory.register_class(&device_desc);
  factory.register_class(&effect_desc);
  factory.register_class(&post_desc);
}

}  // namespace TestSupport
