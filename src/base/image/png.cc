/*
 * Decodes and encodes PNG through libpng, with PngSession owning the library's structs and turning
 * its failures into errors. Decoding first reads the header and checks the size, then allocates
 * the picture and lets libpng write 8-bit RGBA straight into its rows. Both steps draw on the same
 * string_view, which shrinks as bytes are consumed, so the second goes on where the first stopped.
 * Encoding appends to a string that is returned only if every call succeeded.
 */
#include <png.h>

#include <csetjmp>

#include "base/image/codec.h"

namespace ovra::image {
namespace {

// libpng reports a failure by a long jump, which runs no destructors. So every call is made
// inside Try, by steps that own nothing.
class PngSession {
 public:
  enum class Mode { kRead, kWrite };

  explicit PngSession(Mode mode)
      : mode_(mode),
        png_((mode == Mode::kRead ? png_create_read_struct : png_create_write_struct)(
            PNG_LIBPNG_VER_STRING, &failure_, OnError, OnWarning)),
        info_(png_create_info_struct(png_)) {}

  ~PngSession() {
    if (mode_ == Mode::kRead) {
      png_destroy_read_struct(&png_, &info_, nullptr);
    } else {
      png_destroy_write_struct(&png_, &info_);
    }
  }

  PngSession(const PngSession&) = delete;
  PngSession& operator=(const PngSession&) = delete;

  template <class Step>
  Status Try(const Step& step) {
    // Creating the info struct from a null png_ gives null as well, so this one test covers both
    // allocations.
    if (info_ == nullptr) return Errorf("png: unable to start");
    if (setjmp(png_jmpbuf(png_)) != 0) return Errorf("png: %s", failure_);
    step(png_, info_);
    return {};
  }

 private:
  // libpng requires that its error handler does not return. The message is copied into failure_
  // before the jump, and Try reads it there.
  [[noreturn]] static void OnError(png_structp png, const char* message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
  }
  static void OnWarning(png_structp /*png*/, const char* /*message*/) {}

  const Mode mode_;
  // Declared before png_, because creating png_ takes this string's address.
  std::string failure_;
  png_structp png_;
  png_infop info_;
};

void ReadFromView(png_structp png, png_bytep out, size_t size) {
  auto& rest = *static_cast<std::string_view*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below has all the bytes it was asked for.
  if (rest.size() < size) png_error(png, "unexpected end of data");
  rest.remove_prefix(rest.copy(reinterpret_cast<char*>(out), size));
}

void AppendToString(png_structp png, png_bytep bytes, size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(bytes), size);
}

// Whatever the colour type and depth, rows then arrive as 8-bit RGBA.
void ConvertToRgba(png_structp png) {
  // Expanding turns palettes into RGB, widens grey of fewer than 8 bits and makes transparency
  // entries into alpha. The last call then adds an alpha of 255 only where there is none.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
}

}  // namespace

Result<Image> DecodePng(std::string_view bytes) {
  PngSession session(PngSession::Mode::kRead);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  RETURN_IF_ERROR(session.Try([&](png_structp png, png_infop info) {
    png_set_read_fn(png, &bytes, ReadFromView);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
  }));
  RETURN_IF_ERROR(CheckSize(width, height));

  Image image(static_cast<int>(width), static_cast<int>(height));
  RETURN_IF_ERROR(session.Try([&](png_structp png, png_infop info) {
    ConvertToRgba(png);
    // This is 7 for an interlaced picture and 1 otherwise. Each pass fills in more pixels of the
    // same rows, so they must keep what earlier passes wrote.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row size is known only after the update above. A wider row would be written past the end
    // of the image's row.
    if (png_get_rowbytes(png, info) != width * sizeof(Rgba)) png_error(png, "unsupported layout");
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = 0; y < image.height(); ++y) {
        png_read_row(png, reinterpret_cast<png_bytep>(image.Row(y).data()), nullptr);
      }
    }
    // Reads on to the end chunk, so a file cut off after its pixels is still an error.
    png_read_end(png, nullptr);
  }));
  return image;
}

Result<std::string> EncodePng(const Image& image) {
  RETURN_IF_ERROR(CheckSize(image.width(), image.height()));
  PngSession session(PngSession::Mode::kWrite);
  std::string bytes;
  RETURN_IF_ERROR(session.Try([&](png_structp png, png_infop info) {
    png_set_write_fn(png, &bytes, AppendToString, [](png_structp /*nothing_to_flush*/) {});
    png_set_IHDR(png, info, image.width(), image.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y) {
      png_write_row(png, reinterpret_cast<png_const_bytep>(image.Row(y).data()));
    }
    png_write_end(png, nullptr);
  }));
  return bytes;
}

}  // namespace ovra::image
