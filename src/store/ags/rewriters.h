// The hooks by which the application changes a layer's answers before they are sent.
//
// Each is first asked whether a request concerns it. It answers none, or a key of its own choice
// that it is then handed with the document. Calls come from several threads at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/http/message.h"
#include "model/agsfeature/query_result.h"
#include "store/ags/slim_info.h"

namespace ovra::ags {

// Only queries of point layers pass through this.
class FeatureServerResponseRewriter {
 public:
  virtual ~FeatureServerResponseRewriter() = default;

  virtual std::optional<std::string> ShouldRewriteQueryResponse(
      const http::Request& request) const = 0;
  virtual void RewriteResponseForRequest(model::PointQueryResult& result,
                                         std::string_view key) const = 0;
};

// Only the short layer document passes through this.
class InfoRewriter {
 public:
  virtual ~InfoRewriter() = default;

  virtual std::optional<std::string> ShouldRewriteInfoResponse(
      const http::Request& request) const = 0;
  virtual void RewriteInfoForRequest(SlimInfo& info, std::string_view key) const = 0;
};

}  // namespace ovra::ags
