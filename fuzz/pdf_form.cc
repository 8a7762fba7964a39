// A blank PDF form from the store of static files, as the planner fills it: text fields filled
// and checkboxes ticked by name, then the pages of a picture appended. The input is the PDF.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/pdf/pdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view form(reinterpret_cast<const char*>(data), size);
  const auto filled = ovra::pdf::FillTextFields(
      form, {{"År", "2026"}, {"navn", "Åse Ærø"}, {"Kommune", "Nord-Aurdal"}, {"x", "\xff"}});
  if (!filled) return 0;
  // What was written must read again.
  if (!ovra::pdf::PageCount(filled->document)) std::abort();
  const auto ticked =
      ovra::pdf::TickCheckboxes(filled->document, {"hogstformFlatehogst", "navn", "Ja"});
  if (!ticked || !ovra::pdf::PageCount(ticked->document)) std::abort();
  const std::array<std::string_view, 1> rest = {form};
  if (const auto merged = ovra::pdf::Merge(ticked->document, rest)) {
    if (!ovra::pdf::PageCount(*merged)) std::abort();
  }
  return 0;
}
