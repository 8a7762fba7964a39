/*
 * Builds a report table with the averages per stand of a job's control counts, for planting and
 * for young-stand care. createAverageControlCountsTable reads the count records, an extract
 * function groups them by stand, and an add function writes a row for each stand. The aggregates
 * hold a list of stand keys beside their maps, which keeps the rows in the order in which the
 * stands first appear. For planting, a resolver made from the job's child features supplies titles
 * and can find a stand from a count's position.
 */
#include "zedavudav/reports/averages.h"

#include <algorithm>
#include <cmath>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json_util.h"
#include "geo/geometry/containment.h"
#include "geo/geometry/encoding.h"
#include "model/collection/read_values.h"
#include "model/messages/geometries.h"
#include "model/presentation/titles.h"
#include "model/records/job_types.h"
#include "sync/features/indexed.h"

namespace ovra::reports {
namespace {

constexpr char kAveragesTitle[] = "Gjennomsnitt av tellinger per bestand";
// The row that gathers the planting counts for which no stand was found.
constexpr char kUnknownStandTitle[] = "Ukjent tiltak/bestand";

// Collections differ in which stand attributes they have, so this is asked before one is read.
bool Defines(const model::Collection& col, std::string_view name) {
  return col.FieldForName(name) != nullptr;
}

// The attribute's text when it is stored as text; otherwise empty.
std::string TextValue(const model::Collection& col, const pb::PBValues& values,
                      std::string_view name) {
  // A failed lookup gives an empty text too. A number is not turned into text, so a `bestand_str`
  // stored as a number makes young-stand care go on to `bestand`.
  const Result<const pb::PBValue*> entry = model::valueForAttrName(col, values, name);
  if (!entry || *entry == nullptr || (*entry)->value_case() != pb::PBValue::kStringVal) return {};
  return (*entry)->stringval();
}

// The attribute's integer value; none when it holds no value or not an integer.
std::optional<int64_t> IntValue(const model::Collection& col, const pb::PBValues& values,
                                std::string_view name) {
  // An error becomes none, so the caller can't tell a value that is no integer from a missing one.
  // HoldsAValue makes that difference where it matters.
  Result<std::optional<int64_t>> value = model::IntValueForAttrName(col, values, name);
  return value ? *value : std::nullopt;
}

// Tells a count that was left out from one that was entered as 0: the 0 lowers the average of its
// stand.
bool HoldsAValue(const model::Collection& col, const pb::PBValues& values, std::string_view name) {
  const Result<const pb::PBValue*> entry = model::valueForAttrName(col, values, name);
  return entry && model::HoldsValue(*entry);
}

// "%.1f (%.0f%%)" of each average and its share of `sum`, or "0.0" when the sum is 0.
std::string ShareCell(double average, double sum) {
  // Without this test a stand with nothing counted would divide by zero. An average of 30 in a sum
  // of 120 shows "30.0 (25%)".
  if (sum == 0) return "0.0";
  return Sprintf("%.1f (%.0f%%)", average, average / sum * 100);
}

// The aggregates as the log shows them: a stand's name and title, which someone typed and which
// may name a person, by their length alone, and each stand apart by its row.
PlantingCountAggregatesAllStands ForLog(const PlantingCountAggregatesAllStands& counts) {
  PlantingCountAggregatesAllStands logged;
  for (size_t row = 0; row < counts.StandKeys.size(); ++row) {
    const std::string& key = counts.StandKeys[row];
    std::string shown = key;
    // The prefix is 6 characters long, and what follows it is the typed name. Keys that start with
    // "geom:", and "unknown", hold no typed name and are logged as they are.
    if (key.starts_with("stand:")) {
      // Without the row, two names of the same length would share a key and overwrite each other
      // in the logged maps.
      shown = Sprintf("stand:%v (row %d)", text::TextSizeForLog(key.substr(6)), row + 1);
    }
    logged.StandKeys.push_back(shown);
    if (const auto title = counts.StandTitles.find(key); title != counts.StandTitles.end()) {
      logged.StandTitles[shown] = text::TextSizeForLog(title->second);
    }
    if (const auto found = counts.Counts.find(key); found != counts.Counts.end()) {
      logged.Counts[shown] = found->second;
    }
  }
  return logged;
}

// The same for young-stand care, whose stand keys are the names or numbers themselves: a number
// is shown as it is.
UnskogpleieCountAggregatesAllStands ForLog(const UnskogpleieCountAggregatesAllStands& counts) {
  UnskogpleieCountAggregatesAllStands logged;
  for (size_t row = 0; row < counts.StandKeys.size(); ++row) {
    const std::string& key = counts.StandKeys[row];
    const std::string shown =
        text::IsDigits(key) ? key : Sprintf("%v (row %d)", text::TextSizeForLog(key), row + 1);
    logged.StandKeys.push_back(shown);
    if (const auto found = counts.Counts.find(key); found != counts.Counts.end()) {
      logged.Counts[shown] = found->second;
    }
  }
  return logged;
}

// The sum of the heights over their number. Only heights so large that their sum overflows to an
// infinity take a running mean, which stays within their range: it may differ from the plain mean
// in the last bit, and so show 22.0 where the plain mean of 13.9 and 30.2 shows 22.1.
double Mean(const std::vector<double>& values) {
  // A stand without heights shows 0.0 and doesn't divide by zero.
  if (values.empty()) return 0;
  double sum = 0;
  for (const double value : values) sum += value;
  if (std::isfinite(sum)) return sum / static_cast<double>(values.size());
  double mean = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double count = static_cast<double>(i + 1);
    // Both terms are divided before they are subtracted, as the difference of two huge values with
    // opposite signs could itself overflow. For 2 and 4 the mean goes from 2 to 2 + 4/2 - 2/2 = 3.
    mean += values[i] / count - mean / count;
  }
  return mean;
}

}  // namespace

// Each count is scaled by its own type before the mean is taken, so a stand may mix types. A count
// of 8 with type "3-99" and one of 12 with another type give 160 and 120, and the average 140. An
// empty type takes the factor 10.
double perDecareAverage(const std::vector<Count>& counts) {
  if (counts.empty()) return 0;
  double sum = 0;
  for (const Count& count : counts) sum += count.Value * (count.Type == "3-99" ? 20 : 10);
  return sum / static_cast<double>(counts.size());
}

// Collects the titles and outlines of the job's stands. Without child features or their collection
// there is no resolver, and the stands are then known by what the counts themselves say.
std::optional<plantingStandResolver> newPlantingStandResolver(
    const pb::PBFeatures* children, const model::CollectionPtr& child_col) {
  if (children == nullptr || child_col == nullptr) return std::nullopt;
  plantingStandResolver resolver;
  for (const pb::PBSlimFeature& child : children->features()) {
    // A child without a usable id can't be referred to by a count, so it is logged and skipped
    // while the others are kept.
    const Result<std::string> id = model::GlobalIdFromValues(*child_col, child.values());
    if (!id || id->empty()) {
      if (id) {
        log::Warnf("Unable to resolve planting geom global id: %v", "empty global id");
      } else {
        log::Warnf("Unable to resolve planting geom global id: %v", id.error());
      }
      continue;
    }
    std::string title = model::Title(*child_col, "no", child.values());
    // A title equal to the collection's name would be the same for each stand and tell none apart,
    // so the stand number is tried next and the id last.
    if (title.empty() || title == child_col->Name) {
      title = model::StringValueForAttrNameNoErr(*child_col, child.values(), "bestand");
    }
    if (title.empty()) title = *id;
    // Key and title are stored before the geometry is looked at: a stand without an outline can
    // still give its title to a count that names its id.
    resolver.standKeys.push_back(*id);
    resolver.standTitles[*id] = std::move(title);
    if (!child.has_geometry()) continue;
    const std::optional<geometry::Geometry> geom =
        model::DecodeStoredGeometry(child.geometry().geom());
    if (!geom) continue;
    // Other kinds of geometry get no outline, and resolvePoint passes such a stand over.
    if (const auto* polygons = geom->As<geometry::MultiPolygon>()) {
      resolver.standPolygons[*id] = geometry::NewAgsPolygonGeometryFromMultiGeom(*polygons);
    }
  }
  return resolver;
}

// Finds the stand whose outline holds the count's position. The outlines are tried in the order of
// the child features, so where two overlap the first one wins. There is no result for a count
// without a point geometry, or with one outside the known outlines.
std::optional<std::pair<std::string, std::string>> plantingStandResolver::resolvePoint(
    const pb::PBSlimFeature& record) const {
  if (!record.has_geometry()) return std::nullopt;
  const std::optional<geometry::Geometry> geom =
      model::DecodeStoredGeometry(record.geometry().geom());
  const auto* point = geom ? geom->As<geometry::Point>() : nullptr;
  // A point may be stored with coordinates that are not numbers, and these can't be tested against
  // an outline.
  if (point == nullptr || std::isnan(point->x) || std::isnan(point->y)) return std::nullopt;
  const geometry::PointGeometry position{.X = point->x, .Y = point->y};
  for (const std::string& key : standKeys) {
    const auto outline = standPolygons.find(key);
    if (outline == standPolygons.end()) continue;
    if (!geometry::PolygonContainsPoint(outline->second, position)) continue;
    const auto title = standTitles.find(key);
    return std::pair{key,
                     title == standTitles.end() || title->second.empty() ? key : title->second};
  }
  return std::nullopt;
}

// Tries the sources in a fixed order: the id of the stand's geometry, the stand as text, the stand
// as a number, and last the position. The prefixes "geom:" and "stand:" keep an id and a typed
// name with the same text in separate rows. An empty key means that nothing was found. The
// resolver may be null, in which case an id is its own title and the position is not tried.
std::pair<std::string, std::string> plantingStandKeyAndTitle(
    const pb::PBSlimFeature& record, const model::Collection& col,
    const plantingStandResolver* resolver) {
  const pb::PBValues& values = record.values();
  if (Defines(col, "_geomGlobalId")) {
    const std::string id = model::StringValueForAttrNameNoErr(col, values, "_geomGlobalId");
    if (!id.empty()) {
      std::string title = id;
      if (resolver != nullptr) {
        const auto known = resolver->standTitles.find(id);
        if (known != resolver->standTitles.end() && !known->second.empty()) title = known->second;
      }
      return {"geom:" + id, std::move(title)};
    }
  }
  if (Defines(col, "bestand_str")) {
    const std::string stand = model::StringValueForAttrNameNoErr(col, values, "bestand_str");
    if (!stand.empty()) return {"stand:" + stand, stand};
  }
  if (Defines(col, "bestand") && model::HasValueNoErr(col, values, "bestand")) {
    // A number kept as a decimal, or one with letters, is the stand the count tables show: read
    // as a whole number it would put every such count in one stand 0.
    const std::optional<int64_t> number = IntValue(col, values, "bestand");
    // The number 12 gives "stand:12", the same key as the text "12", so counts stored either way
    // share a row.
    const std::string stand = number ? std::to_string(*number)
                                     : model::StringValueForAttrNameNoErr(col, values, "bestand");
    if (!stand.empty()) return {"stand:" + stand, stand};
  }
  if (resolver != nullptr) {
    if (auto found = resolver->resolvePoint(record)) {
      // The same prefix as for a stored id, so a count placed by its position joins those that
      // name that stand.
      return {"geom:" + found->first, std::move(found->second)};
    }
  }
  return {};
}

// Groups the counts by stand. Each list gets one entry per record for every known field that the
// response lists, which makes the lists the sole source for the averages.
PlantingCountAggregatesAllStands extractBestandAveragesForPlanting(
    const std::vector<pb::PBSlimFeature>& records, const pb::PBFields& fields,
    const model::Collection& col, const plantingStandResolver* resolver) {
  PlantingCountAggregatesAllStands all;
  for (const pb::PBSlimFeature& record : records) {
    auto [key, title] = plantingStandKeyAndTitle(record, col, resolver);
    if (key.empty()) {
      log::Warnf("Found planting telling without stand/geom reference");
      // Such counts are gathered in one row of their own, so they still appear in the report.
      key = "unknown";
      title = kUnknownStandTitle;
    }
    // Tested before `all.Counts[key]` below creates the entry; afterwards each stand would look
    // known and get no row. The title comes from the first count of the stand.
    if (!all.Counts.contains(key)) {
      all.StandKeys.push_back(key);
      all.StandTitles[key] = title;
    }
    PlantingCountAggregates& stand = all.Counts[key];
    const std::string type = TextValue(col, record.values(), "countType");
    for (const pb::PBField& field : fields.fields()) {
      // Fields with other names are ignored. A field that the response doesn't list leaves its
      // list empty in every stand, and addAverageTablePlanting then leaves out its column.
      std::vector<Count>* list = field.name() == "count"           ? &stand.Count
                                 : field.name() == "natural"       ? &stand.Natural
                                 : field.name() == "num_planted_f" ? &stand.NumPlantedF
                                 : field.name() == "num_planted_g" ? &stand.NumPlantedG
                                                                   : nullptr;
      if (list == nullptr) continue;
      const std::optional<int64_t> value = IntValue(col, record.values(), field.name());
      // A missing value counts as 0 and takes part in the average: 10 and a missing value, with
      // the factor 10, give (100 + 0) / 2 = 50. Young-stand care skips such a value instead.
      list->push_back({.Type = type, .Value = static_cast<double>(value.value_or(0))});
    }
  }
  return all;
}

// Writes one row per stand: its title, an average with its share for each column shown, and the
// sum. The columns depend on the data, so the titles are gathered before the section is made.
ReportTableSectionBuilder addAverageTablePlanting(ReportBuilder& builder,
                                                  const PlantingCountAggregatesAllStands& counts) {
  JSONDump(ForLog(counts), "addAverageTablePlanting");
  using Column = std::vector<Count> PlantingCountAggregates::*;
  struct PlantColumn {
    const char* title;
    Column list;
  };
  // The order here is the order of the columns. Each entry ties a title to the member that holds
  // its counts, so `shown` and `titles` stay in step.
  static constexpr PlantColumn kColumns[] = {
      {"Antall plantede per/daa", &PlantingCountAggregates::Count},
      {"Antall naturlige per/daa", &PlantingCountAggregates::Natural},
      {"Antall plantede gran per/daa", &PlantingCountAggregates::NumPlantedG},
      {"Antall plantede furu per/daa", &PlantingCountAggregates::NumPlantedF},
  };
  std::vector<Column> shown;
  Names titles = {"Bestand"};
  for (const PlantColumn& column : kColumns) {
    // One stand with entries is enough to show the column; the other stands then have 0.0 in it.
    const bool any = std::ranges::any_of(
        counts.Counts, [&](const auto& stand) { return !(stand.second.*column.list).empty(); });
    if (!any) continue;
    shown.push_back(column.list);
    titles.emplace_back(column.title);
  }
  titles.emplace_back("Sum");
  ReportTableSectionBuilder table = builder.WithEmptyTableSection(kAveragesTitle, titles, titles);
  // Stands in for a key that has no counts, so that its row is still written, with zeros.
  static const PlantingCountAggregates kNoCounts;
  for (const std::string& key : counts.StandKeys) {
    const auto found = counts.Counts.find(key);
    const PlantingCountAggregates& stand = found == counts.Counts.end() ? kNoCounts : found->second;
    std::vector<double> averages;
    double sum = 0;
    // The averages are gathered first, as a share needs the sum of the whole row. Averages of 120
    // and 40 give "120.0 (75%)", "40.0 (25%)" and the sum "160.0".
    for (const Column list : shown) {
      averages.push_back(perDecareAverage(stand.*list));
      sum += averages.back();
    }
    const auto title = counts.StandTitles.find(key);
    std::vector<std::string> cells = {title == counts.StandTitles.end() ? "" : title->second};
    for (const double average : averages) cells.push_back(ShareCell(average, sum));
    cells.push_back(Sprintf("%.1f", sum));
    table.WithAdditionalTableRow(std::move(cells));
  }
  return table;
}

// Groups the counts by stand, with the plain name or number as key and as the text shown in the
// row. Positions are not used here, and there is no resolver.
UnskogpleieCountAggregatesAllStands extractBestandAveragesForUngskogpleie(
    const std::vector<pb::PBSlimFeature>& records, const pb::PBFields& fields,
    const model::Collection& col) {
  UnskogpleieCountAggregatesAllStands all;
  for (const pb::PBSlimFeature& record : records) {
    const pb::PBValues& values = record.values();
    std::string key;
    if (Defines(col, "bestand_str")) key = TextValue(col, values, "bestand_str");
    if (key.empty() && Defines(col, "bestand")) {
      // A number kept as a decimal, or one with letters, is its own stand, as for planting; only a
      // count without a number is stand 0.
      const std::optional<int64_t> number = IntValue(col, values, "bestand");
      key = number ? std::to_string(*number)
                   : model::StringValueForAttrNameNoErr(col, values, "bestand");
      if (key.empty()) key = "0";
    }
    // Reached when the collection has no `bestand` attribute and the text is empty as well; with
    // that attribute the key would be "0". Such a count is left out of the table.
    if (key.empty()) {
      log::Warnf("Found telling without bestand?");
      continue;
    }
    if (!all.Counts.contains(key)) all.StandKeys.push_back(key);
    UnskogpleieCountAggregates& stand = all.Counts[key];
    const std::string type = TextValue(col, values, "countType");
    for (const pb::PBField& field : fields.fields()) {
      const std::string& name = field.name();
      std::vector<Count>* counts = name == "count_before" ? &stand.CountBefore
                                   : name == "count_g"    ? &stand.CountG
                                   : name == "count_f"    ? &stand.CountF
                                   : name == "count_l"    ? &stand.CountL
                                                          : nullptr;
      if (counts != nullptr) {
        // A count that was not filled in is skipped and so doesn't lower the average. One that
        // holds something other than an integer counts as 0.
        if (!HoldsAValue(col, values, name)) continue;
        counts->push_back(
            {.Type = type, .Value = static_cast<double>(IntValue(col, values, name).value_or(0))});
        continue;
      }
      std::vector<double>* heights = name == "height_before_Decimal2"  ? &stand.HeightBeforeDecimal2
                                     : name == "height_after_Decimal2" ? &stand.HeightAfterDecimal2
                                                                       : nullptr;
      if (heights == nullptr) continue;
      // Heights are read as text; one stored in another form gives an empty text and is skipped.
      const std::string text = TextValue(col, values, name);
      if (text.empty()) continue;
      // Text that isn't a finite number is skipped without a log line. As Mean gets finite values,
      // its sum can become infinite just by overflow.
      if (const Result<double> height = text::ParseFiniteDouble(text)) heights->push_back(*height);
    }
  }
  return all;
}

ReportTableSectionBuilder addAverageTableUngskogpleie(
    ReportBuilder& builder, const UnskogpleieCountAggregatesAllStands& counts) {
  JSONDump(ForLog(counts), "addAverageTableUngskogpleie");
  // The first list has the titles that are shown and the second the names of the same columns.
  // Both lists and the cells of the rows below must keep one order, as they match by position
  // alone.
  ReportTableSectionBuilder table = builder.WithEmptyTableSection(
      kAveragesTitle,
      {"Bestand", "Antall før per/daa", "Antall gran etter per/daa", "Antall furu etter per/daa",
       "Antall lauv etter per/daa", "Antall etter per/daa", "Høyde før", "Høyde etter"},
      {"bestand", "count_before_average", "count_g_average", "count_f_average", "count_l_average",
       "count_average_sum", "height_before_Decimal2_average", "height_after_Decimal2_average"});
  static const UnskogpleieCountAggregates kNoCounts;
  for (const std::string& key : counts.StandKeys) {
    const auto found = counts.Counts.find(key);
    const UnskogpleieCountAggregates& stand =
        found == counts.Counts.end() ? kNoCounts : found->second;
    const double spruce = perDecareAverage(stand.CountG);
    const double pine = perDecareAverage(stand.CountF);
    const double broadleaf = perDecareAverage(stand.CountL);
    // The sum covers the trees left after the work. The count before it stands outside the sum and
    // so has no share.
    const double sum = (spruce + pine) + broadleaf;
    table.WithAdditionalTableRow({
        key,
        Sprintf("%.1f", perDecareAverage(stand.CountBefore)),
        ShareCell(spruce, sum),
        ShareCell(pine, sum),
        ShareCell(broadleaf, sum),
        Sprintf("%.1f", sum),
        Sprintf("%.1f", Mean(stand.HeightBeforeDecimal2)),
        Sprintf("%.1f", Mean(stand.HeightAfterDecimal2)),
    });
  }
  return table;
}

// Adds the averages section to the report for one job. An unsupported job type, a failed read or a
// job without counts is logged and leaves the report as it was, so the caller gets no error.
void createAverageControlCountsTable(const syncfeatures::SyncDbs& dbs,
                                     std::string_view job_global_id,
                                     std::string_view parent_attribute, std::string_view prefix,
                                     std::string_view job_type, ReportBuilder& builder,
                                     const jobs::JobFeature* job) {
  if (job_type != "Planting" && job_type != "Ungskogpleie") {
    log::Infof("Average counts table not supported for %v",
               model::SkogkulturJobType{.Code = std::string(job_type)}.String());
    return;
  }
  // The prefix UM and the type Planting give the collection "UMPlantingTelling".
  const std::string collection = text::Concat({prefix, job_type, "Telling"});
  const Result<syncfeatures::CollectionResult> read =
      syncfeatures::PBFeaturesForIndexedStringAttributeValue(dbs, parent_attribute, job_global_id,
                                                             collection);
  // A failed read and an empty one end alike, without a section; they differ in the log text.
  if (!read || read->Features.features().empty()) {
    if (read) {
      log::Warnf("Err tellinger %v", "<nil>");
    } else {
      log::Warnf("Err tellinger %v", read.error());
    }
    return;
  }
  const std::vector<pb::PBSlimFeature> records(read->Features.features().begin(),
                                               read->Features.features().end());
  if (job_type == "Planting") {
    std::optional<plantingStandResolver> resolver;
    // Without the job there are no outlines or titles: a count that names a geometry id shows that
    // id, and one with nothing but a position ends in the unknown row.
    if (job != nullptr) resolver = newPlantingStandResolver(&job->ChildFeatures, job->ChildColl);
    // The resolver is passed as a pointer into the local optional, which lives until the
    // extraction is done. The rows are added inside the call, so the returned section isn't needed
    // here.
    addAverageTablePlanting(
        builder, extractBestandAveragesForPlanting(records, read->Features.fields(), *read->Coll,
                                                   resolver ? &*resolver : nullptr));
    return;
  }
  addAverageTableUngskogpleie(builder, extractBestandAveragesForUngskogpleie(
                                           records, read->Features.fields(), *read->Coll));
}

}  // namespace ovra::reports
