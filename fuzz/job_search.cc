// The job search's query language: every text is a query, matched against a text of its own.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "zedavudav/search/query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The query, a line break, and the text to match it against.
  const ovra::text::CutResult input =
      ovra::text::Cut(std::string_view(reinterpret_cast<const char*>(data), size), "\n");
  const ovra::jobsearch::Query query(input.before);
  std::ignore = query.matchesVozuVaroraJobSearchQuery(input.after);
  std::ignore = query.matchesVozuVaroraJobSearchQuery(ovra::text::ToLower(input.before));
  return 0;
}
