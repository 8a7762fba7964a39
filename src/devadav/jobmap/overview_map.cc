/*
 * Builds the overview map, publishes it as the current state, and works out the buttons for a
 * tapped job point. OverviewMapProto takes the map of the first prefix's configuration, strips it
 * down to its background, and lets AddJobLayers append the job layers and fit the extent to their
 * points. The button path runs on its own: OverviewMapButtonsForFeature turns the attributes into
 * texts, derives the measures from them, and weighs each one against the activated jobs and the
 * configured statuses. Both paths rely on the same naming, a company prefix followed by the jobs
 * suffix.
 */
#include "devadav/jobmap/overview_map.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/task/context.h"
#include "devadav/joblayer/labels.h"
#include "devadav/joblayer/measures.h"
#include "devadav/joblayer/rewriter.h"
#include "devadav/jobmap/job_map.h"
#include "devadav/jobs/company.h"
#include "devadav/maplayers/base_layers.h"
#include "devadav/maplayers/local_layers.h"
#include "devadav/state/job_lists.h"
#include "devadav/texts/translate.h"
#include "geo/geometry/measure.h"
#include "geo/tiling/map_server_info.h"
#include "map/viewmodel/map_view_model.h"
#include "org/geomjobtypes/job_types.h"
#include "org/orgconfig/app_settings.h"
#include "store/ags/feature_server.h"

namespace ovra::jobmap {
namespace {

// In the units of the extent, metres in EPSG:25833. The box of a single job point has no size, so
// without this floor the map would get an extent of zero width and height.
constexpr double kMinMargin = 1000;
constexpr double kMarginShare = 0.2;

// The scheme is read on the first call and never deleted, so the reference stays valid for the
// rest of the process. A function-local static is initialized once even when several threads
// arrive together.
const tiling::MapServerInfo& TileScheme() {
  static const auto* const scheme =
      new tiling::MapServerInfo(tiling::ReadMapServerInfoForWKID(geometry::kWkid25833));
  return *scheme;
}

// The box around the company's job points; none when it has none or they cannot be read.
std::optional<geometry::Extent> JobsExtent(const appstate::Snapshot& app,
                                           std::string_view collection) {
  const Result<syncdbs::SyncClientDatabasePtr> db = app.GetSyncDb(collection);
  if (!db) return std::nullopt;
  const Result<store::DBGeometries> rows = (*db)->db().GetGeometries(Context());
  if (!rows) return std::nullopt;
  geometry::Bounds bounds;
  for (const model::DBGeometry& row : *rows) {
    const geometry::Geometry* geom = row.Geometry();
    // A row without a usable geometry adds nothing to the box. If no row has one, the bounds stay
    // empty and the function returns none, the same as for an unreadable database.
    if (geom != nullptr && !geom->IsEmpty()) bounds.Extend(geom->GetBounds());
  }
  if (bounds.IsEmpty()) return std::nullopt;
  return geometry::NewExtent(bounds, 0, geometry::kWkid25833);
}

// Grows `all` in place to the union of the two boxes. The first box is copied whole, and its
// spatial reference comes along; later calls compare only the four coordinates. Every box passed
// in must therefore use the same reference system, as those of JobsExtent do.
void Widen(std::optional<geometry::Extent>& all, const geometry::Extent& more) {
  if (!all) {
    all = more;
    return;
  }
  all->Xmin = std::min(all->Xmin, more.Xmin);
  all->Ymin = std::min(all->Ymin, more.Ymin);
  all->Xmax = std::max(all->Xmax, more.Xmax);
  all->Ymax = std::max(all->Ymax, more.Ymax);
}

void SetGrownExtent(const geometry::Extent& extent, pb::PBMapViewModel& map) {
  const double width = extent.Xmax - extent.Xmin;
  const double height = extent.Ymax - extent.Ymin;
  // One margin, taken from the longer side, goes on all four sides. A box of 3,000 by 1,000 metres
  // gives 0.2 * 3,000 = 600, which the floor raises to 1,000; a box of 20,000 by 5,000 gives
  // 4,000.
  const double margin = std::max(kMarginShare * std::max(width, height), kMinMargin);
  pb::PBExtent& grown = *map.mutable_extent();
  grown.set_xmax(extent.Xmax + margin);
  grown.set_xmin(extent.Xmin - margin);
  grown.set_ymax(extent.Ymax + margin);
  grown.set_ymin(extent.Ymin - margin);
  grown.set_wkid(extent.SpatialReference.Wkid);
}

// The job layer of each company, and the extent of all their jobs.
void AddJobLayers(const appstate::Snapshot& app, const std::vector<std::string>& prefixes,
                  pb::PBMapViewModel& map) {
  std::optional<geometry::Extent> all;
  for (const std::string& prefix : prefixes) {
    const std::string jobs = prefix + joblayer::kJobsSuffix;
    if (!jobs::HasCollection(app, jobs)) continue;
    // The feature server is optional: without one the include fields are not registered, but the
    // layer is still asked for.
    if (const auto& server = app.login().FeatureServer) {
      server->AddIncludeFields(jobs, joblayer::raravadadedIncludeFields());
    }
    // When no layer comes back there is nothing to adjust, yet the company's points still count in
    // the extent below. Level 0 and its scale let the points show from the coarsest level of the
    // tile scheme.
    if (auto* layer = maplayers::AddFeatureLayers(app, jobs, "Skogkultur " + prefix, map)) {
      layer->set_minlevel(0);
      layer->set_minscale(TileScheme().ScaleForLevel(0, /*default_to_first=*/true));
    }
    if (const std::optional<geometry::Extent> extent = JobsExtent(app, jobs)) Widen(all, *extent);
  }
  // When no company has a point, the map keeps the extent it came with.
  if (all) SetGrownExtent(*all, map);
}

// Null values are left out, so for the lookups below a null attribute is the same as a missing
// one. Text is taken as it is; other values get their String() form.
std::map<std::string, std::string> AsTexts(const featurelayer::FeatureAttributes& attributes) {
  std::map<std::string, std::string> texts;
  for (const auto& [key, value] : attributes) {
    if (value.IsNull()) continue;
    texts.emplace(key, value.IfText() ? *value.IfText() : value.String());
  }
  return texts;
}

// For "UMPPlantingGeom" the key is "_UMPPlantingGeom_status".
std::string StatusKey(std::string_view sub_collection) {
  return Sprintf("_%v_status", sub_collection);
}

// Returns a reference to spare a copy, so the result must not outlive `texts`. A missing key gives
// the shared empty string, which callers cannot tell from an empty value.
const std::string& Get(const std::map<std::string, std::string>& texts, const std::string& key) {
  static const std::string kNone;
  const auto found = texts.find(key);
  return found == texts.end() ? kNone : found->second;
}

}  // namespace

results::PBByteResult OverviewMapProto(const appstate::Snapshot& app) {
  const std::shared_ptr<proxy::CacheServer> cache = app.CacheServer();
  if (!cache || app.SyncDbs() == nullptr) {
    return results::NewByteResultJustErr(
        NewLocalizedError({.Norwegian = "Ikke initialisert", .English = "Not initialized"}));
  }
  // Comes before login().FeatureServer is read, here for the port and in AddJobLayers for the
  // include fields.
  maplayers::setupFeatureServer(app);

  const std::vector<std::string> prefixes = joblayer::FieldAppPrefixes();
  if (prefixes.empty()) {
    return results::NewByteResultJustErr(
        NewLocalizedError({.Norwegian = "Ingen selskaper", .English = "No companies"}));
  }
  // Only the first prefix's configuration is loaded, so the order of the prefixes decides whose
  // background is shown.
  const Result<orgconfig::ConfigPtr> config = jobs::orgConfig(app, prefixes.front());
  if (!config) {
    return results::NewByteResultLocErr(config.error(), "Kartmodell feil", "Map model failed");
  }
  const auto& server = app.login().FeatureServer;
  pb::PBMapViewModel map = mapmodel::MapViewModel(
      (*config)->map(), *cache,
      {.databases = app.SyncDbs(), .feature_server_port = server ? server->Port() : 0});
  // The base layers stay and the company's own layers and sections go. This has to happen before
  // AddJobLayers, which appends to the feature layers; clearing afterwards would remove the job
  // points.
  map.clear_rasterlayers();
  map.clear_featurelayers();
  map.clear_imagelayers();
  map.clear_vectorlayers();
  map.clear_wmtslayers();
  map.clear_sections();

  AddJobLayers(app, prefixes, map);
  maplayers::prioritizeTopoBaseLayer(map);

  // The record carries a map but no Collection, and JobWithCollection in search.cc reads that as
  // no open job. Both slots get a pointer to one constant copy of the map. The failure paths above
  // return before this, so a failed call leaves the earlier records in place.
  const appstate::CurrentJob overview = {.PBMap = std::make_shared<const pb::PBMapViewModel>(map)};
  app.env().overviewMapContext.Set(overview);
  app.env().currentJob.Set(overview);
  return results::NewByteResultProto(map);
}

std::vector<std::string> overviewMapSubCollections(
    std::string_view collection, const std::map<std::string, std::string>& attributes) {
  const std::string prefix = jobs::ForestCompanyPrefix(collection);
  std::vector<std::string> measures;
  // Drops empty names and repeats from both sources. The vector is searched instead of using a set
  // because the order of first insertion becomes the order of the buttons.
  const auto add = [&](std::string name) {
    if (!name.empty() && std::ranges::find(measures, name) == measures.end()) {
      measures.push_back(std::move(name));
    }
  };
  for (std::string& name :
       joblayer::subCollectionsFromJobNrs(prefix, Get(attributes, joblayer::kJobNrs))) {
    add(std::move(name));
  }
  // Without a company prefix no type can form its collection name, so the statuses are not looked
  // at.
  if (prefix.empty()) return measures;
  for (const geomjobtypes::GeomJobType& type : geomjobtypes::AllJobTypes()) {
    // Applies to the status attributes only; a name that came from the job numbers has not gone
    // through this check.
    if (type.IsDisabledForVozuVarora()) continue;
    std::string name = type.ColName(prefix);
    if (!Get(attributes, StatusKey(name)).empty()) add(std::move(name));
  }
  return measures;
}

std::set<std::string> overviewActivatedJobsBySubCollection(cache::CacheRequestHandler* store,
                                                           std::string_view collection,
                                                           std::string_view global_id) {
  if (store == nullptr) return {};
  const Result<std::vector<appdoc::CacheAction>> activated =
      appstate::ReadJobList(*store, appstate::kActivatedJobs);
  // A null store or an unreadable list gives the empty set, so every button then offers to add the
  // job.
  if (!activated) return {};
  std::set<std::string> measures;
  for (const appdoc::CacheAction& job : *activated) {
    // Both must match: an activation with the same global id in another collection does not count.
    if (job.Collection == collection && job.GlobalID == global_id) {
      measures.insert(job.SubCollection);
    }
  }
  return measures;
}

std::pair<pb::OverviewMapButtonKind, std::string> overviewMapButton(bool activated,
                                                                    std::string_view alias) {
  // The quotation marks are chosen apart from the translated words, so the two can differ: "nn"
  // gets Norwegian words with straight quotes.
  const std::string quoted =
      MapTextsNorwegian() ? Sprintf("«%s»", alias) : Sprintf("\"%s\"", alias);
  if (activated) {
    return {pb::OVERVIEW_MAP_BUTTON_OPEN,
            Sprintf("%s %s", apptexts::Translate("Åpne oppdrag"), quoted)};
  }
  return {pb::OVERVIEW_MAP_BUTTON_ACTIVATE_AND_OPEN,
          Sprintf("%s %s", apptexts::Translate("Legg til oppdrag"), quoted)};
}

std::vector<pb::PBOverviewMapButton> OverviewMapButtonsForFeature(
    const appstate::Snapshot& app, std::string_view collection, std::string_view global_id,
    const featurelayer::FeatureAttributes& attributes) {
  // The ending of the collection name alone decides this, before any configuration or job list is
  // read.
  if (!collection.ends_with(joblayer::kJobsSuffix)) return {};
  const std::map<std::string, std::string> texts = AsTexts(attributes);
  const std::vector<std::string> measures = overviewMapSubCollections(collection, texts);
  if (measures.empty()) return {};

  const Result<orgconfig::ConfigPtr> config = jobs::orgConfig(app, collection);
  if (!config) {
    // A failed load is logged and no more. The status filter below is then skipped, so a broken
    // configuration leads to more buttons, not to none.
    log::Warnf(
        "OverviewMapButtonsForFeature: failed to load org config for %v: %v — proceeding without "
        "status filter",
        collection, config.error());
  }
  const std::set<std::string> activated =
      overviewActivatedJobsBySubCollection(&app.store(), collection, global_id);

  std::vector<pb::PBOverviewMapButton> buttons;
  for (const std::string& measure : measures) {
    const geomjobtypes::GeomJobType* type = geomjobtypes::JobTypeForCollection(measure);
    // The button text needs the type's alias, so a measure of unknown type gets no button.
    if (type == nullptr) continue;
    // A measure that came from the job numbers may have no status attribute; the filter is then
    // asked about the empty string.
    if (config && *config &&
        !orgconfig::ShouldIncludeJobStatusInVozuVarora(**config, Get(texts, StatusKey(measure)))) {
      continue;
    }
    const auto [kind, text] =
        overviewMapButton(activated.contains(measure), type->Alias(language::Current()));
    pb::PBOverviewMapButton& button = buttons.emplace_back();
    button.set_buttontext(text);
    button.set_kind(kind);
    button.set_collection(std::string(collection));
    button.set_globalid(std::string(global_id));
    button.set_subcollection(measure);
  }
  return buttons;
}

}  // namespace ovra::jobmap
