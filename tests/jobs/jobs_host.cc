#include "tests/jobs/jobs_host.h"

#include <optional>
#include <utility>

#include "base/http/url.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "org/companies/registry.h"
#include "org/orgconfig/sync_collections.h"
#include "org/syncconfig/built_in.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/jobs_app/jobs_app.h"

namespace ovra::fixture {

JobsHostTest::JobsHostTest() {
  const orgconfig::ConfigSyncCollections collections =
      syncconfig::HardCodedSyncConfig(syncconfig::kAdminAppName, true,
                                      std::vector<std::string>{kOwnerOrgNum})
          ->Build(std::vector{companies::PrefixForOrgNum(kOwnerOrgNum)})
          .collections;
  // The layers with the fields that the jobs fill go first, so that the usual ones do not replace
  // them.
  servers_.PublishLayer(*orgconfig::GetCollection(collections, kJobs), JobFields());
  // The measures' collections are read from the configuration as the children of kJobs, so a
  // measure added there gets its layer here too.
  for (const auto& child : orgconfig::Children(collections, kJobs)) {
    servers_.PublishLayer(*orgconfig::GetCollection(collections, child.collectionname()),
                          MeasureFields());
  }
  PublishAdminLayers(kOwnerOrgNum);
  PublishPlannerConfig(kOwnerOrgNum);

  for (ServerFeature& feature : TwoJobs()) {
    servers_.sync().Put(feature.collection, feature.global_id, std::move(feature.attributes),
                        feature.geom);
  }
  // The id joins a job and a measure's collection. The page tests expect this "Completed" in the
  // planting row of job 1.
  servers_.sync().Put("UMSluttrapport", "job-1_UMPPlantingGeom", {{"workStatus", "Completed"}});

  // The capture moves the earlier function out before the new one is assigned, so an unknown
  // question falls back to that one and not to this lambda again. Answers are looked up when a
  // question comes, so those registered after construction count.
  answer_ = [this, code = std::move(answer_)](std::string_view question) {
    const auto found = answers_.find(question);
    return found == answers_.end() ? code(question) : found->second();
  };
}

void JobsHostTest::Answer(const std::string& question, std::function<std::string()> answer) {
  answers_[question] = std::move(answer);
}

void StartWithTheJobs(Host& host) {
  ASSERT_OK(host.Start());

  // A fatal failure inside LogIn returns from LogIn alone; the macro makes this function stop as
  // well.
  ASSERT_NO_FATAL_FAILURE(LogIn(host));
  const svc::EmptyResponse chosen = Choose(host, kOwnerOrgNum);
  ASSERT_TRUE(chosen.success()) << chosen.alert().message();

  ASSERT_TRUE(AwaitUpdates(host, {kJobs, kStands, kClearings, "UMSluttrapport"}));
}

::testing::AssertionResult AwaitUpdates(Host& host, std::set<std::string> collections) {
  // The set shrinks across polls, so the names may come in any order and in different batches.
  // With two names, a batch that brings one leaves the other to wait for; repeated or unlisted
  // names change nothing.
  const bool told = Eventually([&] {
    for (const pb::PBCallback& event : host.TakeEvents()) {
      if (event.has_synccollectionupdate()) {
        collections.erase(event.synccollectionupdate().collectionname());
      }
    }
    return collections.empty();
  });
  if (told) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "no news of the changes of";
  for (const std::string& collection : collections) failure << " " << collection;
  return failure;
}

Result<pb::PBMapGraphicsCallback> NextGraphics(Host& host) {
  std::optional<pb::PBMapGraphicsCallback> graphics;
  const bool drawn = Eventually([&] {
    for (pb::PBCallback& event : host.TakeEvents()) {
      // The first graphics win; the loop still runs through the rest of the batch, whose events
      // are already taken from the host.
      if (event.has_mapgraphics() && !graphics) graphics = std::move(*event.mutable_mapgraphics());
    }
    return graphics.has_value();
  });
  if (!drawn) return Errorf("no map graphics reached the host");
  return *graphics;
}

Result<svc::TableResponse> Jobs(Host& host, std::string_view search, double since,
                                std::string_view request_id) {
  svc::TableRequest request;
  request.set_pagetype(svc::SilviCultureJobs);
  request.set_searchquery(std::string(search));
  request.set_sinceunixseconds(since);
  ASSIGN_OR_RETURN(const std::string request_bytes, wire::Encode(request));
  // CallBytes takes the request id by which CancelNative can stop the call, so the message is
  // encoded and decoded here.
  ASSIGN_OR_RETURN(const std::string reply, host.CallBytes("GetTable", request_bytes, request_id));
  return wire::Decode<svc::TableResponse>(reply);
}

::testing::AssertionResult AwaitIndex(Host& host) {
  const bool built = Eventually([&] {
    const auto status = host.Call<svc::TableSearchIndexStatus>("GetVozuVaroraJobSearchIndexStatus");
    // A failed call counts as still building and is tried again. An index that nobody has begun to
    // build also passes, so this does not prove that it is ready.
    return status && !status->building();
  });
  if (built) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the search index was still being built";
}

Result<pb::PBMapViewModel> JobMap(Host& host) {
  svc::MapModelRequest request;
  request.mutable_jobid()->set_globalid("job-1");
  request.mutable_jobid()->set_collection(kJobs);
  request.mutable_jobid()->set_subcollection(kStands);
  request.set_maptype(svc::SilviCultureJobs);
  ASSIGN_OR_RETURN(const svc::MapModelResponse built,
                   host.Call<svc::MapModelResponse>("GetMapModel", request));
  // The map model is itself an encoded message within the answer, hence the second decoding.
  return wire::Decode<pb::PBMapViewModel>(built.mapviewmodelprotobufbytes());
}

std::string OriginOf(const pb::PBMapViewModel& map, std::string_view marker) {
  // The first match in this order wins. For the marker "/mapcache/", a URL that ends in
  // "/c-ab/mapcache/x" is cut after "/c-ab".
  for (const auto* layers :
       {&map.featurelayers(), &map.baselayers(), &map.rasterlayers(), &map.vectorlayers()}) {
    for (const auto& layer : *layers) {
      if (const auto [origin, rest, found] = text::Cut(layer.url(), marker); found) {
        return std::string(origin);
      }
    }
  }
  return "";
}

int PortOf(std::string_view origin) {
  return static_cast<int>(text::ParseInt(http::SplitUrl(origin).Port()).value_or(0));
}

}  // namespace ovra::fixture
