#include "plugins/png/png_import.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/time_context.h"
#include "fileio/chunk_loop.h"
#include "fileio/file_read.h"
#include "fileio/load.h"
#include "fileio/lzo_codec.h"
#include "fileio/save.h"
#include "foundation/diagnostics.h"
#include "foundation/gl_object_count.h"
#include "foundation/worker_pool.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "plugins/png/png_decoder.h"
#include "plugins/png/png_encoder.h"
#include "plugins/png/texture_resize.h"

namespace PNGPlugin {

namespace {

constexpr std::uint32_t CHUNK_FILE_NAME = 0x1000;
constexpr std::uint32_t CHUNK_RAW_SINGLE = 0x2000;
constexpr std::uint32_t CHUNK_RAW = 0x3000;
constexpr std::uint32_t CHUNK_PNG = 0x4000;
constexpr std::uint32_t VERSION = 1;

// Smallest stored size of one frame in each form, used to refuse counts the
// chunk could not hold before anything is allocated for them.
constexpr std::uint64_t MIN_RAW_RECORD_BYTES = 4 + 4 + 1 + 4;
constexpr std::uint64_t MIN_PNG_RECORD_BYTES = 4;

bool test_power_of_two_only = false;

// What decoding a PNG file will hold, from its header: at most four bytes
// a pixel, a third more for the mipmaps. 0 when there is no header to read.
std::size_t decoded_size_estimate(std::span<const std::uint8_t> png) {
  if (png.size() < 24) return 0;
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           png[at + 3];
  };
  const std::uint64_t pixels = std::uint64_t{be32(16)} * be32(20);
  return static_cast<std::size_t>(std::min<std::uint64_t>(pixels, PNGDecoderC::MAX_PIXELS) * 4 * 4 / 3);
}

int channels_of(std::int32_t bits_per_pixel) {
  switch (bits_per_pixel) {
    case 8: return 1;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

std::uint64_t raw_size(std::uint64_t width, std::uint64_t height, std::uint64_t bits_per_pixel) {
  return width * height * bits_per_pixel / 8;
}

// The demo interface joins paths by the reference platform's rules, which
// treat "/home/..." as relative; files are opened by this system's rules.
std::string resolve_path(TivaSystem::DemoInterfaceC* demo, const char* path) {
  std::string given = path ? path : "";
  if (given.empty() || given.front() == '/' || !demo) return given;
  const std::string folder = demo->get_project_folder();
  return folder.empty() ? given : folder + "/" + given;
}

}  // namespace

struct PNGImportC::ImageS {
  ImageS() = default;
  ImageS(const ImageS&) = delete;
  ImageS& operator=(const ImageS&) = delete;
  // The decode writes into this record, so it must be over first. It is
  // run even when nobody will look at it: what a load decodes does not
  // depend on what happens to the document afterwards.
  ~ImageS() {
    if (decoding) Foundation::WorkerPoolC::shared().wait(*decoding);
    release_weight();
  }
  // The decoded pixels are gone: the pool may run further ahead.
  void release_weight() {
    if (weight != 0) Foundation::WorkerPoolC::shared().release(weight);
    weight = 0;
  }
  void keep_png_copy(std::vector<std::uint8_t> bytes) {
    png_copy = std::move(bytes);
    png = png_copy;
  }
  void keep_lzo_copy(std::vector<std::uint8_t> bytes) {
    lzo_copy = std::move(bytes);
    lzo = lzo_copy;
  }
  void drop_png() {
    png = {};
    std::vector<std::uint8_t>().swap(png_copy);
  }
  void free_pixels() {
    std::vector<std::uint8_t>().swap(pixels);
    std::vector<std::uint8_t>().swap(mips);
    release_weight();
  }

  std::uint32_t texture = 0;
  // Decoded pixels, bottom row first; empty when there are none (failed
  // decode, or freed after the upload).
  std::vector<std::uint8_t> pixels;
  // Mipmap levels 1.. of `pixels` at their own size, made beside the
  // decode; empty when not made yet.
  std::vector<std::uint8_t> mips;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bpp = 0;
  // The stored form as read: a PNG file, or LZO-compressed pixels. At most
  // one is set; together with width, height and bpp it is enough to get the
  // pixels back after the upload freed them. Both are views: into the
  // document's block when the loader says that block outlives what it
  // loads (so a document's pictures are not held twice), else into
  // png_copy or lzo_copy.
  std::span<const std::uint8_t> png;
  std::vector<std::uint8_t> png_copy;
  std::span<const std::uint8_t> lzo;
  std::vector<std::uint8_t> lzo_copy;
  // Pixels paid for at load time whose decode has not been handed to the
  // worker pool yet (the document was still loading): settle() decodes
  // them itself if nobody started it by then.
  bool decode_pending = false;
  std::uint64_t paid_pixel_bytes = 0;
  // The decode of the stored PNG while it runs on the worker pool: until
  // settle() has waited for it, the fields above are the job's.
  std::shared_ptr<Foundation::WorkerPoolC::TicketC> decoding;
  // Why the stored PNG did not decode, for the diagnostics settle() writes.
  std::string decode_error;
  // What the decode holds of the pool's limit, from its start until the
  // pixels are freed.
  std::size_t weight = 0;
};

PNGImportC::PNGImportC() : tex_rect_({0.0f, 0.0f}, {1.0f, 1.0f}) {}

PNGImportC::PNGImportC(Edit::EditableI* snapshot_source)
    : Import::ImportableImageI(snapshot_source), tex_rect_({0.0f, 0.0f}, {1.0f, 1.0f}) {}

PNGImportC::~PNGImportC() {
  if (!is_snapshot()) delete_textures();
}

void PNGImportC::set_power_of_two_only_for_tests(bool on) { test_power_of_two_only = on; }

void PNGImportC::restore(Edit::EditableI* source) {
  auto* other = static_cast<PNGImportC*>(source);
  if (!other || other == this) return;
  if (!is_snapshot()) {
    // Frames the source shares stay alive in it; only our own go.
    for (auto& image : images_) {
      bool shared = false;
      for (const auto& theirs : other->images_) shared = shared || theirs == image;
      if (!shared && image->texture != 0) {
        const GLuint name = image->texture;
        glDeleteTextures(1, &name);
        Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::TEXTURE);
        image->texture = 0;
      }
    }
  }
  images_ = other->images_;
  file_name_ = other->file_name_;
  current_frame_ = other->current_frame_;
}

// --- loading -------------------------------------------------------------

int PNGImportC::load(FileIO::LoadC* load) {
  using namespace FileIO;
  const int result = for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    if (version == VERSION) {
      switch (id) {
        case CHUNK_FILE_NAME: chunk_result = load->read_string(file_name_); break;
        case CHUNK_RAW_SINGLE: chunk_result = load_raw_images(load, 1); break;
        case CHUNK_RAW:
        case CHUNK_PNG: {
          std::uint32_t count = 0;
          chunk_result = load->read_value(count);
          if (chunk_result == IO_OK) {
            chunk_result = id == CHUNK_RAW ? load_raw_images(load, count) : load_png_images(load, count);
          }
          break;
        }
        default: break;
      }
    }
    return chunk_result;
  });
  return result == IO_END ? IO_OK : result;
}

int PNGImportC::start_frames(FileIO::LoadC* load, std::uint32_t count, std::uint32_t min_record_bytes) {
  // Every stored frame takes at least min_record_bytes, so a count the data
  // cannot hold is damage and is refused before anything is allocated.
  if (count > load->get_remaining() / min_record_bytes) {
    load->add_error_message("- PNG Image " + file_name_ + ": " + std::to_string(count) +
                            " images do not fit in the stored data.");
    return FileIO::IO_READ_ERROR;
  }
  clear_frames();
  images_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) images_.push_back(std::make_shared<ImageS>());
  return FileIO::IO_OK;
}

int PNGImportC::load_raw_images(FileIO::LoadC* load, std::uint32_t count) {
  using namespace FileIO;
  if (int r = start_frames(load, count, MIN_RAW_RECORD_BYTES); r != IO_OK) return r;
  for (auto& image : images_) {
    std::uint32_t width = 0, height = 0, compressed_size = 0;
    std::uint8_t bpp = 0;
    load->read_value(width);
    load->read_value(height);
    load->read_value(bpp);
    if (int r = load->read_value(compressed_size); r != IO_OK) return r;
    if (compressed_size > load->get_remaining()) {
      load->add_error_message("- PNG Image " + file_name_ + ": damaged image data.");
      return IO_READ_ERROR;
    }
    // A picture over the size limit is passed over like a PNG over it: the
    // frame stays empty and the rest of the document is still shown.
    if (width > PNGDecoderC::MAX_DIMENSION || height > PNGDecoderC::MAX_DIMENSION ||
        std::uint64_t{width} * height > PNGDecoderC::MAX_PIXELS) {
      Foundation::debug_output("PNGImportC: stored picture of " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels is over the size limit");
      std::uint8_t scratch[4096];
      for (std::uint32_t left = compressed_size; left > 0;) {
        const std::uint32_t n = left < sizeof scratch ? left : static_cast<std::uint32_t>(sizeof scratch);
        if (int r = load->read(scratch, n); r != IO_OK) return r;
        left -= n;
      }
      continue;
    }
    const std::uint64_t size = raw_size(width, height, bpp);
    // A size no stored block of this length could decompress to is damage;
    // refusing it here keeps a few bad bytes from allocating gigabytes.
    if (size > LzoCodecC::max_decompressed_size(compressed_size)) {
      load->add_error_message("- PNG Image " + file_name_ + ": damaged image data.");
      return IO_READ_ERROR;
    }
    image->width = static_cast<std::int32_t>(width);
    image->height = static_cast<std::int32_t>(height);
    image->bpp = bpp;
    if (!load->take_decode_allowance(size)) {
      load->add_error_message("- " +
                              load->decode_refusal("PNG Image " + file_name_ + ": the stored picture (" +
                                                       std::to_string(width) + " x " + std::to_string(height) + ")",
                                                   size));
      return IO_READ_ERROR;
    }
    if (const std::uint8_t* stored = load->view(compressed_size)) {
      image->lzo = std::span<const std::uint8_t>(stored, compressed_size);
    } else {
      if (load->get_error() != IO_OK) return load->get_error();
      std::vector<std::uint8_t> bytes(compressed_size);
      if (int r = load->read(bytes.data(), compressed_size); r != IO_OK) return r;
      image->keep_lzo_copy(std::move(bytes));
    }
    image->pixels.assign(size, 0);
    // A clean stream that stops short of the stated size is accepted, as
    // the decompressor of older documents did; anything else is damage.
    const auto decoded = LzoCodecC::decompress_into(image->lzo, image->pixels);
    if (!decoded.stream_ok()) {
      load->add_error_message("- PNG Image " + file_name_ + ": pixel data cannot be decompressed (" +
                              LzoCodecC::status_text(decoded.status) + ").");
      image->pixels.clear();
      return IO_READ_ERROR;
    }
  }
  return IO_OK;
}

int PNGImportC::load_png_images(FileIO::LoadC* load, std::uint32_t count) {
  using namespace FileIO;
  if (int r = start_frames(load, count, MIN_PNG_RECORD_BYTES); r != IO_OK) return r;
  for (auto& image : images_) {
    std::uint32_t size = 0;
    if (int r = load->read_value(size); r != IO_OK) return r;
    if (size > load->get_remaining()) {
      load->add_error_message("- PNG Image " + file_name_ + ": damaged image data.");
      return IO_READ_ERROR;
    }
    if (size == 0) continue;
    if (const std::uint8_t* stored = load->view(size)) {
      image->png = std::span<const std::uint8_t>(stored, size);
    } else {
      if (load->get_error() != IO_OK) return load->get_error();
      std::vector<std::uint8_t> bytes(size);
      if (int r = load->read(bytes.data(), size); r != IO_OK) return r;
      image->keep_png_copy(std::move(bytes));
    }
    // What the pixels will take is paid now, from the header: frames that
    // together would take more than the document may ask for are refused as
    // damage, loudly. Dropping them quietly would lose them at the next
    // save, and keeping them would let a few kilobytes of small compressed
    // frames take gigabytes.
    PNGDecoderC::ImageS header;
    const std::uint64_t pixel_bytes = PNGDecoderC::decoded_bytes(image->png, &header);
    if (!load->take_decode_allowance(pixel_bytes)) {
      load->add_error_message("- " + load->decode_refusal("PNG Image " + file_name_ + ": the picture (" +
                                                              std::to_string(header.width) + " x " +
                                                              std::to_string(header.height) + ")",
                                                          pixel_bytes));
      return IO_READ_ERROR;
    }
    // Decoding is most of a start's time, so it runs on the worker pool
    // while the device starts and the uploads go on; the frame is settled
    // when it is first used. It starts once the whole document has loaded:
    // a document refused halfway decodes nothing. A picture that does not
    // decode only leaves its frame empty: the rest of the document is still
    // worth showing.
    image->decode_pending = true;
    image->paid_pixel_bytes = pixel_bytes;
    load->defer_until_loaded([weak = std::weak_ptr<ImageS>(image)](bool loaded) {
      const auto target = weak.lock();
      if (!target) return;
      if (loaded) {
        start_decode(*target);
      } else if (target->decode_pending) {
        // The document was refused: what it would have decoded is not
        // worth the memory, even for a look at what did load.
        target->decode_pending = false;
        target->drop_png();
      }
    });
  }
  return IO_OK;
}

void PNGImportC::decode_stored(ImageS& image) {
  image.decode_pending = false;
  // Never more than was paid for.
  PNGDecoderC::ResultS decoded = PNGDecoderC::decode(image.png, image.paid_pixel_bytes);
  if (!decoded.ok) {
    image.decode_error = decoded.error;
    image.drop_png();
    image.release_weight();
    return;
  }
  image.width = decoded.image.width;
  image.height = decoded.image.height;
  image.bpp = decoded.image.bpp;
  image.pixels = std::move(decoded.image.pixels);
  // Drivers take any size nowadays, so the picture is most likely uploaded
  // as it is; its mipmaps are made here rather than by the driver on the
  // drawing thread.
  image.mips = TextureResizeC::mipmap_chain(image.pixels, image.width, image.height, channels_of(image.bpp));
}

void PNGImportC::start_decode(ImageS& image) {
  if (!image.decode_pending || image.decoding) return;
  // The record outlives the job: its destructor waits for or drops it.
  ImageS* target = &image;
  const std::size_t weight = decoded_size_estimate(image.png);
  image.decode_pending = false;
  image.decoding = Foundation::WorkerPoolC::shared().submit(
      [target, weight] {
        target->weight = weight;
        target->decode_pending = true;
        decode_stored(*target);
      },
      weight);
}

void PNGImportC::settle(ImageS& image) {
  if (image.decode_pending) {
    decode_stored(image);
  } else if (image.decoding) {
    Foundation::WorkerPoolC::shared().wait(*image.decoding);
    image.decoding.reset();
  }
  if (!image.decode_error.empty()) {
    Foundation::debug_output("PNGImportC: stored PNG does not decode: " + image.decode_error);
    image.decode_error.clear();
  }
}

void PNGImportC::settle_all() const {
  for (const auto& image : images_) settle(*image);
}

bool PNGImportC::restore_pixels(ImageS& image) {
  if (!image.png.empty()) {
    PNGDecoderC::ResultS decoded = PNGDecoderC::decode(image.png);
    if (!decoded.ok) {
      Foundation::debug_output("PNGImportC: stored PNG does not decode: " + decoded.error);
      return false;
    }
    image.width = decoded.image.width;
    image.height = decoded.image.height;
    image.bpp = decoded.image.bpp;
    image.pixels = std::move(decoded.image.pixels);
    return true;
  }
  if (!image.lzo.empty()) {
    // The stored block was checked when it was loaded or made.
    image.pixels.assign(raw_size(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                                 static_cast<std::uint32_t>(image.bpp)),
                        0);
    const auto decoded = FileIO::LzoCodecC::decompress_into(image.lzo, image.pixels);
    if (!decoded.stream_ok()) {
      image.pixels.clear();
      return false;
    }
    return true;
  }
  return false;
}

// --- saving --------------------------------------------------------------

int PNGImportC::save(FileIO::SaveC* save) {
  using namespace FileIO;
  save->begin_chunk(CHUNK_FILE_NAME, VERSION);
  save->write_name(file_name_);
  int result = save->end_chunk();
  if (result != IO_OK) return result;

  settle_all();
  const bool as_png = !images_.empty() && !images_[0]->png.empty();
  save->begin_chunk(as_png ? CHUNK_PNG : CHUNK_RAW, VERSION);
  save->write_value(static_cast<std::uint32_t>(images_.size()));
  for (const auto& shared : images_) {
    ImageS& image = *shared;
    // Frames keep the form they were stored in; only a frame of the other
    // form is converted, from pixels got back for the purpose.
    ImageS scratch;
    const bool need_pixels = as_png ? image.png.empty() : image.lzo.empty();
    const ImageS* source = &image;
    if (need_pixels && image.pixels.empty()) {
      scratch.png = image.png;
      scratch.lzo = image.lzo;
      scratch.width = image.width;
      scratch.height = image.height;
      scratch.bpp = image.bpp;
      if (restore_pixels(scratch)) source = &scratch;
    }
    const bool has_pixels =
        !source->pixels.empty() && source->pixels.size() >= raw_size(static_cast<std::uint32_t>(source->width),
                                                                     static_cast<std::uint32_t>(source->height),
                                                                     static_cast<std::uint32_t>(source->bpp));
    if (as_png) {
      std::vector<std::uint8_t> encoded;
      std::span<const std::uint8_t> bytes = image.png;
      if (image.png.empty() && has_pixels && channels_of(source->bpp) != 0) {
        PNGEncoderC::SourceS picture;
        picture.width = source->width;
        picture.height = source->height;
        picture.channels = channels_of(source->bpp);
        picture.order = PNGEncoderC::RowOrderE::BOTTOM_UP;
        picture.pixels = source->pixels;
        PNGEncoderC::ResultS result_png = PNGEncoderC::encode(picture);
        if (result_png.ok) encoded = std::move(result_png.bytes);
        bytes = encoded;
      }
      save->write_value(static_cast<std::uint32_t>(bytes.size()));
      if (!bytes.empty()) save->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    } else {
      // A frame with no picture at all is written as an empty 0 x 0 one so
      // that it loads back as no picture.
      std::uint32_t width = 0, height = 0;
      std::uint8_t bpp = 0;
      std::vector<std::uint8_t> compressed;
      std::span<const std::uint8_t> bytes = image.lzo;
      if (!image.lzo.empty()) {
        width = static_cast<std::uint32_t>(image.width);
        height = static_cast<std::uint32_t>(image.height);
        bpp = static_cast<std::uint8_t>(image.bpp);
      } else {
        std::span<const std::uint8_t> pixels;
        if (has_pixels) {
          width = static_cast<std::uint32_t>(source->width);
          height = static_cast<std::uint32_t>(source->height);
          bpp = static_cast<std::uint8_t>(source->bpp);
          pixels = std::span<const std::uint8_t>(source->pixels).first(raw_size(width, height, bpp));
        }
        auto packed = LzoCodecC::compress(pixels);
        if (!packed) return IO_ERROR;
        compressed = std::move(*packed);
        bytes = compressed;
      }
      save->write_value(width);
      save->write_value(height);
      save->write_value(bpp);
      save->write_value(static_cast<std::uint32_t>(bytes.size()));
      save->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
  }
  return save->end_chunk();
}

// --- importing and exporting ---------------------------------------------

bool PNGImportC::import_file(const char* file_name, TivaSystem::DemoInterfaceC* demo) {
  if (demo) set_demo_interface(demo);
  // The player never imports; an empty name keeps the old no-op answer.
  if (!file_name || !*file_name) return true;
  const std::string path = resolve_path(get_demo_interface(), file_name);
  std::vector<std::uint8_t> bytes;
  if (!FileIO::read_whole_file(path, bytes)) {
    Foundation::debug_output("PNGImportC::import_file: cannot read " + path);
    return false;
  }
  return import_bytes(std::move(bytes), file_name, nullptr);
}

bool PNGImportC::import_bytes(std::vector<std::uint8_t> bytes, const char* name, TivaSystem::DemoInterfaceC* demo) {
  if (demo) set_demo_interface(demo);
  auto image = std::make_shared<ImageS>();
  image->keep_png_copy(std::move(bytes));
  if (!restore_pixels(*image)) return false;
  clear_frames();
  images_.push_back(std::move(image));
  file_name_ = name ? name : "";
  return true;
}

bool PNGImportC::export_file(std::vector<std::uint8_t>& bytes, std::string& extension) {
  if (images_.size() != 1) return false;
  ImageS& image = *images_[0];
  settle(image);
  extension = "png";
  if (!image.png.empty()) {
    bytes.assign(image.png.begin(), image.png.end());
    return true;
  }
  ImageS scratch;
  scratch.lzo = image.lzo;
  scratch.width = image.width;
  scratch.height = image.height;
  scratch.bpp = image.bpp;
  const ImageS& source = image.pixels.empty() ? scratch : image;
  if (image.pixels.empty() && !restore_pixels(scratch)) return false;
  if (channels_of(source.bpp) == 0 || source.width < 1 || source.height < 1) return false;
  PNGEncoderC::SourceS picture;
  picture.width = source.width;
  picture.height = source.height;
  picture.channels = channels_of(source.bpp);
  picture.order = PNGEncoderC::RowOrderE::BOTTOM_UP;
  picture.pixels = source.pixels;
  PNGEncoderC::ResultS encoded = PNGEncoderC::encode(picture);
  if (!encoded.ok) return false;
  bytes = std::move(encoded.bytes);
  return true;
}

bool PNGImportC::add_png_frame(std::span<const std::uint8_t> png_bytes, std::string* error) {
  auto image = std::make_shared<ImageS>();
  image->keep_png_copy(std::vector<std::uint8_t>(png_bytes.begin(), png_bytes.end()));
  PNGDecoderC::ResultS decoded = PNGDecoderC::decode(image->png);
  if (!decoded.ok) {
    if (error) *error = decoded.error;
    return false;
  }
  image->width = decoded.image.width;
  image->height = decoded.image.height;
  image->bpp = decoded.image.bpp;
  image->pixels = std::move(decoded.image.pixels);
  images_.push_back(std::move(image));
  return true;
}

bool PNGImportC::add_raw_frame(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel,
                               std::span<const std::uint8_t> pixels) {
  if (width < 0 || height < 0 || channels_of(bits_per_pixel) == 0 ||
      static_cast<std::uint32_t>(width) > PNGDecoderC::MAX_DIMENSION ||
      static_cast<std::uint32_t>(height) > PNGDecoderC::MAX_DIMENSION ||
      pixels.size() != raw_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                static_cast<std::uint32_t>(bits_per_pixel))) {
    return false;
  }
  auto packed = FileIO::LzoCodecC::compress(pixels);
  if (!packed) return false;
  auto image = std::make_shared<ImageS>();
  image->width = width;
  image->height = height;
  image->bpp = bits_per_pixel;
  image->pixels.assign(pixels.begin(), pixels.end());
  image->keep_lzo_copy(std::move(*packed));
  images_.push_back(std::move(image));
  return true;
}

void PNGImportC::clear_frames() {
  if (!is_snapshot()) delete_textures();
  images_.clear();
  current_frame_ = 0;
}

// --- time ----------------------------------------------------------------

void PNGImportC::eval_state(std::int32_t t) {
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  TivaSystem::TimeContextC* time = demo ? demo->get_time_context() : nullptr;
  if (!time) return;
  const double frame = std::trunc(time->convert_from_ticks(t, FRAMES_PER_SECOND));
  // A tempo of 0 gives infinities; any frame will do then.
  const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  const std::int32_t whole = std::isfinite(frame) && std::fabs(frame) <= limit ? static_cast<std::int32_t>(frame) : 0;
  set_current_frame(whole);
}

std::int32_t PNGImportC::get_duration() {
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  TivaSystem::TimeContextC* time = demo ? demo->get_time_context() : nullptr;
  if (!time || images_.empty()) return -1;
  const double ticks = std::trunc(time->convert_to_ticks(static_cast<double>(images_.size()), FRAMES_PER_SECOND));
  const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  return std::isfinite(ticks) && std::fabs(ticks) <= limit ? static_cast<std::int32_t>(ticks) : -1;
}

void PNGImportC::set_current_frame(std::int32_t frame) {
  // Unsigned, so negative times wrap into the sequence instead of indexing
  // before it.
  current_frame_ = images_.empty() ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(frame) % images_.size());
}

// --- information ---------------------------------------------------------

std::string PNGImportC::get_info_text() {
  if (current_frame_ < 0 || static_cast<std::size_t>(current_frame_) >= images_.size()) return "ARG!";
  ImageS& image = *images_[static_cast<std::size_t>(current_frame_)];
  settle(image);
  const char* format = "ERROR";
  switch (image.bpp) {
    case 8: format = "ALPHA"; break;
    case 16:
    case 24: format = "RGB"; break;
    case 32: format = "RGBA"; break;
    default: break;
  }
  char text[256];
  std::snprintf(text, sizeof text, "(%s) %s %d x %d x %dbit", image.png.empty() ? "LZO" : "PNG", format, image.width,
                image.height, image.bpp);
  return text;
}

const PNGImportC::ImageS* PNGImportC::first_image() const {
  if (images_.empty()) return nullptr;
  settle(*images_[0]);
  return images_[0].get();
}

std::int32_t PNGImportC::first_width() const { return first_image() ? images_[0]->width : 0; }
std::int32_t PNGImportC::first_height() const { return first_image() ? images_[0]->height : 0; }
int PNGImportC::get_data_bpp() { return first_image() ? images_[0]->bpp : 0; }

std::uint8_t* PNGImportC::get_data() {
  if (!first_image() || images_[0]->pixels.empty()) return nullptr;
  return images_[0]->pixels.data();
}

std::uint32_t PNGImportC::get_texture(std::int32_t frame) const {
  if (frame < 0 || static_cast<std::size_t>(frame) >= images_.size()) return 0;
  return images_[static_cast<std::size_t>(frame)]->texture;
}

bool PNGImportC::has_stored_png(std::int32_t frame) const {
  if (frame < 0 || static_cast<std::size_t>(frame) >= images_.size()) return false;
  settle(*images_[static_cast<std::size_t>(frame)]);
  return !images_[static_cast<std::size_t>(frame)]->png.empty();
}

// --- textures ------------------------------------------------------------

bool PNGImportC::has_opengl_device() const {
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  TivaSystem::DeviceContextC* devices = demo ? demo->get_device_context() : nullptr;
  return devices && devices->find_device(PluginClass::CLASS_OPENGL_DEVICE);
}

void PNGImportC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  Import::ImportableI::initialise(reason, demo);
  if (!has_opengl_device()) return;
  if (reason == 1) {
    for (auto& image : images_)
      if (image->texture == 0) upload(*image);
  } else if (reason == 2) {
    TivaSystem::DeviceInterfaceI* device =
        get_demo_interface()->get_device_context()->find_device(PluginClass::CLASS_OPENGL_DEVICE);
    if (device->get_init_state() == 2) delete_textures();
  }
}

void PNGImportC::delete_textures() {
  for (auto& image : images_) {
    if (image->texture != 0) {
      const GLuint name = image->texture;
      glDeleteTextures(1, &name);
      Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::TEXTURE);
      image->texture = 0;
    }
  }
}

void PNGImportC::upload(ImageS& image) {
  settle(image);
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name) Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::TEXTURE);
  image.texture = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // Pixels are freed by the first upload; a later one (after the textures
  // were dropped) gets them back from the stored form.
  if (image.pixels.empty() && !restore_pixels(image)) return;
  const int channels = channels_of(image.bpp);
  const std::uint64_t needed =
      raw_size(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
               static_cast<std::uint32_t>(image.bpp));
  if (channels == 0 || image.width < 1 || image.height < 1 || image.pixels.size() < needed) {
    image.free_pixels();
    return;
  }

  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const bool any_size =
      !test_power_of_two_only && TextureResizeC::extension_listed(extensions, "GL_ARB_texture_non_power_of_two");
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  const TextureResizeC::SizeS target = TextureResizeC::target_size(image.width, image.height, any_size, max_size);

  std::vector<std::uint8_t> resized;
  const std::uint8_t* data = image.pixels.data();
  const std::vector<std::uint8_t>* mips = &image.mips;
  std::vector<std::uint8_t> made_mips;
  if (target.width != image.width || target.height != image.height) {
    resized = TextureResizeC::resample_bilinear(image.pixels, image.width, image.height, channels, target.width,
                                                target.height);
    data = resized.data();
    made_mips = TextureResizeC::mipmap_chain(resized, target.width, target.height, channels);
    mips = &made_mips;
  } else if (image.mips.empty()) {
    made_mips = TextureResizeC::mipmap_chain(image.pixels, target.width, target.height, channels);
    mips = &made_mips;
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum format = channels == 1 ? GL_ALPHA : channels == 3 ? GL_RGB : GL_RGBA;
  const int levels = TextureResizeC::mipmap_levels(target.width, target.height);
  if (data) {
    // Told the chain's length first, the driver allocates the whole chain
    // with level 0 instead of a single level it must copy into a bigger
    // one when level 1 arrives.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), target.width, target.height, 0, format, GL_UNSIGNED_BYTE,
                 data);
    // The whole chain, down to 1 x 1, for trilinear minifying. The driver
    // could make it (GL_GENERATE_MIPMAP), but on a software renderer that
    // costs the drawing thread several times the upload itself; the levels
    // come from the decode instead, the same 2 x 2 means.
    const std::uint8_t* level_data = mips->data();
    for (int level = 1; level <= levels && !mips->empty(); ++level) {
      const TextureResizeC::SizeS size = TextureResizeC::mipmap_size(target.width, target.height, level);
      glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(format), size.width, size.height, 0, format,
                   GL_UNSIGNED_BYTE, level_data);
      level_data += static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
                    static_cast<std::size_t>(channels);
    }
  }
  image.free_pixels();
}

void PNGImportC::bind_texture(TivaSystem::GraphicsDeviceI*, int, std::uint32_t flags) {
  if (current_frame_ < 0 || static_cast<std::size_t>(current_frame_) >= images_.size()) return;
  ImageS& image = *images_[static_cast<std::size_t>(current_frame_)];
  if (image.texture != 0)
    glBindTexture(GL_TEXTURE_2D, image.texture);
  else
    upload(image);
  const bool linear = (flags & Import::IMAGE_LINEAR) != 0;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  const bool clamp = (flags & Import::IMAGE_CLAMP) != 0;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
}

}  // namespace PNGPlugin
