/*
 * Builds the map that is shown for one job and keeps it as the current job, which identify later
 * reads. MapProto decodes the navigation arguments and hands them to mapVM, which combines the
 * organisation's configured map with the job's extent, its own layers and the actions for drawing,
 * counting and tracking. Problems with the config, the job id, the local database or the caching
 * proxy stop the map, while a missing team, preview or template only leaves that part out. The
 * current job is replaced last, so a map that fails leaves the previous one in place.
 */
#include "devadav/jobmap/job_map.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "auth/user/user.h"
#include "base/error/kinds.h"
#include "base/http/url.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/task/task.h"
#include "base/task/timer.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "devadav/donework/done_work.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/edit_config.h"
#include "devadav/jobs/work_status.h"
#include "devadav/maplayers/base_layers.h"
#include "devadav/maplayers/local_layers.h"
#include "devadav/rendering/populated.h"
#include "devadav/routing/routify.h"
#include "map/viewmodel/map_view_model.h"
#include "map/viewmodel/offline.h"
#include "model/presentation/descriptions.h"
#include "org/companies/registry.h"
#include "org/geomjobtypes/job_types.h"
#include "store/ags/feature_server.h"
#include "sync/client/reads.h"

namespace ovra::jobmap {
namespace {

using results::NewByteResultErr;

constexpr double kDatabaseBuffer = 100;  // Metres around the job's geometries.
// The smallest margin on each side of the extent. It applies while the longer side is under 500,
// since 0.4 * 500 = 200.
constexpr double kMinMargin = 200;
constexpr double kMarginShare = 0.4;

constexpr char kParentGlobalId[] = "_parentGlobalId";
constexpr char kOwnerCountRegistration[] = "OwnerCountRegistration";
constexpr char kStandPreviewPath[] = "/map-thumbs/TjodlaBestand.png";

// Reports "done" on every way out of the operation that it times.
class DoneOnReturn {
 public:
  explicit DoneOnReturn(std::string message) : timer_(std::move(message)) {}
  // Not copyable, because the destructor reports: a copy would report "done" a second time.
  DoneOnReturn(const DoneOnReturn&) = delete;
  DoneOnReturn& operator=(const DoneOnReturn&) = delete;
  ~DoneOnReturn() { timer_.Inform("done"); }

 private:
  task::Timer timer_;
};

// For the id job-2 this gives _parentGlobalId IN ('job-2').
std::string JobFilter(std::string_view global_id) {
  return Sprintf("_parentGlobalId IN ('%v')", global_id);
}

// Done work is kept in one collection for each company prefix, whatever the kind of work, so the
// parent id alone would also bring in work done under the job's other sub collections.
std::string DoneWorkFilter(std::string_view global_id, std::string_view sub_collection) {
  return Sprintf("_parentGlobalId IN ('%v') AND _subCollection IN ('%v')", global_id,
                 sub_collection);
}

Result<model::CollectionPtr> CollectionNamed(const appstate::Snapshot& app, std::string_view name) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  return dbs->CollectionNamed(name);
}

// The company's two letters, "UM" for "UMVei". A shorter name comes back whole, and an empty one
// stays empty.
std::string FirstTwo(std::string_view name) { return std::string(name.substr(0, 2)); }

std::string CountTitle() { return MapTextsNorwegian() ? "Kontrolltelling" : "Control count"; }

void IncludeFields(const appstate::Snapshot& app, std::string_view collection,
                   std::initializer_list<std::string_view> fields) {
  ags::FeatureServer* server = app.login().FeatureServer.get();
  for (std::string_view field : fields) ags::AddIncludeField(server, collection, field);
}

// The values that a feature drawn on this map starts with. They tie it to the job, which is how
// the filtered job layers can find it again.
std::map<std::string, std::string> NewFeatureDefaults(const appstate::Snapshot& app,
                                                      std::string_view collection,
                                                      std::string_view sub_collection,
                                                      std::string_view global_id) {
  std::map<std::string, std::string> defaults = {{"_subCollection", std::string(sub_collection)},
                                                 {kParentGlobalId, std::string(global_id)}};
  const geomjobtypes::GeomJobType* type = geomjobtypes::JobTypeForCollection(sub_collection);
  // The name of the team field comes from the job type, so without a type there is nowhere to put
  // the team's number.
  if (type == nullptr) return defaults;
  const Result<std::string> team =
      donework::WorkTeamOrgNum(app, collection, sub_collection, global_id);
  // A team that can't be found does not stop the map: new features then get the parent and sub
  // collection only.
  if (!team) {
    log::Warnf("Unable to get team for %v %v %v: %v", collection, sub_collection, global_id,
               team.error());
    return defaults;
  }
  defaults.emplace(type->WorkTeamOrgNumField(), *team);
  return defaults;
}

// The stand layer's preview is the address of its image, as bytes.
std::string StandPreview() {
  const Result<std::string> host = GetSettings().Maps.MapThumbnails.Require();
  // Without the host setting the layer is still added, with an empty preview.
  if (!host) {
    log::Warnf("No preview for the stand layer: %v", host.error());
    return "";
  }
  return *host + kStandPreviewPath;
}

// The job's own layers, on top of the configured ones.
void AddJobLayers(const appstate::Snapshot& app, const pb::Config& config,
                  std::string_view collection, std::string_view sub_collection,
                  std::string_view global_id, pb::PBMapViewModel& map) {
  const std::string job_filter = JobFilter(global_id);
  const std::string prefix = jobs::ForestCompanyPrefix(collection);
  const geomjobtypes::GeomJobType* type = geomjobtypes::JobTypeForCollection(sub_collection);

  // The parent id is included because job_filter tests it. The same goes for the other collections
  // below that are filtered by job.
  IncludeFields(app, sub_collection, {"_title", kParentGlobalId});
  if (auto* own =
          maplayers::AddFeatureLayers(app, sub_collection, sub_collection, map, job_filter)) {
    // Identify leaves out layers with this flag, so a tap inside the job's own area is answered by
    // the other layers. The pointer is tested first because a layer may not have been added.
    own->set_identifydisabled(true);
  }

  // The count layer is named from the company prefix and the job type's torso. Types without count
  // reporting get no such layer, and addRegisterCountAction offers them no action either.
  if (type != nullptr && type->SupportsCountReporting) {
    const std::string counts = prefix + type->GeomColTorso + "Telling";
    IncludeFields(app, counts, {kParentGlobalId});
    maplayers::AddFeatureLayers(app, counts, CountTitle(), map, job_filter);
  }

  const std::string done_work = prefix + "DoneWork";
  // _subCollection is needed here besides the parent id, since the done work filter tests both.
  IncludeFields(app, done_work, {kParentGlobalId, "_globalId", "_subCollection"});
  maplayers::AddFeatureLayers(app, done_work, "Utført arbeid", map,
                              DoneWorkFilter(global_id, sub_collection));

  // Only the registration layers that the config lacks are returned, so none is shown twice. The
  // prefix serves that check, while the collection's name is made from the first two letters of
  // `collection`: "UM" and "RegistreringerPunkt" give "UMRegistreringerPunkt".
  for (const std::string& name : jobMapRegistrationLayerNames(prefix, &config)) {
    const std::string registrations = FirstTwo(collection) + name;
    IncludeFields(app, registrations, {kParentGlobalId, "_globalId"});
    maplayers::AddIncludeFieldsForLayerInfo(app, registrations);
    maplayers::AddFeatureLayers(app, registrations, name, map, job_filter);
  }

  if (geomjobtypes::collectionSupportsTrackLogging(sub_collection)) {
    const std::string track = FirstTwo(sub_collection) + "Sporlogg";
    // No job filter is passed, unlike for the other layers here, so the track log is not limited
    // to this job.
    if (auto* layer = maplayers::AddFeatureLayers(app, track, "Sporlogg", map)) {
      layer->set_defaultopacity(0.4);
      layer->set_sortindex(2);
      layer->set_identifydisabled(true);
    }
    // Set whether or not the layer was added. For a completed job mapVM clears it again.
    map.set_gpstrackingcollection(track);
    // Emptied first, so that the map ends up with this collection's templates alone and not with
    // those it may already have had.
    map.clear_gpstrackingtemplates();
    for (pb::PBTemplate& entry : gpsTrackingTemplates(app, track)) {
      *map.add_gpstrackingtemplates() = std::move(entry);
    }
  }

  // Only companies EH and EV get the stand layer. It is faint, at opacity 0.35, and its sort index
  // of 1 is below the track log's 2.
  if (const std::string company = FirstTwo(collection); company == "EH" || company == "EV") {
    const std::string stands = company + "Stand";
    if (auto* layer = maplayers::AddFeatureLayers(app, stands, "Tjodla bestand", map, job_filter)) {
      layer->set_preview(StandPreview());
      layer->set_defaultopacity(0.35);
      layer->set_sortindex(1);
    }
    IncludeFields(app, stands, {"_label", kParentGlobalId});
  }
}

}  // namespace

// Compares the start of the language code, so "nb", "nb-NO" and "no" all match. Any other start
// gives the English texts.
bool MapTextsNorwegian() {
  const std::string code = language::Current();
  return code.starts_with("nb") || code.starts_with("no");
}

// The arguments are a destination as query-escaped JSON, so they are unescaped before they are
// parsed. Failure in either step is reported as a navigation error, and failure in mapVM as a map
// model error in the user's language.
results::PBByteResult MapProto(const appstate::Snapshot& app, std::string_view arguments) {
  // Comes before mapVM, which registers fields on the feature server and puts its port into the
  // map.
  maplayers::setupFeatureServer(app);
  const Result<std::string> unescaped = http::QueryUnescape(arguments);
  if (!unescaped) return NewByteResultErr(unescaped.error(), "Navigasjonsfeil");
  const Result<appdoc::Destination> destination = ParseJson<appdoc::Destination>(*unescaped);
  if (!destination) return NewByteResultErr(destination.error(), "Navigasjonsfeil");
  log::Debugf("Map got arguments: %v", DebugStruct(*destination));

  const Result<pb::PBMapViewModel> map =
      mapVM(app, destination->Collection, destination->SubCollection, destination->GlobalID);
  if (!map) return results::NewByteResultLocErr(map.error(), "Kartmodell feil", "Map model failed");
  return results::NewByteResultProto(*map);
}

// Answers with JSON for a route instead of the encoded map, and does not touch the current job
// itself.
results::PBByteResult MapViewModelJSON(const appstate::Snapshot& app, const appdoc::Route& route) {
  const appdoc::Destination destination = route.Destination.value_or(appdoc::Destination{});
  // The destination's own view model name wins over the route's. With neither, the name is empty,
  // and populatedViewModel decides what that means.
  const std::string name = !destination.ViewModelName.empty() ? destination.ViewModelName
                           : route.ViewModel                  ? route.ViewModel->Name
                                                              : std::string();
  const Result<std::string> json = rendering::populatedViewModel(app, name, destination);
  if (!json) return NewByteResultErr(json.error(), "Navigasjonsfeil");
  return routing::routifyIntentBytes(app, *json);
}

// The order of the steps matters. Everything that can fail comes before the map is built, the
// job's layers and actions are added next, a completed job then loses what it must not offer, and
// the result is stored at the end.
Result<pb::PBMapViewModel> mapVM(const appstate::Snapshot& app, std::string_view collection,
                                 std::string_view sub_collection, std::string_view global_id) {
  // Declared first so that its destructor reports the time on the early error returns too.
  const DoneOnReturn timer(Sprintf("mapVM %v/%v/%v", collection, sub_collection, global_id));
  const bool completed =
      jobs::jobWorkStatus(app, collection, sub_collection, global_id) == jobs::kCompleted;
  ASSIGN_OR_RETURN(const orgconfig::ConfigPtr config, jobs::orgConfig(app, collection));
  // Without the job's id there is no job to show: its layers would be filtered to nothing, what is
  // drawn would get no parent, and the job that the user had open would be replaced.
  if (global_id.empty()) {
    return NewLocalizedError({.Norwegian = "kartet gjelder ikke noe oppdrag: id mangler",
                              .English = "the map names no job: the id is missing"});
  }
  jobs::updateCacheExpirationProvider(app, config.get());

  std::map<std::string, std::string> defaults =
      NewFeatureDefaults(app, collection, sub_collection, global_id);

  // An error here means that the database could not be opened, and it stops the map. A job without
  // a known extent is no error: the optional is empty, and the map is built without one.
  const Result<std::optional<pb::PBExtent>> extent = getExtent(app, sub_collection, global_id);
  if (!extent) {
    log::Errorf("Unable to get extent for %v %v: %v", sub_collection, global_id, extent.error());
    return extent.error();
  }

  // The local pointer keeps the proxy alive while MapViewModel works on a reference to it.
  const std::shared_ptr<proxy::CacheServer> cache = app.CacheServer();
  if (!cache) {
    const Error missing = Errorf("the caching proxy is not running");
    log::Errorf("Unable to create map view model for %v %v: %v", sub_collection, global_id,
                missing);
    return missing;
  }
  const auto& server = app.login().FeatureServer;
  pb::PBMapViewModel map =
      mapmodel::MapViewModel(config->map(), *cache,
                             {.extent = *extent,
                              .new_feature_defaults = std::move(defaults),
                              .databases = app.SyncDbs(),
                              .feature_server_port = server ? server->Port() : 0,
                              .language = language::Current()});
  maplayers::prioritizeTopoBaseLayer(map);
  for (pb::PBMapAddFeatureCollection& add : *map.mutable_addfeatures()) {
    *add.mutable_editconfig() = jobs::EditConfig(app, add.collection());
  }

  // Added after the configured map is complete, so these layers come after the configured ones.
  AddJobLayers(app, *config, collection, sub_collection, global_id, map);
  if (shouldAddRegisterCountAction(app, collection, config.get())) {
    addRegisterCountAction(app, sub_collection, map);
  }
  // Must follow AddJobLayers and addRegisterCountAction, because they add the very things removed
  // here. A completed job keeps its layers but offers no drawing, counting or tracking.
  if (completed) {
    map.clear_addfeatures();
    map.clear_gpstrackingcollection();
  }
  // Runs after the job's layers are in place, so it gets the whole list and not just the
  // configured part.
  maplayers::applyCustomForestOwnerFeatureLayers(app, map);
  warmupOfflineMappingAsync(app, config);

  // The stored map is a constant copy of its own. Readers on other threads can hold on to it while
  // the caller changes the returned one, and opening another job replaces the pointer without
  // altering a map still in use.
  app.env().currentJob.Set({.PBMap = std::make_shared<const pb::PBMapViewModel>(map),
                            .Collection = std::string(collection),
                            .SubCollection = std::string(sub_collection),
                            .GlobalID = std::string(global_id)});
  return map;
}

// Has three outcomes: an error when the database can't be opened, an empty optional when no extent
// is found, and otherwise the extent widened by a margin.
Result<std::optional<pb::PBExtent>> getExtent(const appstate::Snapshot& app,
                                              std::string_view sub_collection,
                                              std::string_view global_id) {
  const Result<syncdbs::SyncClientDatabasePtr> db = app.GetSyncDb(sub_collection);
  if (!db) {
    log::Errorf("Unable to fetch %v: %v", sub_collection, db.error());
    return db.error();
  }
  const std::optional<geometry::Extent> found =
      syncclient::ExtentForKeyValue((*db)->db(), kParentGlobalId, global_id, kDatabaseBuffer);
  if (!found) {
    log::Error("Extent calculation failed");
    return std::optional<pb::PBExtent>();
  }
  const double width = found->Xmax - found->Xmin;
  const double height = found->Ymax - found->Ymin;
  // The margin follows the longer side and is the same all round. A box of 1000 by 600 gets 0.4 *
  // 1000 = 400 on each side and becomes 1800 by 1400. One of 300 by 100 would get 120, so the
  // minimum of 200 applies and it becomes 700 by 500.
  const double margin = std::max(kMarginShare * std::max(width, height), kMinMargin);
  pb::PBExtent extent;
  extent.set_xmax(found->Xmax + margin);
  extent.set_xmin(found->Xmin - margin);
  extent.set_ymax(found->Ymax + margin);
  extent.set_ymin(found->Ymin - margin);
  // The margin is added in the units of the extent found, so its spatial reference is passed on
  // unchanged.
  extent.set_wkid(found->SpatialReference.Wkid);
  return std::optional(std::move(extent));
}

// Returns the registration layers that the job map must add itself. With prefix "UM" and a
// configured layer "UMRegistreringerPunkt", the lines and polygons remain. Without a config all
// three are returned.
std::vector<std::string> jobMapRegistrationLayerNames(std::string_view prefix,
                                                      const pb::Config* config) {
  static constexpr std::pair<std::string_view, std::string_view> kCandidates[] = {
      {"RegistreringerPunkt", "HenPoint"},
      {"RegistreringerLinjer", "HenLine"},
      {"RegistreringerFlater", "HenPolygon"},
  };
  const auto configured = [&](std::string_view suffix) {
    // A null config has no layers, so every candidate counts as not configured.
    if (config == nullptr) return false;
    const std::string name = Sprintf("%v%v", prefix, suffix);
    return std::ranges::any_of(config->map().layers(), [&](const pb::ConfigMapLayer& layer) {
      return layer.name() == name;
    });
  };
  std::vector<std::string> names;
  for (const auto& [suffix, own_name] : kCandidates) {
    // For "TL" the second name counts as well: a configured "TLHenPoint" keeps
    // "RegistreringerPunkt" out. For other prefixes that name is not looked at.
    if (configured(suffix) || (prefix == "TL" && configured(own_name))) continue;
    names.emplace_back(suffix);
  }
  return names;
}

// Gives an empty list when the collection is unnamed, unknown or can't be described. The last two
// are logged, and the map is still built, without tracking templates.
std::vector<pb::PBTemplate> gpsTrackingTemplates(const appstate::Snapshot& app,
                                                 std::string_view collection) {
  if (collection.empty()) return {};
  const Result<model::CollectionPtr> col = CollectionNamed(app, collection);
  if (!col) {
    log::Warnf("gpsTrackingTemplates: CollectionNamed(%v): %v", collection, col.error());
    return {};
  }
  // The callback supplies the edit config for each collection name that PBCol asks about, so the
  // templates are described with the same edit rules as the map's other drawing actions.
  const Result<pb::PBCollection> described =
      model::PBCol(**col, language::Current(),
                   [&app](const std::string& name, const featurelayer::FeatureLayerInfoTemplate&) {
                     return std::optional(jobs::EditConfig(app, name));
                   });
  if (!described) {
    log::Warnf("gpsTrackingTemplates: PBCol(%v): %v", collection, described.error());
    return {};
  }
  return {described->templates().begin(), described->templates().end()};
}

// Users outside the organisation that owns the collection get the count action at once. Owners get
// it only if a switch or an access config allows it. When the user can't be read, the answer is
// no.
bool shouldAddRegisterCountAction(const appstate::Snapshot& app, std::string_view collection,
                                  const pb::Config* config) {
  const Result<pb::PBUser> user = auth::GetMe(app.auth(), cache::kCacheThenWeb);
  if (!user) {
    log::Errorf("Unable to check collection owner for map count add action: %v", user.error());
    return false;
  }
  if (!companies::isCollectionOwner(auth::OrgNumsOf(*user), collection)) return true;
  return shouldAddRegisterCountActionForCollectionOwner(app, collection, config);
}

// Decides for owners, in two steps: the feature switch in the config first, and the access configs
// only when no such switch exists.
bool shouldAddRegisterCountActionForCollectionOwner(const appstate::Snapshot& app,
                                                    std::string_view collection,
                                                    const pb::Config* config) {
  if (config != nullptr) {
    for (const pb::ConfigFeatureSwitch& entry : config->featureswitches()) {
      // Only the switch for everyone, "*", counts here, and the first one found settles the matter
      // both ways: one that is off returns false even if an access config lists the collection.
      if (entry.feature() == kOwnerCountRegistration && entry.username() == "*") {
        return entry.enabled();
      }
    }
  }
  // One access config that lists the collection is enough. With no access configs the answer is
  // no.
  return std::ranges::any_of(app.login().allAccessConfigs, [&](const auto& access) {
    return std::ranges::find(access.OwnerCountRegistrationCollections, collection) !=
           access.OwnerCountRegistrationCollections.end();
  });
}

// Adds the action for registering a count. Each failure is logged and leaves the map as it was, so
// the user can still open it.
void addRegisterCountAction(const appstate::Snapshot& app, std::string_view sub_collection,
                            pb::PBMapViewModel& map) {
  const geomjobtypes::GeomJobType* type = geomjobtypes::JobTypeForCollection(sub_collection);
  if (type == nullptr) {
    log::Errorf("No job type for %v", sub_collection);
    return;
  }
  if (!type->SupportsCountReporting) return;
  const std::string counts = FirstTwo(sub_collection) + type->GeomColTorso + "Telling";
  const Result<model::CollectionPtr> col = CollectionNamed(app, counts);
  if (!col) {
    log::Errorf("Unable to fetch %v: %v", counts, col.error());
    return;
  }
  Result<pb::PBMapAddFeatureCollection> add = model::PBMapAddFeatureCollection(**col);
  if (!add) {
    log::Errorf("Unable to add feature collection: %v", add.error());
    return;
  }
  // Replaces the display name with the title that the count layer has in AddJobLayers, so that
  // layer and action read the same.
  add->set_displayname(CountTitle());
  *map.add_addfeatures() = *std::move(add);
}

// Prepares the cache for offline use in the background, once for each organisation, so that
// opening a map does not wait for it.
void warmupOfflineMappingAsync(const appstate::Snapshot& app,
                               std::shared_ptr<const pb::Config> config) {
  if (!config || !config->has_map()) return;
  // The organisation number identifies the config, or its name when the number is empty. With
  // neither, the key is empty and the warmup is not limited to once.
  std::string key = config->orgnum().empty() ? config->name() : config->orgnum();
  // The key is inserted before the task starts, and under the lock, so two maps opened at the same
  // time start a single warmup.
  if (!key.empty() && !app.env().offlineWarmupOnce.Lock()->insert(key).second) return;

  // Everything is captured by value because the task may outlive this call. Holding the config's
  // shared pointer keeps the map alive that PrepCacheForOfflineMapping reads.
  task::Spawn([app, config = std::move(config), key = std::move(key)] {
    try {
      const task::Timer timer(Sprintf("warmupOfflineMapping %v", key));
      const std::shared_ptr<proxy::CacheServer> cache = app.CacheServer();
      if (cache && app.SyncDbs() != nullptr) {
        mapmodel::PrepCacheForOfflineMapping(config->map(), *cache, *app.SyncDbs());
      }
      // Called by hand and not through DoneOnReturn, so a warmup that throws does not report
      // "done".
      timer.Inform("done");
    } catch (const std::exception& failure) {
      log::Errorf("warmupOfflineMappingAsync panicked for %v: %v", key, failure.what());
      // Forgets the key after a failure, so the next map that is opened for this organisation
      // tries again.
      if (!key.empty()) app.env().offlineWarmupOnce.Lock()->erase(key);
    }
  });
}

}  // namespace ovra::jobmap
