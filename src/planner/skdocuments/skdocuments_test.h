// The fixture of this module's tests: the planner of Ulvmark over the PDF-generator stand-in, its
// measure collections with the fields that the documents read, and a planting job with measures,
// parking places and map cut-outs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "sync/features/by_global_id.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/planner/planner.h"

namespace ovra::planner {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
// kSoil ends in "Geom", so Col opens it with the extra measure fields; kPoints does not and is
// opened by the constructor.
inline constexpr char kSoil[] = "UMPMarkberedningGeom";
inline constexpr char kPoints[] = "UMRegistreringerPunkt";

// Each test gets an app and a PDF generator of its own. A collection has to be open before
// features are put in it: Put sees to that through Col, while the parking places of AddPlantingJob
// rely on the constructor.
class SkDocumentsTest : public ::testing::Test {
 protected:
  SkDocumentsTest() {
    app_.Update([&](PlannerState& s) {
      // The configuration in the state is shared and const, so the change is made on a copy that
      // then replaces the pointer. Whoever holds the earlier configuration keeps it unchanged.
      appconfig::Config config = s.appConfig != nullptr ? *s.appConfig : appconfig::Config();
      config.PdfGenerator = pdf_.url();
      s.appConfig = std::make_shared<const appconfig::Config>(std::move(config));
    });
    // Opened here with "_tema" added, since parkingLinks recognises a parking place by that field.
    std::vector<fixture::FieldSpec> points = fixture::PlannerFields(kPoints);
    points.push_back({"_tema"});
    app_.app().Open(kPoints, points);
    app_.app().servers().storage();
    Col(kJobs);
  }

  PlannerEnv& env() { return app_.env(); }
  PlannerStatePtr state() { return app_.state(); }
  void Update(const std::function<void(PlannerState&)>& change) { app_.Update(change); }
  std::string config_url() { return app_.app().servers().config().url(); }

  // A measure collection is opened with the fields of plantings and prices.
  model::CollectionPtr Col(std::string_view collection) {
    // Fields are only added while the collection has no database yet; later calls go straight to
    // the open collection, so a new field belongs in this list and not in a second Open.
    if (collection.ends_with("Geom") && !app_.app().dbs().GetSyncDbMaybe(collection).value()) {
      std::vector<fixture::FieldSpec> fields = fixture::PlannerFields(collection);
      // This list covers the first two plant slots. A test that stores slots 3 or 4 needs their
      // fields added here.
      for (const fixture::FieldSpec& more :
           std::vector<fixture::FieldSpec>{{"tree_kind"},
                                           {"plant_type"},
                                           {"plant_type_1_percent", "Integer"},
                                           {"proveniens"},
                                           {"plant_treatment"},
                                           {"tree_kind_2"},
                                           {"plant_type_2"},
                                           {"plant_type_2_percent", "Integer"},
                                           {"proveniens_2"},
                                           {"plant_treatment_2"},
                                           {"price", "Integer"},
                                           {"price_model"},
                                           {"plant_price_Decimal2"},
                                           {"work_price_Decimal2"},
                                           {"forestOwnerComment"},
                                           {"markslag"},
                                           {"trails_Boolean", "Integer"},
                                           {"trailsComment"}}) {
        fields.push_back(more);
      }
      app_.app().Open(collection, fields);
    }
    return app_.Open(collection)->db().GetTheCollection().value();
  }

  void Put(std::string_view collection, std::string_view id, ValueMap attributes,
           const std::optional<geometry::Geometry>& geom = std::nullopt) {
    // Comes first so that a measure collection has its extra fields before values for them arrive.
    Col(collection);
    app_.Put(collection, id, std::move(attributes), geom);
  }

  // The file goes on the job feature itself, where both the map cut-outs and the stored documents
  // are looked up.
  void Attach(std::string_view name, std::string data) {
    ASSERT_OK(
        syncattachments::CreateAttachment(app_.app().dbs(), kJobs, kJobId, name, std::move(data)));
  }

  // An encoded map cut-out. The y increment is negative because y falls from the top edge to the
  // bottom, so top_left.y is the larger one. Without tags the cut-out suits each measure
  // collection. lat and lon are not derived from the corners; geoJpgs links to them when no
  // parking place lies inside.
  static std::string Image(std::string_view comment, geometry::Point top_left,
                           geometry::Point bottom_right, std::vector<std::string> tags = {},
                           double lat = 60.4, double lon = 10.5) {
    pb::PBGeoJpg image;
    // A JPEG start marker and some text, enough where the bytes are only passed along. The hex
    // escape ends at the j; a letter from a to f in its place would be read as part of the escape.
    image.set_bytes("\xff\xd8jpeg");
    image.set_comment(std::string(comment));
    image.set_xpixelincrement(0.5);
    image.set_ypixelincrement(-0.5);
    image.set_xtopleft(top_left.x);
    image.set_ytopleft(top_left.y);
    image.set_xbottomright(bottom_right.x);
    image.set_ybottomright(bottom_right.y);
    image.set_lat(lat);
    image.set_lon(lon);
    for (std::string& tag : tags) image.add_tags(std::move(tag));
    return wire::Encode(image).value();
  }

  // Planting job 1 of Kari Nordmann: a planting of Gran P60 and a supplementary planting of
  // Furu P90 of 10 decares each, soil preparation of 12.5 decares, two parking places of the
  // planting (one on the first cut-out's border) and one that is not, and three cut-outs.
  void AddPlantingJob() {
    // skFeatureDataMap splits "_job_nrs" at ", ", which gives two entries here.
    Put(kJobs, kJobId,
        {{"forestOwnerName", "Kari Nordmann"},
         {"_job_nrs", "20260001 (Planting), 20260002 (Planting)"}});
    const auto stand = fixture::Rectangle(fixture::kStandCorner, 100, 100);
    // Priced by the decare: 12.5 * 400 gives "kr 5000.00".
    Put(kSoil, "soil-1",
        {{"_parentGlobalId", kJobId},
         {"_type", "Standard"},
         {"area", 12.5},
         {"price", 400},
         {"price_model", "Per dekar"}},
        stand);
    // "_plants_total" agrees with 10 decares at 200 plants. Priced by the plant, (0.5 + 0.5) *
    // 2000 gives "kr 2000.00".
    Put(kStands, "stand-1",
        {{"_parentGlobalId", kJobId},
         {"_type", "Standard"},
         {"_title", "Øst"},
         {"_job_nr", 20260001},
         {"area", 10.0},
         {"plants_per_da", 200},
         {"tree_kind", "Gran"},
         {"plant_type", "P60"},
         {"plant_type_1_percent", 100},
         {"proveniens", "Eidskog"},
         {"_plants_total", 2000},
         {"price_model", "Per plante"},
         {"plant_price_Decimal2", "0.5"},
         {"work_price_Decimal2", "0.5"},
         {"markslag", "Blåbær"},
         {"forestOwnerComment", "Hemmelig pris"},
         {"trails_Boolean", 1},
         {"trailsComment", "  Løypa i nord  "}},
        stand);
    // 20 percent of 10 * 100 plants is the stored 200. The job type switches the title of the
    // plant table, and without a price model the price text refers to the job details.
    Put(kStands, "stand-2",
        {{"_parentGlobalId", kJobId},
         {"_type", "Standard"},
         {"_title", "Vest"},
         {"_job_nr", 20260002},
         {"area", 10.0},
         {"plants_per_da", 100},
         {"tree_kind", "Furu"},
         {"plant_type", "P90"},
         {"job_type", "Suppleringsplanting"},
         {"dead_plants_perc", 20},
         {"_plants_total", 200}},
        stand);
    const auto parking = [&](std::string_view id, geometry::Point at, std::string_view tema,
                             std::string_view collection, std::string_view comment) {
      app_.Put(kPoints, id,
               {{"_parentGlobalId", kJobId},
                {"_tema", tema},
                {"_referenceCollection", collection},
                {"comment", comment}},
               geometry::Geometry(at));
    };
    // p-1 lies inside kart1 and p-3 on its right edge, x = 300200. p-2 lies inside too, but its
    // theme differs in case and is not taken for a parking place. p-4 belongs to the soil
    // preparation, so the filter for plantings drops it.
    parking("p-1", {300'050, 6'700'050}, "Parkering", kStands, "Ved bommen");
    parking("p-2", {300'050, 6'700'060}, "parkering", kStands, "Liten bokstav");
    parking("p-3", {300'200, 6'700'000}, "Parkering", kStands, "På kanten");
    parking("p-4", {300'060, 6'700'050}, "Parkering", kSoil, "Markberedning");
    // kart1 has no tags and goes with each measure type, kart2 covers the same square for soil
    // preparation only, and kart3 is for plantings but far from the parking places, so it falls
    // back on its own position, 61 and 11.
    Attach("kart1", Image("Nord", {299'900, 6'700'200}, {300'200, 6'699'900}));
    Attach("kart2", Image("Sør", {299'900, 6'700'200}, {300'200, 6'699'900}, {kSoil}));
    Attach("kart3", Image("", {310'000, 6'710'200}, {310'200, 6'710'000}, {kStands}, 61, 11));
    Attach("skogeierkontrakt-vedlegg.pdf", "%PDF-1.4 not an image");
  }

  // 4 KiB of bytes that the seed picks.
  static std::string Noise(uint32_t seed) {
    std::string noise(4096, '\0');
    for (char& c : noise) {
      // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. The top byte is
      // used because the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245 + 12345;
      c = static_cast<char>(seed >> 24);
    }
    return noise;
  }

  // The job must have been put before: both value() calls count on finding it.
  pb::PBFeature Job() {
    return syncfeatures::PBFeatureForGlobalIDParams(app_.app().dbs(), kJobId, kJobs)
        .value()
        .Feature.value();
  }

  // The collection's report template is at this address.
  void ConfigureTemplate(std::string_view collection, std::string url) {
    Update([&](PlannerState& s) {
      pb::Config config = s.orgConfig != nullptr ? *s.orgConfig : pb::Config();
      pb::ConfigReport* report = nullptr;
      for (pb::ConfigReport& entry : *config.mutable_reports()) {
        // An entry that exists is reused, so its other settings, such as the languages, survive a
        // change of template.
        if (entry.collection() == collection) report = &entry;
      }
      if (report == nullptr) report = config.add_reports();
      report->set_collection(std::string(collection));
      report->set_template_(url);
      s.orgConfig = std::make_shared<const pb::Config>(std::move(config));
    });
  }
  // Serves it from the configuration server.
  void ServeTemplate(std::string_view collection, std::string body) {
    const std::string path = Sprintf("rapporter/%s.html", collection);
    // The body is in place before the configuration points to it.
    app_.app().servers().config().Put(path, std::move(body));
    ConfigureTemplate(collection, config_url() + "/" + path);
  }

  // Declared before app_, so it is running when the constructor passes its address on and is
  // destroyed after the app.
  standin::PdfGenerator pdf_;
  fixture::PlannerApp app_;
};

}  // namespace ovra::planner
