#include "base/http/media_types.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text/strings.h"

namespace ovra::http {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Sorted by extension, in lower case, for the binary search below.
constexpr auto kTypes = std::to_array<Entry>({
    {".7z", "application/x-7z-compressed"},
    {".avif", "image/avif"},
    {".bmp", "image/bmp"},
    {".css", "text/css; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".geojson", "application/geo+json"},
    {".gif", "image/gif"},
    {".gpx", "application/gpx+xml"},
    {".gz", "application/gzip"},
    {".heic", "image/heic"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/vnd.microsoft.icon"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".kml", "application/vnd.google-earth.kml+xml"},
    {".kmz", "application/vnd.google-earth.kmz"},
    {".md", "text/markdown; charset=utf-8"},
    {".mov", "video/quicktime"},
    {".mp3", "audio/mpeg"},
    {".mp4", "video/mp4"},
    {".odp", "application/vnd.oasis.opendocument.presentation"},
    {".ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {".odt", "application/vnd.oasis.opendocument.text"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".rtf", "application/rtf"},
    {".sqlite", "application/vnd.sqlite3"},
    {".svg", "image/svg+xml"},
    {".tar", "application/x-tar"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".txt", "text/plain; charset=utf-8"},
    {".wav", "audio/wav"},
    {".webp", "image/webp"},
    {".xls", "application/vnd.ms-excel"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".xml", "text/xml; charset=utf-8"},
    {".zip", "application/zip"},
});
static_assert(std::ranges::is_sorted(kTypes, {}, &Entry::first));

}  // namespace

std::string_view MediaTypeForExtension(std::string_view extension) {
  constexpr size_t kLongest = 16;
  if (extension.empty() || extension.size() > kLongest) return {};
  std::array<char, kLongest> lower{};
  std::ranges::transform(extension, lower.begin(), text::AsciiLower);
  const std::string_view key(lower.data(), extension.size());
  const auto* found = std::ranges::lower_bound(kTypes, key, {}, &Entry::first);
  if (found == kTypes.end() || found->first != key) return {};
  return found->second;
}

std::string_view FileExtension(std::string_view filename) {
  const size_t slash = filename.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  const size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : base.substr(dot);
}

std::string_view MediaTypeForFilename(std::string_view filename) {
  return MediaTypeForExtension(FileExtension(filename));
}

}  // namespace ovra::http
