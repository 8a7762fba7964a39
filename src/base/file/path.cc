/*
 * Works on the text alone, so ".." is resolved without regard to symbolic links. CleanPath splits
 * a path and rebuilds it, and JoinPath and DirName use it to normalize their results. SafeFileName
 * replaces single characters, then asks IsPlainFileName whether the whole name will do.
 */
#include "base/file/path.h"

#include <vector>

#include "base/text/strings.h"

namespace ovra::file {

std::string CleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> kept;
  for (std::string_view element : text::SplitViews(path, "/")) {
    if (element.empty() || element == ".") continue;
    // ".." cancels a named element before it, but not another "..": "a/../../b" becomes "../b". At
    // the root it is dropped, so "/../b" becomes "/b".
    if (element == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (element != ".." || !rooted) {
      kept.push_back(element);
    }
  }
  if (!rooted && kept.empty()) return ".";
  return text::Concat({rooted ? "/" : "", text::Join(kept, "/")});
}

std::string JoinPath(std::initializer_list<std::string_view> elements) {
  std::vector<std::string_view> present(elements);
  // An empty first element would otherwise put a "/" in front and make a relative path rooted.
  std::erase(present, std::string_view());
  return present.empty() ? "" : CleanPath(text::Join(present, "/"));
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  path = text::TrimRight(path, "/");
  if (path.empty()) return "/";
  const text::CutResult cut = text::CutLast(path, "/");
  return std::string(cut.found ? cut.after : path);
}

std::string DirName(std::string_view path) {
  // Keeping the slash makes the folder of "/b" come out as "/".
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? "." : CleanPath(path.substr(0, slash + 1));
}

std::string Extension(std::string_view path) {
  // Stopping at a slash too keeps a folder's dot from counting: "/a.d/b" has no extension.
  const size_t at = path.find_last_of("./");
  return at != std::string_view::npos && path[at] == '.' ? std::string(path.substr(at)) : "";
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && !name.contains('/') &&
         !name.contains('\\') && !name.contains('\0');
}

std::string SafeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    // Without the cast, the bytes of letters such as "ø" would be negative where char is signed,
    // and be replaced as control characters.
    if (c == '/' || c == '\\' || c == '\x7F' || static_cast<unsigned char>(c) < ' ') c = '_';
  }
  return IsPlainFileName(safe) ? safe : "_";
}

}  // namespace ovra::file
