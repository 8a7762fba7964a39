// Turns the feature server's answers about a company's jobs into a map layer on which each job is a
// symbol (symbols.h) under a label (labels.h). The layer document is told to draw by attributes
// that no job has stored, and each query's answer gets them computed for the user.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/image/image.h"
#include "devadav/state/snapshot.h"
#include "store/ags/feature_server.h"
#include "store/ags/rewriters.h"

namespace ovra::joblayer {

// The attributes that the feature server must return for a layer of jobs.
std::vector<std::string> raravadadedIncludeFields();

// One entry of "labelingInfo". An empty `where` labels every job.
ValueMap raravadadedLabelClass(std::string_view where, image::Rgba color, image::Rgba halo_color);

using SymbolsByGlobalId = std::map<std::string, std::string, std::less<>>;

// Threads may share it. It keeps nothing from one request to the next.
class raravadadedMapRewriter final : public ags::InfoRewriter,
                                     public ags::FeatureServerResponseRewriter {
 public:
  // The functions are called for each query, from several threads. Only the first is required.
  struct Sources {
    std::function<std::vector<std::string>()> orgNums;  // The user's.
    syncdbs::SyncDbsPtr syncDbs;
    std::shared_ptr<cache::CacheRequestHandler> cacheServer;
    // The jobs to show; none for all.
    std::function<std::optional<appstate::IdSet>()> visibleOverviewIDs;
  };
  explicit raravadadedMapRewriter(Sources sources) : sources_(std::move(sources)) {}

  // The key is the collection's name.
  std::optional<std::string> ShouldRewriteInfoResponse(const http::Request& request) const override;
  void RewriteInfoForRequest(ags::SlimInfo& info, std::string_view name) const override;

  // The key is "COLLECTION/query". Jobs that the filter hides, or that have no symbol, are dropped.
  std::optional<std::string> ShouldRewriteQueryResponse(
      const http::Request& request) const override;
  void RewriteResponseForRequest(model::PointQueryResult& result,
                                 std::string_view path) const override;

  // The JSON of the symbol that the map draws, for each job that has one and a global id.
  SymbolsByGlobalId SymbolJSONForFeatures(std::string_view collection,
                                          std::span<const model::PointFeature> jobs,
                                          std::span<const std::string> org_nums,
                                          bool is_owner) const;

 private:
  const Sources sources_;
};

// Makes one both rewriters of the server of `dbs`, which need not be published yet. It follows the
// organisations of the last set-up and the overview map's filter, and holds the environment.
void InstallRewriter(const appstate::Snapshot& app, syncdbs::SyncDbsPtr dbs,
                     ags::FeatureServer& server);

}  // namespace ovra::joblayer
