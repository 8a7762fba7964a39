/*
 * Tells PNG from JPEG by the leading bytes and hands the whole input to the matching decoder,
 * which does all further checking.
 */
#include "base/image/codec.h"

namespace ovra::image {

Format DetectFormat(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG")) return Format::kPng;
  if (bytes.starts_with("\xFF\xD8")) return Format::kJpeg;
  return Format::kUnknown;
}

Result<Image> Decode(std::string_view bytes) {
  const Format format = DetectFormat(bytes);
  if (format == Format::kUnknown) return Errorf("image: unknown format");
  return format == Format::kPng ? DecodePng(bytes) : DecodeJpeg(bytes);
}

}  // namespace ovra::image
