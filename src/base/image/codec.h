// PNG and JPEG. The decoders take any bytes: damaged, truncated and oversized pictures are errors.
// Pixels are read as stored; gamma, colour profiles and EXIF orientation are not applied.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/image/image.h"

namespace ovra::image {

enum class Format { kUnknown, kPng, kJpeg };

// By the first bytes alone.
Format DetectFormat(std::string_view bytes);

// Either format; anything else fails with "image: unknown format".
Result<Image> Decode(std::string_view bytes);
Result<Image> DecodePng(std::string_view bytes);
Result<Image> DecodeJpeg(std::string_view bytes);

// Lossless, 8 bits a channel, with alpha.
Result<std::string> EncodePng(const Image& image);
// `quality` is from 1 to 100. JPEG has no alpha, so the picture is laid on white.
Result<std::string> EncodeJpeg(const Image& image, int quality = 75);

}  // namespace ovra::image
