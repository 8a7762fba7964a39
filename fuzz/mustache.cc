// Mustache templates, rendered over lists and maps: a template, and after a NUL byte the JSON of
// its context. Without one the context has lists of a few entries, nested.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/mustache/mustache.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace {

const ovra::Value& DefaultContext() {
  static const auto* const context = new ovra::Value(
      ovra::ParseJson(R"({"name":"Gran & <furu>","area":12.5,"none":null,"no":false,)"
                      R"("rows":[{"a":1,"rows":[1,2]},{"a":"x","b":{"c":[true,false,""]}},3],)"
                      R"("list":[1,2,3,4],"empty":[]})")
          .value());
  return *context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovra;
  const text::CutResult input = text::Cut(
      std::string_view(reinterpret_cast<const char*>(data), size), std::string_view("\0", 1));
  const auto parsed = mustache::Template::Parse(input.before);
  if (!parsed) return 0;
  Value context = DefaultContext();
  if (input.found) {
    auto given = ParseJson(input.after);
    if (!given) return 0;
    context = *std::move(given);
  }
  // One render of each input, in either mode: a template at the bound on the work takes seconds.
  std::ignore =
      parsed->Render(context, size % 2 == 0 ? mustache::Mode::kEscapeHtml : mustache::Mode::kRaw);
  return 0;
}
