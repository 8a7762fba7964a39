// The calls into qpdf, behind a plain C++17 interface: qpdf's headers do not compile as C++20 or
// later under clang 19, so qpdf_calls.cc alone is built as C++17 and nothing else sees qpdf.
// Every function catches qpdf's exceptions and keeps its warnings off standard error. Threads may
// call at once: each call has its own documents.
//
// Only pdf.cc includes this; use pdf.h.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovra::pdf::qpdf_calls {

// Where a call failed.
enum class Stage { kRead, kForm, kFields, kWrite, kImage, kPage };

// What one call did: `ok` false with qpdf's message in `error`.
struct Outcome {
  bool ok = false;
  Stage stage = Stage::kRead;
  std::string error;
  std::string bytes;  // The written document, where the call writes one.
  int pages = 0;
  bool has_form = false;
  // The fields a fill or tick changed, in the order of the form, with the state ticked.
  std::vector<std::pair<std::string, std::string>> changed;
};

// A picture to embed: 8-bit samples, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  int components = 3;   // 1 grey, 3 RGB, 4 CMYK.
  std::string samples;  // Raw, or the JPEG itself when `jpeg`.
  std::string alpha;    // One byte a pixel, or empty for an opaque picture.
  bool jpeg = false;
};

Outcome CountPages(std::string_view document);

// The pages of `rest` appended, in order, to `first`, whose catalogue (and so its form) stays.
Outcome Merge(std::string_view first, const std::vector<std::string_view>& rest);

// Every document is read with an empty password and written without encryption.

// Sets "V" of the top-level text fields whose decoded names are keys of `values` (UTF-8), as
// UTF-16BE text strings with a byte-order mark, drops their stored appearances and asks viewers
// to draw the fields anew. Written even when nothing matched.
Outcome FillTextFields(std::string_view document, const std::map<std::string, std::string>& values);

// Ticks the top-level checkboxes named in `names`: "V" and "AS" set to the box's on-state.
// Written only when one was ticked.
Outcome TickCheckboxes(std::string_view document, const std::set<std::string>& names);

// Draws `picture` over the content of page `page` (from 1), `width` by `height` points, its lower
// left corner at `x`, `y` from the crop box's lower left.
Outcome Stamp(std::string_view document, const Picture& picture, int page, double x, double y,
              double width, double height);

// One A4 page for each JPEG, the picture fitted to `fill` of the page and centred.
Outcome JpegPages(const std::vector<Picture>& pictures, double fill);

}  // namespace ovra::pdf::qpdf_calls
