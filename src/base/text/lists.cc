#include "base/text/lists.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <utility>

#include "base/text/unicode.h"

namespace ovra::text {
namespace {

std::pair<std::string_view, int64_t> NaturalKey(std::string_view text) {
  const size_t digits = text.find_first_of("0123456789");
  if (digits == std::string_view::npos) return {text, 0};
  // std::from_chars leaves this in place when the number is too large.
  int64_t number = std::numeric_limits<int64_t>::max();
  std::from_chars(text.data() + digits, text.data() + text.size(), number);
  return {text.substr(0, digits), number};
}

std::vector<std::string_view> Sorted(std::span<const std::string> list) {
  std::vector<std::string_view> sorted(list.begin(), list.end());
  std::ranges::sort(sorted);
  return sorted;
}

}  // namespace

bool ContainsString(std::span<const std::string> list, std::string_view text, bool ignore_case) {
  if (!ignore_case) return ContainsString(list, text);
  return std::ranges::any_of(list, [text](std::string_view item) { return EqualFold(item, text); });
}

bool StringSlicesContainsSameElements(std::span<const std::string> a,
                                      std::span<const std::string> b) {
  return a.size() == b.size() && Sorted(a) == Sorted(b);
}

std::vector<std::string> Unique(std::span<const std::string> list) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> unique;
  for (const std::string& item : list) {
    if (seen.insert(item).second) unique.push_back(item);
  }
  return unique;
}

bool NaturalLess(std::string_view a, std::string_view b) { return NaturalKey(a) < NaturalKey(b); }

void NaturalSort(std::vector<std::string>& list) { std::ranges::stable_sort(list, NaturalLess); }

}  // namespace ovra::text
