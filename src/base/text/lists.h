// Lists: membership, natural order, duplicates and batches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::text {

// True when an element of the list (any range of texts) equals the text.
template <typename List = std::initializer_list<std::string_view>>
bool ContainsString(const List& list, std::string_view text) {
  return std::find(std::begin(list), std::end(list), text) != std::end(list);
}
// The same, without regard to case when `ignore_case` is set.
bool ContainsString(std::span<const std::string> list, std::string_view text, bool ignore_case);

// True when both lists hold the same texts, each as often, in any order.
bool StringSlicesContainsSameElements(std::span<const std::string> a,
                                      std::span<const std::string> b);

// The list without repeats, each text where it first occurs.
std::vector<std::string> Unique(std::span<const std::string> list);

// Orders by the text before the first digit, then by the number that starts there, so that
// "Seksjon 2" comes before "Seksjon 10". Whatever follows the number is ignored.
bool NaturalLess(std::string_view a, std::string_view b);
// Sorts by NaturalLess; texts that compare equal keep their order.
void NaturalSort(std::vector<std::string>& list);

// The list in consecutive pieces of `size` elements (at least 1); the last holds the remainder.
template <typename T>
std::vector<std::vector<T>> Batch(const std::vector<T>& list, size_t size) {
  std::vector<std::vector<T>> batches;
  for (std::span<const T> rest = list; !rest.empty();) {
    const auto batch = rest.first(std::clamp<size_t>(size, 1, rest.size()));
    batches.emplace_back(batch.begin(), batch.end());
    rest = rest.subspan(batch.size());
  }
  return batches;
}

}  // namespace ovra::text
