// A list that a document may also lack: the host tells null from [], and an override that gives []
// empties a list which one that gives nothing leaves alone.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace ovra::appdoc {

template <class T>
using List = std::optional<std::vector<T>>;

// The elements, of which an absent list has none: `for (Tab& tab : Each(list.Tabs))`.
template <class T>
std::span<T> Each(List<T>& list) {
  return list ? std::span<T>(*list) : std::span<T>();
}
template <class T>
std::span<const T> Each(const List<T>& list) {
  return list ? std::span<const T>(*list) : std::span<const T>();
}

// The list, which is made present if need be: `Present(destination.Flags).push_back(flag)`.
template <class T>
std::vector<T>& Present(List<T>& list) {
  return list ? *list : list.emplace();
}

}  // namespace ovra::appdoc
