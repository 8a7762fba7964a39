/*
 * Answers requests for local collections in the manner of a feature service. ServeHTTP calls
 * HandleRequest, which reads the route and picks a query, an edit handler or the layer document,
 * and then turns the outcome into a response: a text is a success, an error gives 418, and an
 * empty optional gives 500. The rewriters and the edit hook lie in guarded slots; setters swap the
 * pointers and a request copies out those it needs, so a swap does not disturb work under way.
 */
#include "store/ags/feature_server.h"

#include <algorithm>
#include <utility>

#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "store/ags/documents.h"
#include "store/ags/edits.h"
#include "store/ags/layer_query.h"
#include "store/ags/route.h"
#include "store/ags/served_layer.h"

namespace ovra::ags {
namespace {

// The failure's text is the body that goes with this status, while kNoRouteStatus is sent with an
// empty one.
constexpr int kFailureStatus = 418;
constexpr int kNoRouteStatus = 500;

struct EditOperation {
  std::string_view name;
  Result<std::string> (*handle)(const EditRequest&);
};
constexpr EditOperation kEditHandlers[] = {
    {kAddFeatures, HandleAddFeatures},
    {kApplyEdits, HandleApplyEdits},
    {kDeleteFeatures, HandleDeleteFeatures},
};

const EditOperation* EditOperationNamed(std::string_view name) {
  const auto* found = std::ranges::find(kEditHandlers, name, &EditOperation::name);
  return found == std::end(kEditHandlers) ? nullptr : found;
}

Result<ServedLayer> LayerNamed(const model::DbProvider& provider, std::string_view name) {
  ASSIGN_OR_RETURN(auto db, provider.DatabaseForCollection(name));
  return LayerOf(std::move(db));
}

}  // namespace

// The handler captures this, which ties the server to the object's address; NewFeatureServer
// builds it in place.
FeatureServer::FeatureServer(std::shared_ptr<const model::DbProvider> provider,
                             std::string client_id, int port)
    : provider_(std::move(provider)),
      client_id_(std::move(client_id)),
      server_([this](http::Request& request) { return ServeHTTP(request); }, {port}) {}

Status FeatureServer::Start() {
  log::Debug("Feature server start");
  if (IsRunning()) {
    log::Debug("Feature server already running");
    return {};
  }
  RETURN_IF_ERROR(server_.Start(), "start feature server");
  return {};
}

void FeatureServer::Stop() {
  log::Debug("Feature server stop");
  server_.Stop();
}

// While nothing is bound, a server made with port 0 gives 0 here, so its real port is known after
// Start.
int FeatureServer::Port() const {
  const std::vector<int> bound = server_.BoundPorts();
  return bound.empty() ? server_.RequestedPorts().front() : bound.front();
}

void FeatureServer::SetInfoRewriter(std::shared_ptr<const InfoRewriter> rewriter) {
  info_rewriter_.Store(std::move(rewriter));
}

void FeatureServer::SetResponseRewriter(
    std::shared_ptr<const FeatureServerResponseRewriter> rewriter) {
  response_rewriter_.Store(std::move(rewriter));
}

void FeatureServer::SetEditHook(EditHook hook) {
  // An empty function is stored as null, so HandleRequest has a single case of no hook to test
  // for.
  edit_hook_.Store(hook ? std::make_shared<const EditHook>(std::move(hook)) : nullptr);
}

std::shared_ptr<const FeatureServerResponseRewriter> FeatureServer::ResponseRewriter() const {
  return response_rewriter_.Load();
}

void FeatureServer::SetFurtherResponseRewriter(
    std::string_view name, std::shared_ptr<const FeatureServerResponseRewriter> rewriter) {
  // The one replaced is destroyed after the lock has been released.
  std::shared_ptr<const FeatureServerResponseRewriter> replaced;
  // Declared below `replaced` because locals are destroyed in reverse order, which lets the lock
  // go first.
  auto further = further_rewriters_.Lock();
  const auto named = std::ranges::find(
      *further, name, [](const auto& entry) -> std::string_view { return entry.first; });
  if (named != further->end()) {
    // The new rewriter takes over the old one's place and thereby its turn. A null is erased under
    // the same lock, so Query does not meet it in the list.
    replaced = std::exchange(named->second, std::move(rewriter));
    if (!named->second) further->erase(named);
  } else if (rewriter) {
    further->emplace_back(std::string(name), std::move(rewriter));
  }
}

http::Response FeatureServer::ServeHTTP(const http::Request& request) const {
  // Set before the outcome is known, so that failures carry the header too.
  http::Response response{.headers = {{"Access-Control-Allow-Origin", "*"}}};
  auto answer = HandleRequest(request);
  // The error has to be tested first, as *answer is there only on success; the optional inside it
  // is looked at next.
  if (!answer) {
    log::Warnf("Feature server req failed: %v - %s", text::HeadString(answer.error().text()),
               http::CallerTextForLog(request.url));
    response.status = kFailureStatus;
    response.body = answer.error().text();
  } else if (!*answer) {
    response.status = kNoRouteStatus;
  } else {
    response.headers.Add("Content-Type", "application/json; charset=utf-8");
    response.body = std::move(**answer);
  }
  return response;
}

Result<std::optional<std::string>> FeatureServer::HandleRequest(
    const http::Request& request) const {
  ASSIGN_OR_RETURN(const Route route, Route::Of(request));
  // A query is served for whatever method, an edit for POST alone. A GET of /Stand/applyEdits
  // falls through to the test below, where f=json gets it the layer document and anything else no
  // route.
  if (route.IsQuery()) return Query(request, route);
  if (const auto* edit = EditOperationNamed(route.operation); edit && request.method == "POST") {
    // EditRequest holds the hook by reference, so this pointer keeps it alive until the handler
    // has returned, even if SetEditHook swaps it meanwhile. kNone is static for the same reason:
    // the reference needs an object that lasts.
    const std::shared_ptr<const EditHook> hook = edit_hook_.Load();
    static const EditHook kNone;
    return edit->handle({.provider = *provider_,
                         .collection_name = route.collection,
                         .client_id = client_id_,
                         .body = request.body,
                         .on_edit = hook ? *hook : kNone});
  }
  if (request.QueryParameters().Get("f") == "json") return LayerInfo(request, route);
  log::Warnf("Unable to handle %s", http::CallerTextForLog(request.url));
  return std::nullopt;
}

Result<std::string> FeatureServer::Query(const http::Request& request, const Route& route) const {
  ASSIGN_OR_RETURN(const ServedLayer layer, LayerNamed(*provider_, route.collection));
  // The first entry is null when no rewriter is set, and AnswerQuery has to accept that. The
  // others are copied under the lock and run after it is released.
  std::vector<std::shared_ptr<const FeatureServerResponseRewriter>> rewriters = {
      ResponseRewriter()};
  further_rewriters_.With([&](const auto& further) {
    for (const auto& [name, rewriter] : further) rewriters.push_back(rewriter);
  });
  return AnswerQuery(request, layer, IncludeFieldsOf(route.collection), rewriters);
}

Result<std::string> FeatureServer::LayerInfo(const http::Request& request,
                                             const Route& route) const {
  log::Debugf("Handling info request for %s", http::CallerTextForLog(route.layer_path));
  ASSIGN_OR_RETURN(const ServedLayer layer, LayerNamed(*provider_, route.collection));
  // The whole document goes out as the collection has it: neither the path as name nor the info
  // rewriter is applied.
  if (request.url.contains("full=true")) {
    ASSIGN_OR_RETURN(const model::LayerInfoPtr info, layer.collection->Info());
    return info->JSONBytes();
  }

  ASSIGN_OR_RETURN(const auto handler, NewFeatureServerInfoQueryHandlerFromCollection(
                                           *layer.collection, IncludeFieldsOf(route.collection)));
  SlimInfo info = handler.Info();
  // The name is the path that was asked for, such as Stand/FeatureServer/0. It is set before the
  // rewriter runs, which may change it further.
  info.Name = route.layer_path;
  const auto rewriter = info_rewriter_.Load();
  if (const auto key = rewriter ? rewriter->ShouldRewriteInfoResponse(request) : std::nullopt) {
    rewriter->RewriteInfoForRequest(info, *key);
  }
  return info.JSONBytes();
}

}  // namespace ovra::ags
