/*
 * Gathers the data for a silviculture document and renders it with a mustache template.
 * skFeatureDataMap collects the job's measures through AddMeasures into one Measures value, starts
 * the map from the job's attributes, lays sums, groups, plant table, date and map cut-outs over
 * them, and passes the whole through Reportify last. An empty geom_collection takes in the
 * measures of each silviculture collection under the job; a name limits measures and point
 * registrations to that collection and drops cut-outs tagged only for others. What cannot be read
 * is logged and left out, so that the rest still renders.
 */
#include "planner/skdocuments/template_data.h"

#include <array>
#include <cmath>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/reportify/reportify.h"
#include "base/text/encoding.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "base/value/record.h"
#include "geo/reproj/reproj.h"
#include "model/collection/read_values.h"
#include "model/messages/geometries.h"
#include "model/messages/report_values.h"
#include "model/presentation/lists.h"
#include "model/records/table_struct.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/jobrules/silviculture.h"
#include "planner/mapimages/mapimages.h"
#include "planner/skdocuments/documents.h"
#include "planner/skdocuments/plant_totals.h"
#include "sync/features/indexed.h"

namespace ovra::planner {
namespace {

constexpr std::string_view kSupplementaryPlanting = "Suppleringsplanting";
constexpr char kTitle[] = "Antall planter totalt";
constexpr char kSupplementaryTitle[] = "Antall planter som skal plantes/suppleres med totalt";

// A stored number that is no finite number counts 0.
double Finite(double number, std::string_view what) {
  // A single NaN or infinity would otherwise take over each sum it is added to.
  if (std::isfinite(number)) return number;
  log::Warnf("%v is no number (%v), counted as 0", what, number);
  return 0;
}

// Empty for a collection without a type field and also for a value that is missing or unreadable.
// Such measures share one group, whose template key is then the bare collection name.
std::string TypeIdValue(const model::Collection& col, const pb::PBValues& values) {
  const Result<model::LayerInfoPtr> info = col.Info();
  if (!info || *info == nullptr || (*info)->TypeIdField.empty()) return "";
  const Result<std::optional<std::string>> value =
      model::StringValueForAttrName(col, values, (*info)->TypeIdField);
  return value && *value ? **value : "";
}

// Ties a stored price model to the function that words its price. Both rules of a row in
// kPriceRules repeat the same names, because renderEstimatedTotalPrice tests only those of the
// first.
struct PriceRule {
  std::array<std::string_view, 3> names;  // The collection name contains one of these.
  std::string_view price_model;
  std::string (*text)(const model::Collection&, const pb::PBValues&);
};

// Widened to double before the callers multiply, so large values lose precision where whole
// numbers would overflow.
double Num(const model::Collection& col, const pb::PBValues& values, std::string_view name) {
  return static_cast<double>(model::IntValueForAttrNameNoErr(col, values, name));
}
double Area(const model::Collection& col, const pb::PBValues& values) {
  return Finite(model::DoubleValueForAttrNameNoErr(col, values, "area"), "area");
}
// The field forms store these texts with a decimal comma or point, as the template's "_float"
// keys read them.
double Decimal(const model::Collection& col, const pb::PBValues& values, std::string_view name) {
  // "0,5" and "0.5" both give 0.5; a text that does not parse as a finite number counts 0.
  const std::string decimal = model::StringValueForAttrNameNoErr(col, values, name);
  return text::ParseFiniteDouble(text::ReplaceAll(decimal, ",", ".")).value_or(0);
}

// 12.5 decares at a price of 400 give "kr 5000.00".
std::string PerDecare(const model::Collection& col, const pb::PBValues& values) {
  return Sprintf("kr %.02f", Area(col, values) * Num(col, values, "price"));
}
std::string PerHour(const model::Collection& col, const pb::PBValues& values) {
  return Sprintf("kr %.02f pr time", Num(col, values, "price"));
}
std::string PerMetre(const model::Collection& col, const pb::PBValues& values) {
  return Sprintf("kr %.02f pr meter", Num(col, values, "price"));
}
// The hours are not known, so only the plants are multiplied out and the work price stands as an
// hourly rate: 2000 plants at 0.5 with work at 300 give "kr 1000.00 pluss 300.00 pr time". In
// PerPlant the same field is a price for each plant.
std::string PlantsAndHours(const model::Collection& col, const pb::PBValues& values) {
  return Sprintf("kr %.02f pluss %.02f pr time",
                 Num(col, values, "_plants_total") * Decimal(col, values, "plant_price_Decimal2"),
                 Decimal(col, values, "work_price_Decimal2"));
}
// Plant and work price are added first: (0.5 + 0.5) * 2000 plants give "kr 2000.00".
std::string PerPlant(const model::Collection& col, const pb::PBValues& values) {
  return Sprintf("kr %.02f", (Decimal(col, values, "plant_price_Decimal2") +
                              Decimal(col, values, "work_price_Decimal2")) *
                                 Num(col, values, "_plants_total"));
}

// Matched anywhere in the collection name, so a prefix as in "UMPMarkberedningGeom" does not
// matter.
constexpr std::array<std::string_view, 3> kAreaMeasures = {"ForhandsryddingGeom",
                                                           "MarkberedningGeom", "UngskogpleieGeom"};
constexpr std::array<std::string_view, 3> kDitches = {"GrofterenskGeom", "", ""};
constexpr std::array<std::string_view, 3> kPlanting = {"PlantingGeom", "", ""};

// The first whose name matches decides: a name that matches a rule but none of its price models
// gets no price.
constexpr std::array<std::array<PriceRule, 2>, 3> kPriceRules = {{
    {{{kAreaMeasures, "Per dekar", PerDecare}, {kAreaMeasures, "Timespris", PerHour}}},
    {{{kDitches, "Per meter", PerMetre}, {kDitches, "Timespris", PerHour}}},
    {{{kPlanting, "Timespris", PlantsAndHours}, {kPlanting, "Per plante", PerPlant}}},
}};

bool NameMatches(std::string_view collection, const std::array<std::string_view, 3>& names) {
  for (std::string_view name : names) {
    // The empty names only pad the arrays to three. They have to be skipped, since each text
    // contains the empty one and a pad would match any collection.
    if (!name.empty() && collection.contains(name)) return true;
  }
  return false;
}

// The rows of a planting measure's table.
model::TableStruct PlantingTable(const PPlantingGeomCommon& g) {
  model::TableStruct table;
  const int64_t planned = PlannedPlantCount(g);
  // The plant types of slots 2 to 4 choose the layout; their tree kinds and shares do not. With
  // none of them set the rows carry no number, and the first slot's stored share is not used.
  if (g.PLANT_TYPE_2.empty() && g.PLANT_TYPE_3.empty() && g.PLANT_TYPE_4.empty()) {
    table.AddRow("Planter per daa", g.PLANTS_PER_DA);
    table.AddRow("Plantetype", g.TREE_KIND + " " + g.PLANT_TYPE);
    table.AddRow("Antall planter", planned);
    table.AddRow("Proveniens", g.PROVENIENS);
    table.AddRow("Behandling", g.PLANT_TREATMENT);
  } else {
    // The text members are references into `g`, so a slot must not outlive the measure.
    struct Slot {
      const std::string& tree_kind;
      const std::string& plant_type;
      int64_t percent;
      const std::string& proveniens;
      const std::string& treatment;
    };
    const std::array<Slot, 4> slots = {{
        {g.TREE_KIND, g.PLANT_TYPE, g.PLANT_TYPE_1_PERCENT, g.PROVENIENS, g.PLANT_TREATMENT},
        {g.TREE_KIND_2, g.PLANT_TYPE_2, g.PLANT_TYPE_2_PERCENT, g.PROVENIENS_2,
         g.PLANT_TREATMENT_2},
        {g.TREE_KIND_3, g.PLANT_TYPE_3, g.PLANT_TYPE_3_PERCENT, g.PROVENIENS_3,
         g.PLANT_TREATMENT_3},
        {g.TREE_KIND_4, g.PLANT_TYPE_4, g.PLANT_TYPE_4_PERCENT, g.PROVENIENS_4,
         g.PLANT_TREATMENT_4},
    }};
    for (size_t i = 0; i < slots.size(); ++i) {
      const Slot& slot = slots[i];
      // Slot 1 is shown even without a plant type. A skipped slot keeps its number: with slots 1
      // and 3 filled the rows are numbered 1 and 3.
      if (i > 0 && slot.plant_type.empty()) continue;
      const size_t n = i + 1;
      table.AddRow(Sprintf("Plantetype %d", n), slot.tree_kind + " " + slot.plant_type);
      table.AddRow(Sprintf("Planter per daa %d", n), PercentOf(slot.percent, g.PLANTS_PER_DA));
      table.AddRow(Sprintf("Andel plantetype %d (prosent)", n), slot.percent);
      // Each share is rounded by itself, so the parts need not add up to the planned count: two
      // halves of 101 plants give 51 each, 102 together.
      table.AddRow(Sprintf("Antall planter %d", n), PercentOf(slot.percent, planned));
      table.AddRow(Sprintf("Proveniens %d", n), slot.proveniens);
      table.AddRow(Sprintf("Behandling %d", n), slot.treatment);
    }
  }
  if (!g.JOB_TYPE.empty()) table.AddRow("Oppdragstype", g.JOB_TYPE);
  if (!g.PRICE_MODEL.empty()) table.AddRow("Prismodell", g.PRICE_MODEL);
  return table;
}

ValueMap Link(double lat, double lon, std::string comment) {
  // Formatted here, with six decimals: 60.4 becomes "60.400000".
  return {
      {"lat", Sprintf("%f", lat)}, {"lon", Sprintf("%f", lon)}, {"comment", std::move(comment)}};
}

// The sums and groups of a job's measures.
struct Measures {
  // Like the other members, filled up over several calls of AddMeasures, one for each child
  // collection.
  TotalPlantsTable totals;
  std::string title = kTitle;
  double area = 0;
  int64_t plants = 0;
  std::optional<int64_t> job_nr;
  ReportFeatures groups;
};

// Adds the measures of one child collection that refer to the job. A failed read and a read
// without features are both logged as errors and leave `measures` as it was, so the other
// collections still count. The name of the job collection serves the log only.
void AddMeasures(const syncdbs::SyncDbs& dbs, std::string_view job_collection,
                 const pb::ConfigSyncCollectionChild& child, std::string_view global_id,
                 Measures& measures) {
  const Result<syncfeatures::CollectionResult> read =
      syncfeatures::PBFeaturesForIndexedStringAttributeValue(dbs, child.referencefield(), global_id,
                                                             child.collectionname());
  if (!read || read->Features.features().empty()) {
    log::Errorf("Unable to find databases with parent collection %v: %v", job_collection,
                read ? std::string("no features") : read.error().text());
    return;
  }
  const model::Collection& col = *read->Coll;
  for (const pb::PBSlimFeature& geometry : read->Features.features()) {
    const pb::PBValues& values = geometry.values();
    ValueMap map = model::ReportValues(read->Features.fields(), values);
    // Put in after the stored attributes, so the computed text wins over a stored one of the same
    // name.
    map["_estimated_total_price"] = renderEstimatedTotalPrice(col, values);
    const Result<std::optional<int64_t>> job_nr =
        model::IntValueForAttrName(col, values, "_job_nr");
    // Each measure overwrites this, also with nothing when it has no number, so the value of the
    // measure read last is what remains.
    measures.job_nr = job_nr ? *job_nr : std::nullopt;
    if (col.Name.ends_with("PlantingGeom")) {
      if (model::StringValueForAttrNameNoErr(col, values, "job_type") == kSupplementaryPlanting) {
        // One supplementary planting is enough to give the whole document this title; later
        // measures do not set it back.
        measures.title = kSupplementaryTitle;
      }
      accumulateTotalPlantsTable(col, geometry, measures.totals);
    }
    addGeomValuesSetByCodeGeneratedStuff(col, geometry, map);
    // The map is given away here, so keys for the measure have to be set before this line.
    measures.groups.Adding(std::move(map), col.Name, TypeIdValue(col, values));
    // The sum stops at the limit of 64 bits and does not wrap. It adds up the stored totals of
    // each measure type, whereas the plant table computes its counts from density and area.
    measures.plants = SaturatingAdd(measures.plants,
                                    model::IntValueForAttrNameNoErr(col, values, "_plants_total"));
    // The area of each measure counts, also where measures cover the same ground: 12.5 decares of
    // soil preparation and two plantings of 10 make 32.5. The table in `totals` takes in planting
    // measures only.
    measures.area += Area(col, values);
  }
}

}  // namespace

void ReportFeatures::Adding(ValueMap feature, std::string_view collection,
                            std::string_view type_id) {
  for (ReportFeatureCollection& group : groups) {
    // The pair of collection and type identifies a group. TypeIdField holds the value found by
    // TypeIdValue, not the name of a field. Groups stand in the order of their first measure, and
    // features in the order they are added.
    if (group.Collection == collection && group.TypeIdField == type_id) {
      group.Features.emplace_back(std::move(feature));
      return;
    }
  }
  groups.push_back({{Value(std::move(feature))}, std::string(collection), std::string(type_id)});
}

std::string renderEstimatedTotalPrice(const model::Collection& col, const pb::PBValues& values) {
  // The texts are compared exactly. A planting with the price model "Per dekar" matches the
  // planting row but neither of its rules, so it ends with the text that refers to the job
  // details.
  for (const auto& rules : kPriceRules) {
    if (!NameMatches(col.Name, rules[0].names)) continue;
    const std::string model = model::StringValueForAttrNameNoErr(col, values, "price_model");
    for (const PriceRule& rule : rules) {
      if (model == rule.price_model) return rule.text(col, values);
    }
    break;
  }
  return "Se oppdragsdetaljer";
}

void addGeomValuesSetByCodeGeneratedStuff(const model::Collection& col,
                                          const pb::PBSlimFeature& geometry, ValueMap& map) {
  // Narrower than the test in AddMeasures: "UMPPlantingGeom" passes both, while a name without the
  // second P before "lanting" adds to the totals but gets no table of its own.
  if (!col.Name.ends_with("PPlantingGeom")) return;
  const Result<PPlantingGeomCommon> read = ReadPlantingGeom(col, geometry);
  if (!read) {
    log::Warnf("Unable to get struct for PPlantingGeomCommon: %v", read.error());
    return;
  }
  // Set before the table is converted, so the template can still tell a supplementary planting
  // when that conversion fails.
  map["is_supplementary_planting"] = read->JOB_TYPE == kSupplementaryPlanting;
  Result<ValueMap> table = PlantingTable(*read).ToJSON();
  if (!table) {
    log::Warnf("Unable to convert table to JSON: %v", table.error());
    return;
  }
  log::Debugf("Adding planting table %v", Value(*table));
  map["plantingTable"] = *std::move(table);
}

ValueList parkingLinks(const pb::PBFeatures* points, const model::Collection* points_col,
                       const pb::PBGeoJpg& image) {
  ValueList links;
  if (points == nullptr || points_col == nullptr) return links;
  for (const pb::PBSlimFeature& registration : points->features()) {
    const std::optional<geometry::Geometry> geom = model::Geometry(registration.geometry());
    // Registrations without a geometry, or with one that is no point, are passed over. The pointer
    // leads into `geom` and is valid for this pass of the loop only.
    const geometry::Point* point = geom ? geom->As<geometry::Point>() : nullptr;
    if (point == nullptr) continue;
    const pb::PBValues& values = registration.values();
    // The theme has to match in case as well; "parkering" is not taken.
    if (model::StringValueForAttrNameNoErr(*points_col, values, "_tema") != "Parkering") continue;
    if (!model::Contains(image, *point)) continue;
    const reproj::XY degrees = reproj::Project25833To4326(point->x, point->y, 5);
    // After the projection x is the longitude and y the latitude, while Link takes the latitude
    // first.
    links.emplace_back(Link(degrees.y, degrees.x,
                            model::StringValueForAttrNameNoErr(*points_col, values, "comment")));
  }
  return links;
}

// The cut-outs of the job that suit the measure collection, in the order of their attachments. One
// that cannot be fetched or holds no image is logged and skipped, and a failed listing gives an
// empty list, so a document can be made without its maps.
std::vector<StoredCutout> storedCutouts(const PlannerStatePtr& state, std::string_view global_id,
                                        std::string_view job_collection,
                                        std::string_view geom_collection) {
  std::vector<StoredCutout> cutouts;
  const Strings names = MapImageAttachmentFileNames(state, job_collection, global_id);
  if (!names.Failure.empty()) {
    log::Errorf("Unable to create geojpgs for %v in %v: %v", global_id, job_collection,
                names.Failure);
    return cutouts;
  }
  for (size_t i = 0; i < names.Values.size(); ++i) {
    const std::string& name = names.Values[i];
    Result<pb::PBGeoJpgs> images = MapImagesNamed(state, job_collection, global_id, name);
    if (!images) {
      log::Errorf("Unable to fetch image attachment %v for %v in %v: %v", name, global_id,
                  job_collection, images.error());
      continue;
    }
    if (images->values().empty()) {
      log::Errorf("Missing geojpg for %v", name);
      continue;
    }
    // Only the first image of an attachment is used. It is moved out of `images` below, which is
    // not read again.
    pb::PBGeoJpg& image = *images->mutable_values(0);
    // A cut-out without tags suits each measure type, and an empty geom_collection takes them all
    // whatever their tags. One tagged only "UMPMarkberedningGeom" is left out of a planting's
    // document.
    if (!geom_collection.empty() && !image.tags().empty() &&
        !model::HasTag(image, geom_collection)) {
      continue;
    }
    // The position counts attachments from 1, skipped ones included: when the second of three
    // cannot be read, the others keep 1 and 3, and a caption such as "Utsnitt 3" stays with its
    // image.
    cutouts.push_back({.position = i + 1, .image = std::move(image)});
  }
  return cutouts;
}

// The job's point registrations, reduced to those that name the measure collection when one is
// given. Nothing is returned when they cannot be read, which parkingLinks treats as no parking
// places.
std::optional<syncfeatures::CollectionResult> pointRegistrations(const PlannerStatePtr& state,
                                                                 std::string_view global_id,
                                                                 std::string_view geom_collection) {
  const std::string collection =
      orgconfig::CollectionNameRegistreringerPunkt(state->orgConfig.get());
  Result<syncfeatures::CollectionResult> read =
      state->syncDbs == nullptr
          ? Result<syncfeatures::CollectionResult>(Errorf("sync databases not set up"))
          : syncfeatures::PBFeaturesForIndexedStringAttributeValue(
                *state->syncDbs, kParentGlobalIdField, global_id, collection);
  if (!read) {
    log::Errorf("Unable to fetch point registrations: %v", read.error());
    return std::nullopt;
  }
  if (!geom_collection.empty()) {
    // Works on the result in place, so the returned features already suit the collection and
    // parkingLinks does not test it again.
    model::FilterFeatures(*read->Coll, read->Features, "_referenceCollection", geom_collection);
  }
  return *std::move(read);
}

ValueList geoJpgs(PlannerEnv&, const PlannerStatePtr& state, std::string_view global_id,
                  std::string_view job_collection, std::string_view geom_collection,
                  const pb::PBFeatures* points, const model::Collection* points_col) {
  ValueList cutouts;
  for (const StoredCutout& stored :
       storedCutouts(state, global_id, job_collection, geom_collection)) {
    const pb::PBGeoJpg& image = stored.image;
    ValueMap cutout = {{"b64", text::Base64Encode(image.bytes())}};
    std::string caption =
        image.comment().empty() ? Sprintf("Utsnitt %v", stored.position) : image.comment();
    // Without a measure collection the cut-out carries only its caption, even when parking places
    // lie on it. For a measure it carries the caption and a link to each parking place inside;
    // when there are none, a single link to the image's own position takes the caption as its
    // comment, and the cut-out itself has none.
    if (geom_collection.empty()) {
      cutout["comment"] = std::move(caption);
    } else if (ValueList links = parkingLinks(points, points_col, image); !links.empty()) {
      cutout["comment"] = std::move(caption);
      cutout["links"] = std::move(links);
    } else {
      cutout["links"] = ValueList{Link(image.lat(), image.lon(), std::move(caption))};
    }
    cutouts.emplace_back(std::move(cutout));
  }
  return cutouts;
}

ValueMap skFeatureDataMap(PlannerEnv& env, const PlannerStatePtr& state, std::string_view global_id,
                          std::string_view job_collection, std::string_view geom_collection,
                          std::string_view watermark, std::string_view language,
                          const pb::PBFeature* job) {
  Measures measures;
  const pb::ConfigSync* sync = state->orgConfig != nullptr ? &state->orgConfig->sync() : nullptr;
  if (sync != nullptr && state->syncDbs != nullptr) {
    for (const pb::ConfigSyncCollectionChild& child :
         orgconfig::Children(sync->collections(), job_collection)) {
      // The job collection may have children that are no silviculture measures; those are left out
      // of sums and groups alike.
      if (!orgconfig::CollectionHasFeature(*sync, child.collectionname(), kSkogkulturGeomFeature)) {
        continue;
      }
      if (!geom_collection.empty() && child.collectionname() != geom_collection) continue;
      AddMeasures(*state->syncDbs, job_collection, child, global_id, measures);
    }
  }

  // The job's attributes go in first, so the keys set below replace stored ones of the same name.
  // "_job_nr" and "_plants_total" are replaced only when the measures supply a value, and
  // otherwise stay as the job has them.
  ValueMap map = job != nullptr ? model::ReportValues(*job) : ValueMap();
  map["plants_total_title"] = measures.title;
  ValueList rows;
  for (const TotalPlants& row : measures.totals.Rows(language)) {
    rows.emplace_back(ValueMap{{"PlantType", row.PlantType}, {"Count", row.Count}});
  }
  map["plants_total_table"] = std::move(rows);
  // The language is part of the key, since a mustache section can test whether a key is set but
  // cannot compare its value: "norsk" sets "language_is_norsk".
  map[Sprintf("language_is_%s", language)] = true;
  log::Debugf("Language is %v", language);
  for (ReportFeatureCollection& group : measures.groups.groups) {
    // Collection and type are joined without a separator: type "Standard" in "UMPPlantingGeom" is
    // found under "UMPPlantingGeomStandard". The features are moved out, so the groups are spent
    // after this loop.
    map[group.Collection + group.TypeIdField] = std::move(group.Features);
  }
  // The layout is spelled with the reference date 2 January 2006, so the day comes first: 5 March
  // 2026 gives "05/03-2026".
  map["now"] = oqtime::Format(DocumentTime(*state), "02/01-2006", oqtime::DeviceLocation());
  // Set even without measures, as "0.00", and so it replaces any area that the job itself stores.
  map["area"] = Sprintf("%.2f", measures.area);
  if (!watermark.empty()) map["watermark"] = std::string(watermark);
  if (measures.job_nr) map["_job_nr"] = Sprintf("%d", *measures.job_nr);
  if (measures.plants > 0) map["_plants_total"] = measures.plants;

  const std::optional<syncfeatures::CollectionResult> points =
      pointRegistrations(state, global_id, geom_collection);
  if (!geom_collection.empty()) {
    map["_type"] = sync != nullptr ? orgconfig::AliasForCollection(*sync, geom_collection)
                                   : std::string(geom_collection);
  }
  // Looked up with contains first, because operator[] would add an empty entry. The text "20260001
  // (Planting), 20260002 (Planting)" becomes a list of two that the template can loop over; a
  // value that is no text is left alone.
  if (const Value* job_nrs = map.contains("_job_nrs") ? &map["_job_nrs"] : nullptr;
      job_nrs != nullptr && job_nrs->IfText() != nullptr) {
    map["_job_nrs"] = text::Split(*job_nrs->IfText(), ", ");
  }
  // The pointers lead into `points`, which has to live until this call returns.
  map["geojpgs"] =
      geoJpgs(env, state, global_id, job_collection, geom_collection,
              points ? &points->Features : nullptr, points ? points->Coll.get() : nullptr);
  // Has to come last: it works on the finished map, and a value put in afterwards would reach the
  // template unformatted.
  Reportify(map, {.NoRounding = false, .ParseDecimals = true});
  return map;
}

// A null `job` is allowed: the page then lacks the job's own attributes but still has what the
// measures and attachments give. A template that cannot be rendered is the failure this returns;
// gaps in the data are only logged.
Result<std::string> _renderSkFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                     std::string_view global_id, std::string_view job_collection,
                                     std::string_view geom_collection,
                                     std::string_view template_text, std::string_view watermark,
                                     std::string_view language, const pb::PBFeature* job) {
  const ValueMap map = skFeatureDataMap(env, state, global_id, job_collection, geom_collection,
                                        watermark, language, job);
  Result<std::string> html = mustache::Render(template_text, Value(map));
  // The page holds the forest owner's name and address, which stay out of the log.
  if (html) log::Debugf("Rendered template: %v", Sprintf("<%d bytes>", html->size()));
  return html;
}

}  // namespace ovra::planner
