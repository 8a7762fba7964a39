// The look-up that this module's files share. Private to this module.
#pragma once

#include <functional>
#include <string_view>

namespace ovra::orgconfig {

// The first entry of a repeated field whose `getter` answers exactly `value`, or null.
template <class List, class Getter>
const typename List::value_type* FirstWith(const List& list, Getter getter,
                                           std::string_view value) {
  for (const auto& entry : list) {
    if (std::invoke(getter, entry) == value) return &entry;
  }
  return nullptr;
}

}  // namespace ovra::orgconfig
