/*
 * Turns one feature's values into the rows of its form, section by section. createReportSection
 * finds the feature's collection by name among the state's sync databases, reads the form from it
 * and asks RowFor about each field in each section; RowFor in turn uses Answer for the text and
 * SkipRow to drop it. The harvest and environment functions look up an order's features by head id
 * and send them through that same path, then convert the result to maps. A failure on the way is
 * logged, and the caller gets an empty or partly filled result instead of an error.
 */
#include "planner/reportsections/report_sections.h"

#include <array>
#include <string_view>

#include "base/language/language.h"
#include "base/log/log.h"
#include "base/reportify/reportify.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json_util.h"
#include "model/collection/attribute_map.h"
#include "model/collection/from_layer_info.h"
#include "model/collection/read_values.h"
#include "model/logic/field_logic.h"
#include "model/presentation/titles.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/featurereads/featurereads.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

// The fields that the KV company's documents never show.
constexpr std::array<std::string_view, 7> kKvHidden = {
    "sporing",         "kantsone",           "plasseringllt", "kulturminner",
    "friluftsverdier", "risikoutenfordrift", "avrenning",
};

// The two modes look at different things. With kv set only the exact field name counts, so a "Nei"
// stays; otherwise only the answer counts, and "", "nei" and "NEI" are all dropped whatever the
// field.
bool SkipRow(bool kv, std::string_view name, std::string_view answer) {
  if (kv) return std::ranges::find(kKvHidden, name) != kKvHidden.end();
  return answer.empty() || text::EqualFold(answer, "nei");
}

// Only fields of the integer type are read as numbers. There a name ending in "_Boolean" gives
// "Ja" above zero and "Nei" for all else, a missing integer included. Other integers print when
// above zero: 7 gives "7", while 0 gives "", which SkipRow then drops outside the KV collections.
// A text kept in an integer field comes through as it is.
std::string Answer(const featurelayer::Field& field, const pb::PBValue& value) {
  const bool has_int = value.value_case() == pb::PBValue::kIntVal;
  const std::string plain =
      value.value_case() == pb::PBValue::kStringVal ? value.stringval() : std::string();
  if (field.Type != "esriFieldTypeInteger") return plain;
  if (field.Name.ends_with("_Boolean")) return has_int && value.intval() > 0 ? "Ja" : "Nei";
  if (has_int && value.intval() > 0) return std::to_string(value.intval());
  return plain;
}

// The field's row: its first entry, which the form shows and edits, when that is visible and
// shown. A later entry of the field, which a row from the server may hold, is never reported.
// A layer document without field ids has the collection number its fields, and there each of them
// says 0: the values are read by the id of the collection's field of that name.
std::optional<ReportRow> RowFor(const model::Collection& col, const featurelayer::Field& field,
                                const pb::PBValues& values, bool kv) {
  const int32_t field_id = col.IdForAttributeName(field.Name).value_or(field.FieldId);
  const pb::PBValue* value = model::ValueForFieldID(values, field_id);
  // A field without an entry gets no row in a KV collection either; the empty answers kept there
  // belong to entries that exist.
  if (value == nullptr) return std::nullopt;
  // The rule may depend on other fields, so it is tested against all the feature's values and not
  // just this one.
  if (field.Logic && field.Logic->VisibleIf &&
      !model::IsFieldVisible(col, model::NewPBFieldFromField(field), values)) {
    return std::nullopt;
  }
  std::string answer = Answer(field, *value);
  if (SkipRow(kv, field.Name, answer)) return std::nullopt;
  // This comes after the skip test, which must see the raw answer. With the separator "|",
  // "Gran|Furu" becomes "Gran, Furu".
  if (field.Domain && !field.Domain->MultipleChoiceSeparator.empty()) {
    answer = text::ReplaceAll(answer, field.Domain->MultipleChoiceSeparator, ", ");
  }
  // The id is taken from the entry that was read, since the form's own FieldId may be 0.
  ReportRow row{.Question = field.Alias, .Answer = std::move(answer), .FieldID = value->fieldid()};
  if (!field.Notes.empty() && field_id != 2) {
    row.ShowDetails = true;
    row.Details = field.Notes;
  }
  return row;
}

}  // namespace

// Of the collection passed in, only the name is used. Field ids, fields and sections come from the
// collection opened in the sync database, so the values must be keyed by that one's ids.
FeatureReport createReportSection(PlannerEnv&, const PlannerStatePtr& state,
                                  const pb::PBValues& values,
                                  const model::Collection& feature_col) {
  const std::string& name = feature_col.Name;
  if (state->syncDbs == nullptr) {
    log::Errorf("Unable to get sync db %v: %v", name, "no sync databases");
    return {};
  }
  const auto db = state->syncDbs->GetSyncDb(name);
  if (!db) {
    log::Errorf("Unable to get sync db %v: %v", name, db.error());
    return {};
  }
  const Result<model::CollectionPtr> col = (*db)->db().GetTheCollection();
  // A successful result can still hold a null pointer. There is no error to print then, so the log
  // says "none".
  if (!col || *col == nullptr) {
    log::Errorf("Unable to get collection for sync db %v: %v", name,
                col ? Errorf("none") : col.error());
    return {};
  }
  const bool kv = name.starts_with("KV");
  FeatureReport report;
  // The map takes in the values before any row is left out, so templates can also read fields that
  // are hidden or skipped in the sections. Reportify then changes the map in place.
  report.Values = model::ToMap(values, model::AttributeIdMaps(*(*col)->EffectiveFields()));
  Reportify(report.Values);
  const Result<model::LayerInfoPtr> info = (*col)->Info();
  if (!info) {
    log::Errorf("Unable to get info for sync db %v: %v", name, info.error());
    return {};
  }
  for (const featurelayer::FieldSection& section : (*info)->Sections) {
    ReportSection out{.Title = section.Title, .ID = section.Id};
    for (const featurelayer::Field& field : (*info)->Fields) {
      // A field without a section, or with one that the form does not list, matches nowhere and
      // gives no row, though its value stays in report.Values.
      if (field.Section != section.Id) continue;
      if (auto row = RowFor(**col, field, values, kv)) out.Rows.push_back(std::move(*row));
    }
    report.Sections.push_back(std::move(out));
  }
  return report;
}

ValueList createTommerdriftSections(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id) {
  const std::string collection =
      orgconfig::CollectionNameForFeature(state->orgConfig.get(), "Tømmerdrift");
  const Result<OrderFeatures> order = featuresForCollection(env, state, collection, head_id);
  if (!order) {
    log::Errorf("Unable to create report stand sections: %v", order.error());
    return {};
  }
  if (order->Features.empty()) {
    log::Errorf("No actions to report for %v", head_id);
    return {};
  }
  std::vector<ActionReport> actions;
  for (const model::DBFeature& feature : order->Features) {
    FeatureReport report = createReportSection(env, state, feature.Values, *order->Coll);
    // No sections means that the report failed or that the form has none. An area whose sections
    // are there but have no rows is still reported.
    if (report.Sections.empty()) continue;
    actions.push_back({.Sections = std::move(report.Sections),
                       .Title = model::Title(*order->Coll, language::Current(), feature.Values)});
  }
  // The areas are converted together, so one failure here loses all of them.
  Result<std::vector<ValueMap>> maps = StructToArrMap(actions);
  if (!maps) {
    log::Errorf("Unable to create struct map: %v", maps.error());
    return {};
  }
  return ValueList(std::make_move_iterator(maps->begin()), std::make_move_iterator(maps->end()));
}

FeatureReport createMiljoSections(PlannerEnv& env, const PlannerStatePtr& state,
                                  std::string_view head_id) {
  const std::string collection =
      orgconfig::CollectionNameForFeature(state->orgConfig.get(), "Miljø");
  const Result<OrderFeatures> order = featuresForCollection(env, state, collection, head_id);
  if (!order) {
    log::Errorf("Unable to create miljo report: %v", order.error());
    return {};
  }
  // The check must come before front(), which is undefined on an empty list.
  if (order->Features.empty()) {
    log::Errorf("No miljo feature to report for %v", head_id);
    return {};
  }
  return createReportSection(env, state, order->Features.front().Values, *order->Coll);
}

FeatureReportMaps createMiljoSectionsMaps(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view head_id) {
  const FeatureReport report = createMiljoSections(env, state, head_id);
  FeatureReportMaps maps;
  // The two halves are converted separately: if one fails it stays empty and the other is still
  // returned.
  if (const Result<std::vector<ValueMap>> sections = StructToArrMap(report.Sections); sections) {
    maps.Sections.assign(sections->begin(), sections->end());
  } else {
    log::Errorf("Unable to marshal miljo sections: %v", sections.error());
  }
  if (const Result<ValueMap> values = StructToMap(Value(report.Values)); values) {
    maps.Values = *values;
  } else {
    log::Errorf("Unable to marshal miljo struct map: %v", values.error());
  }
  return maps;
}

}  // namespace ovra::planner
