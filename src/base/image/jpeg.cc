/*
 * Decodes and encodes JPEG through libjpeg, with JpegSession owning the codec struct and turning
 * the library's failures into errors. Decoding takes two steps: the header is read and its size
 * checked, and only then is the picture allocated and filled row by row. Encoding blends each row
 * on white in a buffer and passes it to libjpeg, which writes into a StringDestination. Whatever
 * owns memory is declared outside the steps, because a long jump out of a step would skip its
 * destructor.
 */
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "base/image/codec.h"

// These need <cstdio> before them, and this order.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace ovra::image {
namespace {

// A progressive picture has about ten scans; a crafted one has thousands, to burn time.
constexpr int kMaxScans = 500;

// libjpeg reports a failure by a long jump, which runs no destructors. So every call is made
// inside Try, by steps that own nothing.
template <class Codec>
class JpegSession {
 public:
  // The error handler is in place before the codec is created, since creation itself can fail. The
  // codec keeps pointers to errors_ and jump_, so a session must not be copied or moved.
  JpegSession() {
    codec_.err = jpeg_std_error(&errors_);
    codec_.client_data = &jump_;
    errors_.error_exit = OnError;
    errors_.emit_message = OnMessage;
  }
  ~JpegSession() { jpeg_destroy(Common()); }
  JpegSession(const JpegSession&) = delete;
  JpegSession& operator=(const JpegSession&) = delete;

  const Codec& codec() const { return codec_; }

  template <class Step>
  Status Try(const Step& step) {
    // The first pass returns 0 and runs the step; a failure inside the step comes back here with
    // 1. The jump target is valid only until Try returns.
    if (setjmp(jump_) != 0) return LastError();
    step(&codec_);
    return {};
  }

 private:
  [[noreturn]] static void OnError(j_common_ptr codec) {
    std::longjmp(*static_cast<std::jmp_buf*>(codec->client_data), 1);
  }

  // libjpeg only warns of missing data, and paints the rest grey.
  static void OnMessage(j_common_ptr codec, int level) {
    const int code = codec->err->msg_code;
    // Negative levels are warnings. Only these two become failures; other warnings and trace
    // messages are dropped.
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) OnError(codec);
  }

  // libjpeg's compress and decompress structs both begin with the fields of the common one, which
  // is what allows this cast.
  j_common_ptr Common() { return reinterpret_cast<j_common_ptr>(&codec_); }

  Error LastError() {
    char message[JMSG_LENGTH_MAX] = {};
    errors_.format_message(Common(), message);
    return Errorf("jpeg: %s", std::string_view(message));
  }

  Codec codec_ = {};
  jpeg_error_mgr errors_ = {};
  std::jmp_buf jump_ = {};
};

// Collects the encoder's output in a string that grows as needed.
class StringDestination : public jpeg_destination_mgr {
 public:
  StringDestination() : jpeg_destination_mgr() {
    init_destination = [](j_compress_ptr jpeg) { Of(jpeg).Grow(); };
    // libjpeg calls this when the buffer is full, so the whole of bytes_ counts as used when Grow
    // runs.
    empty_output_buffer = [](j_compress_ptr jpeg) -> boolean {
      Of(jpeg).Grow();
      return TRUE;
    };
    term_destination = [](j_compress_ptr /*jpeg*/) {};
  }

  std::string Take() {
    // Cuts off the tail the encoder did not fill, so this must follow jpeg_finish_compress.
    bytes_.resize(bytes_.size() - free_in_buffer);
    return std::move(bytes_);
  }

 private:
  static StringDestination& Of(j_compress_ptr jpeg) {
    return *static_cast<StringDestination*>(jpeg->dest);
  }

  void Grow() {
    const size_t used = bytes_.size();
    // The string grows to 4096 bytes, then 8192, then 16384, doubling from there on.
    free_in_buffer = std::max<size_t>(used, 4096);
    bytes_.resize(used + free_in_buffer);
    // Resizing may move the string's storage, so the write position is worked out afresh.
    next_output_byte = reinterpret_cast<JOCTET*>(bytes_.data() + used);
  }

  std::string bytes_;
};

void LimitScans(j_common_ptr codec) {
  // libjpeg calls this as it works through the input. The error exit ends in OnError, so scan 501
  // abandons the decode.
  if (reinterpret_cast<j_decompress_ptr>(codec)->input_scan_number > kMaxScans) {
    ERREXIT1(codec, JERR_BAD_SCAN_SCRIPT, kMaxScans);
  }
}

// Rounds a * b / 255 to the nearest whole number, for factors from 0 to 255: 200 and 128 give 100,
// and 255 leaves the other factor unchanged.
uint8_t Multiply(int a, int b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// JPEG files hold the four inks inverted: 255 is no ink.
Rgba FromInks(Rgba inks) {
  return {Multiply(inks.r, inks.a), Multiply(inks.g, inks.a), Multiply(inks.b, inks.a), 255};
}

Rgba OnWhite(Rgba pixel) {
  const auto blend = [pixel](uint8_t channel) {
    // Scales the distance from white by alpha: a channel of 20 at alpha 128 becomes 255 - 118 =
    // 137, and alpha 0 gives 255.
    return static_cast<uint8_t>(255 - Multiply(255 - channel, pixel.a));
  };
  return {blend(pixel.r), blend(pixel.g), blend(pixel.b), 255};
}

}  // namespace

Result<Image> DecodeJpeg(std::string_view bytes) {
  JpegSession<jpeg_decompress_struct> session;
  RETURN_IF_ERROR(session.Try([&](j_decompress_ptr jpeg) {
    jpeg_create_decompress(jpeg);
    jpeg_mem_src(jpeg, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(jpeg, TRUE);
  }));
  const jpeg_decompress_struct& header = session.codec();
  RETURN_IF_ERROR(CheckSize(header.image_width, header.image_height));

  Image image(static_cast<int>(header.image_width), static_cast<int>(header.image_height));
  // libjpeg does not convert CMYK to RGB. Such rows arrive as four ink bytes, fill the Rgba pixels
  // as they are, and are converted in place afterwards.
  const bool has_inks = header.out_color_space == JCS_CMYK;
  jpeg_progress_mgr progress = {.progress_monitor = LimitScans};
  RETURN_IF_ERROR(session.Try([&](j_decompress_ptr jpeg) {
    jpeg->progress = &progress;
    if (!has_inks) jpeg->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(jpeg);
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<JSAMPROW>(image.Row(y).data());
      jpeg_read_scanlines(jpeg, &row, 1);
    }
  }));
  if (has_inks) std::ranges::transform(image.pixels(), image.pixels().begin(), FromInks);
  return image;
}

Result<std::string> EncodeJpeg(const Image& image, int quality) {
  RETURN_IF_ERROR(CheckSize(image.width(), image.height()));
  StringDestination destination;
  std::vector<Rgba> blended(image.width());
  JpegSession<jpeg_compress_struct> session;
  RETURN_IF_ERROR(session.Try([&](j_compress_ptr jpeg) {
    jpeg_create_compress(jpeg);
    jpeg->dest = &destination;
    jpeg->image_width = image.width();
    jpeg->image_height = image.height();
    jpeg->input_components = sizeof(Rgba);
    jpeg->in_color_space = JCS_EXT_RGBX;
    // The defaults depend on in_color_space, so that is set before; they also reset the quality,
    // so that is set after.
    jpeg_set_defaults(jpeg);
    jpeg_set_quality(jpeg, quality, /*force_baseline=*/TRUE);
    jpeg_start_compress(jpeg, TRUE);
    for (int y = 0; y < image.height(); ++y) {
      std::ranges::transform(image.Row(y), blended.begin(), OnWhite);
      auto* row = reinterpret_cast<JSAMPROW>(blended.data());
      jpeg_write_scanlines(jpeg, &row, 1);
    }
    jpeg_finish_compress(jpeg);
  }));
  return destination.Take();
}

}  // namespace ovra::image
