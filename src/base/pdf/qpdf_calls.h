// The calls into qpdf, behind a plain C++17 interface: qpdf's headers do not compile as C++20 or
// later under clang 19, so qpdf_calls.cc alone is built as C++17 and nothing else sees qpdf.
// Every function catches qpdf's exceptions and keeps its warnings off standard error. Threads may
// call at once: each call has its own documents.
//
// Only pdf.cc includes this; use pdf.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovra::pdf::qpdf_calls {

// What one call did: `ok` false with qpdf's message in `error`.
struct Outcome {
  bool ok = false;
  std::string error;
  std::string bytes;  // The written document, where the call writes one.
  int pages = 0;
};

Outcome CountPages(std::string_view document);

// The pages of `rest` appended, in order, to `first`, whose catalogue (and so its form) stays.
Outcome Merge(std::string_view first, const std::vector<std::string_view>& rest);

}  // namespace ovra::pdf::qpdf_calls
