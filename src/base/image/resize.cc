/*
 * Scales pictures with zimg, which works on separate channel planes rather than on interleaved
 * pixels. Resize checks both sizes, splits the source into Planes, has Resample run a filter graph
 * from one set of planes to the other, and joins the result into an Image. An opaque source goes
 * through with three planes, and alpha is added back as 255. ResizeToWidth works out the height
 * and leaves the rest to Resize.
 */
#include <zimg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/image/image.h"

namespace ovra::image {
namespace {

constexpr double kLanczosLobes = 3;
// The order sets the plane numbers: red, green and blue, then alpha as plane 3, which is left out
// for opaque pictures.
constexpr uint8_t Rgba::* kChannels[] = {&Rgba::r, &Rgba::g, &Rgba::b, &Rgba::a};

// zimg wants every row and its scratch space aligned for the widest vector instructions.
struct alignas(64) Block {
  uint8_t bytes[64];
};

// Rounds up to whole blocks: 64 bytes take one block, 65 take two.
size_t BlocksFor(size_t bytes) { return (bytes + sizeof(Block) - 1) / sizeof(Block); }

// A picture with one plane for each channel, as zimg takes it.
class Planes {
 public:
  Planes(int width, int height, bool with_alpha)
      : width_(width),
        height_(height),
        count_(with_alpha ? 4 : 3),
        blocks_per_row_(BlocksFor(width)),
        blocks_(blocks_per_row_ * height * count_) {}

  void Fill(const Image& image) {
    for (int y = 0; y < height_; ++y) {
      for (int plane = 0; plane < count_; ++plane) {
        std::ranges::transform(image.Row(y), Row(plane, y), kChannels[plane]);
      }
    }
  }

  Image ToImage() {
    // Without an alpha plane nothing overwrites this 255, so the picture comes out opaque.
    Image image(width_, height_, {.a = 255});
    for (int y = 0; y < height_; ++y) {
      for (int plane = 0; plane < count_; ++plane) {
        const uint8_t* sample = Row(plane, y);
        for (Rgba& pixel : image.Row(y)) pixel.*kChannels[plane] = *sample++;
      }
    }
    return image;
  }

  zimg_image_format Format() const {
    zimg_image_format format;
    zimg_image_format_default(&format, ZIMG_API_VERSION);
    format.width = width_;
    format.height = height_;
    format.pixel_type = ZIMG_PIXEL_BYTE;
    format.pixel_range = ZIMG_RANGE_FULL;
    format.color_family = ZIMG_COLOR_RGB;
    format.matrix_coefficients = ZIMG_MATRIX_RGB;
    // Straight alpha makes zimg weight the colours by alpha while filtering and undo that
    // afterwards, which keeps hidden colours from bleeding into an edge.
    format.alpha = count_ == 4 ? ZIMG_ALPHA_STRAIGHT : ZIMG_ALPHA_NONE;
    return format;
  }

  template <class Buffer>
  Buffer Describe() {
    Buffer buffer = {.version = ZIMG_API_VERSION};
    for (int plane = 0; plane < count_; ++plane) {
      buffer.plane[plane].data = Row(plane, 0);
      buffer.plane[plane].stride = static_cast<ptrdiff_t>(blocks_per_row_ * sizeof(Block));
      // Tells zimg that the whole plane is in memory, not a ring of a few lines.
      buffer.plane[plane].mask = ZIMG_BUFFER_MAX;
    }
    return buffer;
  }

 private:
  uint8_t* Row(int plane, int y) {
    // The planes follow one another. In a 65 x 10 picture a row takes 2 blocks, so row 2 of plane
    // 1 starts at block 2 * (10 + 2) = 24.
    return reinterpret_cast<uint8_t*>(blocks_.data() + blocks_per_row_ * (plane * height_ + y));
  }

  const int width_;
  const int height_;
  const int count_;
  const size_t blocks_per_row_;
  std::vector<Block> blocks_;
};

Error LastError() {
  char message[256] = {};
  zimg_get_last_error(message, sizeof message);
  zimg_clear_last_error();
  return Errorf("image: unable to scale: %s", std::string_view(message));
}

Status Resample(Planes& from, Planes& to) {
  zimg_graph_builder_params params;
  zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
  params.resample_filter = ZIMG_RESIZE_LANCZOS;
  params.filter_param_a = kLanczosLobes;

  const zimg_image_format from_format = from.Format();
  const zimg_image_format to_format = to.Format();
  const std::unique_ptr<zimg_filter_graph, void (*)(zimg_filter_graph*)> graph(
      zimg_filter_graph_build(&from_format, &to_format, &params), zimg_filter_graph_free);
  size_t scratch_size = 0;
  // A graph that could not be built is null and is caught before its scratch size is asked for.
  if (!graph || zimg_filter_graph_get_tmp_size(graph.get(), &scratch_size) != ZIMG_ERROR_SUCCESS) {
    return LastError();
  }

  // Made of Blocks rather than bytes to get the 64-byte alignment.
  std::vector<Block> scratch(BlocksFor(scratch_size));
  const auto input = from.Describe<zimg_image_buffer_const>();
  const auto output = to.Describe<zimg_image_buffer>();
  if (zimg_filter_graph_process(graph.get(), &input, &output, scratch.data(), nullptr, nullptr,
                                nullptr, nullptr) != ZIMG_ERROR_SUCCESS) {
    return LastError();
  }
  return {};
}

}  // namespace

Result<Image> Resize(const Image& source, int width, int height) {
  RETURN_IF_ERROR(CheckSize(source.width(), source.height()));
  RETURN_IF_ERROR(CheckSize(width, height));
  // Comes after the checks, so an empty picture is an error even at its own size.
  if (width == source.width() && height == source.height()) return source;

  const bool with_alpha = !source.IsOpaque();
  Planes from(source.width(), source.height(), with_alpha);
  Planes to(width, height, with_alpha);
  from.Fill(source);
  RETURN_IF_ERROR(Resample(from, to));
  return to.ToImage();
}

Result<Image> ResizeToWidth(const Image& source, int width) {
  // Besides the limits, this rules out a width of 0, by which the next line divides.
  RETURN_IF_ERROR(CheckSize(source.width(), source.height()));
  // In double the product cannot overflow as it could in int: INT_MAX * 400 stays a large height,
  // which CheckSize then refuses.
  const double exact_height = static_cast<double>(width) * source.height() / source.width();
  const int64_t height = std::max<int64_t>(std::llround(exact_height), 1);
  // Must come before the cast to int below, which could turn too large a height into one that
  // passes.
  RETURN_IF_ERROR(CheckSize(width, height));
  return Resize(source, width, static_cast<int>(height));
}

}  // namespace ovra::image
