#pragma once
// The importable behind most pictures of a demo: one image or a sequence of
// images ("frames", played at 25 per second), stored in the document either
// as the PNG files as imported or as LZO-compressed raw pixels.
//
// Life of an image: load() decodes the stored data into pixels (no GL is
// touched, so documents load without a window); PNG files are decoded on
// the worker pool once the whole document has loaded (a document refused
// halfway decodes nothing), and every operation that looks at a frame
// first waits for its decode (or decodes it, when nothing started it), so
// none can tell the difference except by the clock. initialise(1) uploads
// every frame as a texture (rounded to powers of two on drivers without
// non-power-of-two textures, clamped to the driver's maximum) and frees the
// pixels; bind_texture() binds the current frame, uploading it first when it
// has no texture yet. The stored bytes are kept for save() and for
// uploading again after initialise(2) dropped the textures: stored PNG
// files as views into the document's block when the reader's block
// outlives the importer (FileIO::LoadMemC::set_block_outlives_load), else
// as copies.
//
// Damaged data never crashes: a PNG that does not decode leaves its frame
// without pixels and without stored bytes (loading goes on); LZO pixels
// that do not decompress, or sizes no stored data could hold, end the load
// with IO_READ_ERROR. Decoded pixels come out of the reader's allowance
// for decoded data (FileIO::LoadC); frames beyond it end the load with
// IO_READ_ERROR and a message.
//
// Ownership: the importer owns its frames, their pixels, stored bytes and
// textures; a snapshot shares its source's frames and frees nothing. GL
// work (upload, binding, deleting textures) needs the device's context
// current, on the rendering thread. The importer itself is used from one
// thread; only its decode jobs run elsewhere, each on its own frame record.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "composition/import/importable.h"

namespace PNGPlugin {

class PNGImportC : public Import::ImportableImageI {
public:
  // Frames play at this rate whatever the tempo.
  static constexpr double FRAMES_PER_SECOND = 25.0;

  PNGImportC();
  explicit PNGImportC(Edit::EditableI* snapshot_source);
  ~PNGImportC() override;

  // Edit::DataBlockI / EditableI
  Edit::DataBlockI* create() override { return new PNGImportC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new PNGImportC(source); }
  void copy(Edit::EditableI*) override {}
  // Drops this importer's textures and data and takes over the source's
  // frames (shared with it).
  void restore(Edit::EditableI* source) override;
  // Chunk 0x1000 (file name), then 0x4000 (PNG files) when the first frame
  // has stored PNG bytes, else 0x3000 (LZO pixels). Stored bytes are written
  // back as they were read, so an unchanged document saves byte for byte.
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  // Import::ImportableI
  const char* get_file_name() override { return file_name_.c_str(); }
  void set_file_name(const char* name) override { file_name_ = name ? name : ""; }
  // An empty path imports nothing and succeeds. Otherwise the file (a
  // relative path is taken from the demo interface's project folder) must be a PNG
  // that decodes; it replaces every frame and becomes the file name as
  // given. False, with nothing changed, when it cannot be read or decoded.
  bool import_file(const char* file_name, TivaSystem::DemoInterfaceC* demo) override;
  // As import_file, for a PNG file that is not a file of its own (a picture
  // inside a 3D model): `bytes` are the file, `name` its file name.
  bool import_bytes(std::vector<std::uint8_t> bytes, const char* name, TivaSystem::DemoInterfaceC* demo);
  // A single frame as a PNG file ("png"): the stored bytes, or the pixels
  // encoded. False for sequences and for a frame with no picture.
  bool export_file(std::vector<std::uint8_t>& bytes, std::string& extension) override;
  // Reason 1 uploads every frame without a texture when the document has an
  // OpenGL device; reason 2 deletes the textures when that device's state
  // word is 2.
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMAGE; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_PNG_IMPORT; }
  const char* get_class_name() override { return "PNG Image"; }
  // "(PNG) RGBA 256 x 256 x 32bit" for the current frame: "PNG" or "LZO" by
  // the stored form, then ALPHA / RGB / RGBA / ERROR by bits per pixel;
  // "ARG!" when there is no current frame.
  std::string get_info_text() override;
  // Selects frame trunc(seconds x 25) modulo the frame count.
  void eval_state(std::int32_t t) override;
  // Ticks of all frames at 25 per second; -1 without frames or without a
  // demo interface (no time context to convert with).
  std::int32_t get_duration() override;
  float get_last_frame() override { return static_cast<float>(images_.size()) - 1.0f; }
  PluginClass::ClassIdC get_default_effect() override { return PluginClass::CLASS_IMAGE_EFFECT; }

  // Import::ImportableImageI: sizes answer for the first frame whatever the
  // current one; 0 / null without frames.
  float get_width() override { return static_cast<float>(first_width()); }
  float get_height() override { return static_cast<float>(first_height()); }
  int get_data_width() override { return first_width(); }
  int get_data_height() override { return first_height(); }
  int get_data_pitch() override { return first_width(); }
  TivaTypes::BBox2C get_tex_rect() override { return tex_rect_; }
  int get_data_bpp() override;
  // The first frame's pixels, bottom row first; null once uploaded.
  std::uint8_t* get_data() override;
  // Binds the current frame on the active unit (device and unit are not
  // used; the caller selects the unit). IMAGE_LINEAR: trilinear minifying,
  // linear magnifying, else nearest; IMAGE_CLAMP: clamp to edge, else repeat.
  void bind_texture(TivaSystem::GraphicsDeviceI* device, int unit, std::uint32_t flags) override;

  std::int32_t get_frame_count() const override { return static_cast<std::int32_t>(images_.size()); }
  // Frame = value modulo the frame count, taken as unsigned; 0 without
  // frames.
  void set_current_frame(std::int32_t frame) override;
  std::int32_t get_current_frame() const { return current_frame_; }

  // Building documents. Frames are appended after the existing ones.
  // A PNG file: false (and nothing appended) when it does not decode, with
  // the reason in `error` when given.
  bool add_png_frame(std::span<const std::uint8_t> png_bytes, std::string* error = nullptr);
  // Raw pixels, rows bottom-up, tightly packed; bits_per_pixel 8, 24 or 32.
  // False when the sizes do not match the pixel count.
  bool add_raw_frame(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel,
                     std::span<const std::uint8_t> pixels);
  // Deletes every texture and forgets every frame.
  void clear_frames();

  // Per-frame queries for tests and tools.
  std::uint32_t get_texture(std::int32_t frame) const;
  bool has_stored_png(std::int32_t frame) const;

  // Makes uploads behave as on a driver without non-power-of-two textures,
  // whatever the current one offers: how tests see that path on drivers
  // that all have the extension. Process-wide; off by default.
  static void set_power_of_two_only_for_tests(bool on);

private:
  struct ImageS;

  // Replaces the frames by `count` empty ones, after checking the stored
  // data can hold that many records.
  int start_frames(FileIO::LoadC* load, std::uint32_t count, std::uint32_t min_record_bytes);
  int load_raw_images(FileIO::LoadC* load, std::uint32_t count);
  int load_png_images(FileIO::LoadC* load, std::uint32_t count);
  // Makes the frame's pixels available again from its stored form; false
  // when it has none that decodes.
  static bool restore_pixels(ImageS& image);
  // Hands the frame's pending decode to the worker pool.
  static void start_decode(ImageS& image);
  // Decodes the stored PNG into at most what the load paid for, on
  // whichever thread runs it; a failure drops the stored PNG.
  static void decode_stored(ImageS& image);
  // Waits for the frame's decode, if one is pending, and reports a failure
  // on the diagnostics channel; afterwards the record is as a decode at
  // load time would have left it.
  static void settle(ImageS& image);
  void settle_all() const;
  const ImageS* first_image() const;
  void upload(ImageS& image);
  void delete_textures();
  bool has_opengl_device() const;
  std::int32_t first_width() const;
  std::int32_t first_height() const;

  std::string file_name_;
  // Shared with snapshots, hence the shared pointers.
  std::vector<std::shared_ptr<ImageS>> images_;
  std::int32_t current_frame_ = 0;
  TivaTypes::BBox2C tex_rect_;
};

}  // namespace PNGPlugin
