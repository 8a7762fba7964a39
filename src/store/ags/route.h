// Which collection, layer and operation a request to the local feature server names. The server
// reads its requests with this, and so must every hook that decides by a request's path, so that a
// hook can never take a request for another route than the one that the server answers.
//
//   "/Stand/FeatureServer/0/query?f=json" is "Stand", "Stand/FeatureServer/0" and "query".
//
// The path is unescaped, and any number of "/" may stand before and after it: "//Stand/query" is
// the query of "Stand", as the server answers it.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/http/message.h"

namespace ovra::ags {

inline constexpr std::string_view kQueryOperation = "query";
inline constexpr std::string_view kAddFeatures = "addFeatures";
inline constexpr std::string_view kApplyEdits = "applyEdits";
inline constexpr std::string_view kDeleteFeatures = "deleteFeatures";
inline constexpr std::string_view kEditOperations[] = {kAddFeatures, kApplyEdits, kDeleteFeatures};

struct Route {
  std::string collection;
  std::string layer_path;  // The path up to the operation.
  std::string operation;   // Empty for none.

  // Fails for a request without a path.
  static Result<Route> Of(const http::Request& request);

  bool IsQuery() const { return operation == kQueryOperation; }
};

}  // namespace ovra::ags
