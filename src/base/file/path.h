// Paths as texts with "/" between their elements. Nothing here touches the disk.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace ovra::file {

// The shortest equivalent path: no repeated or trailing "/", no ".", and ".." resolved where it
// can be. The empty path gives ".".
std::string CleanPath(std::string_view path);

// The elements that are not empty, joined and cleaned; the empty text when there are none. An
// element from outside can climb out with "..": check it with IsPlainFileName first.
std::string JoinPath(std::initializer_list<std::string_view> elements);
template <typename... Rest>
std::string JoinPath(std::string_view first, const Rest&... rest) {
  return JoinPath({first, std::string_view(rest)...});
}

// The last element: "b.txt" of "/a/b.txt", "a" of "/a/", "." of the empty path.
std::string BaseName(std::string_view path);
// All but the last element, cleaned: "/a" of "/a/b.txt", "." of "b.txt".
std::string DirName(std::string_view path);
// The last element from its last "." on: ".gz" of "a.tar.gz"; empty when it has none.
std::string Extension(std::string_view path);

// True when the name can only mean an entry directly inside a folder: not empty, "." or "..",
// and without "/", "\" or a NUL byte.
bool IsPlainFileName(std::string_view name);
// A plain file name made from any text: "/", "\" and control characters become "_", as does a
// whole name that is empty, "." or "..".
std::string SafeFileName(std::string_view name);

}  // namespace ovra::file
