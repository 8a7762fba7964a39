/*
 * Builds a working planner on top of the test application and gives tests short ways to feed and
 * read it. The constructor publishes the configurations, creates the planner and then sets it up,
 * in that order. Open() is the common way into a collection: Put() and Values() go through it, so
 * a collection gets the planner's fields the first time a test touches it.
 */
#include "testing/planner/planner.h"

#include <cstdlib>

#include "base/log/log.h"
#include "org/companies/registry.h"
#include "planner/planner/setup.h"
#include "testing/collection/collection.h"

namespace ovra::fixture {

// The first match wins. Most tests compare the end of the name, so collections with different
// prefixes share a field list.
std::vector<FieldSpec> PlannerFields(std::string_view collection) {
  if (collection.ends_with("Geom")) {
    return {{"_job_nr", "Integer"},
            {"_number", "Integer"},
            {"teignavn"},
            {"bestand", "Integer"},
            {"start", "Double"},
            {"plants_per_da", "Integer"},
            {"estimated_area", "Integer"},
            {"area", "Double"},
            {"dead_plants_perc", "Integer"},
            {"job_type"},
            {"num_plants", "Integer"},
            {"_plants_total", "Integer"}};
  }
  if (collection.ends_with("RegistreringerPunkt")) return {{"_referenceCollection"}};
  if (collection.ends_with("Skogbrann")) {
    return {
        {"_headId"}, {"_fieldsEditedByPlanner"}, {"_fieldsEditedByHOGST"}, {"_fieldsEditedByLASS"},
        {"tiltak"},  {"antall", "Integer"},      {"signatureHogst"},       {"signatureLass"}};
  }
  if (collection.contains("OvrakontrollDrift")) {
    return {{"_firstPdfUploaded_Date", "Double"}, {"_latestPdfUploaded_Date", "Double"}};
  }
  if (collection == "Grunneiendom") {
    return {{"komnr"},
            {"gardsnr", "Integer"},
            {"bruksnr", "Integer"},
            {"l_gardsnr", "Integer"},
            {"l_bruksnr", "Integer"}};
  }
  if (collection.ends_with("Register")) {
    return {{"partyId"}, {"orgNum"},  {"orgTypeNum", "Integer"},
            {"name"},    {"address"}, {"zipCode"},
            {"city"},    {"email"},   {"countryCode"}};
  }
  if (collection == "OQPJobAssignment") {
    return {{"_parentCollection"}, {"workTeamOrgName"}, {"teamName"}, {"jobType"}, {"_headId"}};
  }
  if (collection.ends_with("Tommerdrift")) {
    return {{"_headId"},
            {"name"},
            {"hogstform"},
            {"foryngelsesmetode"},
            {"type_hogst"},
            {"teignr", "Integer"},
            {"bestandnr", "Integer"}};
  }
  // A name that no rule covers, such as "UMOrdre", gets no extra fields.
  return {};
}

PlannerApp::PlannerApp(PlannerAppOptions options)
    : app_({.app_name = "Zedavudav", .user = options.user}) {
  const std::string org_num = companies::Ulvmark().orgnum();
  // Both configurations are in place before the planner is created from the config client.
  app_.servers().config().Put("planner-" + companies::Ulvmark().configname() + "-beta.json",
                              options.org_config);
  app_.servers().config().Put("planner-beta.json", options.app_config);
  planner_ = planner::Planner::NewPlannerForZedaVudav(app_.env().configClient).value();
  // The callback captures org_num by value, since it is kept by the set-up and the local is gone
  // once the constructor returns.
  const Status set_up = planner::SetUpPlanner(
      *planner_, {.events = events_, .app = app_.snapshot(), .currentOrgNum = [org_num] {
                    return Result<std::string>(org_num);
                  }});
  // A constructor has no status to return, so the process stops here before a test can use a
  // planner that is only half set up.
  if (!set_up) {
    log::Errorf("The planner could not be set up: %v", set_up.error());
    std::abort();
  }
}

void PlannerApp::PublishTradeEndpoint(std::string_view org_num, std::string_view url) {
  // The list holds this one endpoint. Both values go into the JSON text as they stand, so they
  // must not need escaping.
  app_.servers().config().Put(
      "rireroro/endpoints.stg.json",
      Sprintf(R"([{"clientName": "Ulvmark", "orgNum": "%v", "endpointUrl": "%v"}])", org_num, url));
}

syncdbs::SyncClientDatabasePtr PlannerApp::Open(std::string_view collection) {
  // Both a failed lookup and an empty answer lead on to opening the collection.
  if (auto open = app_.dbs().GetSyncDbMaybe(collection); open && *open) return *open;
  return app_.Open(collection, PlannerFields(collection));
}

void PlannerApp::Put(std::string_view collection, std::string_view global_id, ValueMap attributes,
                     const std::optional<geometry::Geometry>& geom) {
  // Opening first gives an untouched collection its PlannerFields before the feature arrives.
  Open(collection);
  app_.Put(collection, global_id, std::move(attributes), geom);
}

// Does not go through Open(), so the test should have opened the collection or put something in it
// before.
std::optional<model::DBFeature> PlannerApp::Feature(std::string_view collection,
                                                    std::string_view global_id) const {
  const auto client = app_.dbs().GetSyncDb(collection).value();
  return client->db().GetFeatureForGlobalId(global_id).value();
}

// The collection is opened because its definition is needed to turn the attributes into values; no
// feature is stored.
pb::PBValues PlannerApp::Values(std::string_view collection, const ValueMap& attributes) {
  const auto client = Open(collection);
  return ValuesOf(*client->db().GetTheCollection().value(), attributes);
}

}  // namespace ovra::fixture
