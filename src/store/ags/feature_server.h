// Serves the local collection databases to the host's map view, each in the manner of a layer of an
// ArcGIS feature service. Edits are ordinary local changes, and are synced like any other.
//
//   /COLLECTION?f=json                 the short layer document; with full=true, the whole one
//   /COLLECTION/query                  features (layer_query.h)
//   POST /COLLECTION/addFeatures       edits (edits.h)
//   POST /COLLECTION/applyEdits
//   POST /COLLECTION/deleteFeatures
//
// Further segments may follow the collection's name, as in /COLLECTION/FeatureServer/0/query. A
// failure is answered with status 418 and its text, and a request that fits no route with 500.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/http/async_server.h"
#include "base/http/message.h"
#include "base/task/guarded.h"
#include "model/stored/feature_database.h"
#include "store/ags/edits.h"
#include "store/ags/include_fields.h"
#include "store/ags/rewriters.h"
#include "store/ags/route.h"

namespace ovra::ags {

// Threads may share it. It listens on loopback only, and stops when it is destroyed.
class FeatureServer final : public IncludeFieldRegistry {
 public:
  // Edits are attributed to `client_id`. Port 0 stands for any free port.
  FeatureServer(std::shared_ptr<const model::DbProvider> provider, std::string client_id, int port);

  // Each does nothing when there is nothing to do. A stopped server can be started again.
  Status Start();
  void Stop();
  bool IsRunning() const { return server_.StartedIsh(); }

  // The port that is being listened on, else the one asked for.
  int Port() const;

  // Null for none. A request under way keeps the rewriters that it began with.
  void SetInfoRewriter(std::shared_ptr<const InfoRewriter> rewriter);
  // The first rewriter that a query's answer is offered to: the application core's.
  void SetResponseRewriter(std::shared_ptr<const FeatureServerResponseRewriter> rewriter);
  std::shared_ptr<const FeatureServerResponseRewriter> ResponseRewriter() const;
  // The rewriters that are asked after the first, each under a name of its owner's choice, in the
  // order in which their names first came. A rewriter replaces the one of the same name; null
  // removes it.
  void SetFurtherResponseRewriter(std::string_view name,
                                  std::shared_ptr<const FeatureServerResponseRewriter> rewriter);

  // Empty for none. A request under way keeps the hook that it began with.
  void SetEditHook(EditHook hook);

  // Answers one request, whether or not the server is running.
  http::Response ServeHTTP(const http::Request& request) const;

 private:
  // The body of the answer; none when the request fits no route.
  Result<std::optional<std::string>> HandleRequest(const http::Request& request) const;
  Result<std::string> Query(const http::Request& request, const Route& route) const;
  Result<std::string> LayerInfo(const http::Request& request, const Route& route) const;

  const std::shared_ptr<const model::DbProvider> provider_;
  const std::string client_id_;
  task::Guarded<std::shared_ptr<const InfoRewriter>> info_rewriter_;
  task::Guarded<std::shared_ptr<const FeatureServerResponseRewriter>> response_rewriter_;
  task::Guarded<
      std::vector<std::pair<std::string, std::shared_ptr<const FeatureServerResponseRewriter>>>>
      further_rewriters_;
  task::Guarded<std::shared_ptr<const EditHook>> edit_hook_;
  http::AsyncServer server_;  // Last, so that its requests end before the rest is destroyed.
};

inline std::shared_ptr<FeatureServer> NewFeatureServer(
    std::shared_ptr<const model::DbProvider> provider, std::string client_id, int port) {
  return std::make_shared<FeatureServer>(std::move(provider), std::move(client_id), port);
}

}  // namespace ovra::ags
