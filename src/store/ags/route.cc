/*
 * Splits a request's path into collection, layer path and operation: the query string is cut off,
 * the rest unescaped and trimmed of slashes, and the last segment compared with the known
 * operations.
 */
#include "store/ags/route.h"

#include <algorithm>

#include "base/http/url.h"
#include "base/text/strings.h"

namespace ovra::ags {
namespace {

bool IsOperation(std::string_view segment) {
  return segment == kQueryOperation ||
         std::ranges::find(kEditOperations, segment) != std::end(kEditOperations);
}

}  // namespace

Result<Route> Route::Of(const http::Request& request) {
  // Not by SplitUrl(), which would take the "Stand" of "//Stand" for a host.
  const std::string whole =
      http::Url{.path = std::string(text::Cut(request.url, "?").before)}.DecodedPath();
  const std::string_view path = text::Trim(whole, "/");
  if (path.empty()) return Errorf("invalid url %s", whole);

  const auto [layer, last, has_several] = text::CutLast(path, "/");
  // An operation needs something before it: "/query" alone is a collection named "query" without
  // an operation.
  const bool has_operation = has_several && IsOperation(last);
  return Route{.collection = std::string(text::Cut(path, "/").before),
               .layer_path = std::string(has_operation ? layer : path),
               .operation = std::string(has_operation ? last : "")};
}

}  // namespace ovra::ags
