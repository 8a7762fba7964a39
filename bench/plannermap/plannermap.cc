// The planner's map of all jobs as the admin map builds it, against the floor of the generic map
// view model of the same configuration, over an organisation with many measures.
//
//   plannermap.admin_ratio  the planner's map over the generic model alone, at 100,000 measures
//   plannermap.growth       the planner's map at 100,000 measures over the map at 1,000
#include "bench/plannermap/plannermap.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "map/viewmodel/map_view_model.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/mapmodels/skogkultur_map.h"
#include "planner/planner/language.h"
#include "testing/app/layers.h"
#include "testing/bench/timing.h"
#include "testing/collection/collection.h"
#include "testing/jobs_app/jobs_app.h"
#include "testing/planner/planner.h"

namespace ovra {
namespace {

constexpr int kPerSave = 1'000;
constexpr int kBuilds = 40;
constexpr int kRounds = 3;
constexpr char kServerClientId[] = "s";  // Its rows are not pushed.

// The organisation's map, as such maps are: two background maps, a vector and a raster service,
// and a layer for each collection that it syncs; jobs are added from the map.
std::string OrgConfig() {
  std::string layers =
      R"({"name": "Foto", "type": "raster", "URL": "https://maps.invalid/foto"},
         {"name": "Grunnkart", "type": "vector", "URL": "https://maps.invalid/vt"})";
  const fixture::App app({.app_name = "Zedavudav"});
  for (const pb::ConfigSyncCollection& collection : app.env().login()->SyncConfig) {
    layers += Sprintf(R"(, {"name": "%s", "type": "polygon"})", collection.name());
  }
  return Sprintf(R"({"map": {
      "addFeatures": [{"collection": "UMRAravadaded", "displayName": "Ny jobb"}],
      "background": [{"name": "Topo", "type": "raster", "URL": "https://maps.invalid/topo"},
                     {"name": "Bilder", "type": "raster", "URL": "https://maps.invalid/bilder"}],
      "layers": [%s]}})",
                 layers);
}

class Company {
 public:
  Company() {
    app_.Open(fixture::kJobs);
    for (const auto& child :
         orgconfig::Children(app_.state()->orgConfig->sync().collections(), fixture::kJobs)) {
      app_.Open(child.collectionname());
    }
  }

  // Measures in the plantings, each of its own job.
  void GrowTo(int measures) {
    const auto client = app_.Open(fixture::kStands);
    const auto col = client->db().GetTheCollection().value();
    while (measures_ < measures) {
      std::vector<store::InsertOrUpdateItem> items;
      const int end = std::min(measures, measures_ + kPerSave);
      for (int n = measures_; n < end; ++n) {
        items.push_back(
            {Sprintf("m-%d", n),
             fixture::ValuesOf(*col,
                               {{"_parentGlobalId", Sprintf("job-%d", n)}, {"_type", "Planting"}}),
             fixture::Rectangle({300'000.0 + 10 * (n % 1000), 6'700'000.0 + 10 * (n / 1000)}, 8, 8),
             kServerClientId});
      }
      client->db().BulkSave({}, items).status.value();
      measures_ = end;
    }
  }

  double PlannerSeconds() {
    return fixture::BestMedianSeconds(kRounds, kBuilds, [&] {
      const Result<pb::PBMapViewModel> map =
          planner::SkogkulturMapViewModel(app_.env(), app_.state());
      if (!map) std::fprintf(stderr, "%s\n", map.error().text().c_str());
    });
  }

  double FloorSeconds() {
    const planner::PlannerStatePtr state = app_.state();
    return fixture::BestMedianSeconds(kRounds, kBuilds, [&] {
      const planner::StringResult language = planner::GetLanguage(state->cacheServer.get());
      const pb::PBMapViewModel map = mapmodel::MapViewModel(
          state->orgConfig->map(), *state->cacheServer,
          {.new_feature_defaults = {{"_parentGlobalId", ""}},
           .databases = state->syncDbs.get(),
           .feature_server_port = state->featureServer ? state->featureServer->Port() : 0,
           .language = language.Success});
      if (map.featurelayers().empty()) std::fprintf(stderr, "no layers\n");
    });
  }

 private:
  fixture::PlannerApp app_{{.org_config = OrgConfig()}};
  int measures_ = 0;
};

}  // namespace

void MeasurePlannerMap() {
  fixture::SilenceLog();
  Company company;
  company.GrowTo(1'000);
  const double small = company.PlannerSeconds();
  company.GrowTo(100'000);
  const double large = company.PlannerSeconds();
  const double floor = company.FloorSeconds();
  std::printf("plannermap.admin_ms_1000_measures %.3f\n", small * 1e3);
  std::printf("plannermap.admin_ms_100000_measures %.3f\n", large * 1e3);
  std::printf("plannermap.generic_ms %.3f\n", floor * 1e3);
  std::printf("plannermap.admin_ratio %.2f\n", large / floor);
  std::printf("plannermap.growth %.2f\n", large / small);
}

}  // namespace ovra
