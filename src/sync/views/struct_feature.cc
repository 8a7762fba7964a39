#include "sync/views/struct_feature.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "base/log/log.h"
#include "model/collection/fields.h"
#include "model/collection/from_layer_info.h"
#include "model/messages/report_values.h"
#include "sync/features/lookup.h"

namespace ovra::syncviews {
namespace {

using SectionsById = std::map<int64_t, Section>;

SectionsById EmptySections(const featurelayer::FeatureLayerInfo& info) {
  SectionsById sections = {{0, Section{}}};
  for (const featurelayer::FieldSection& section : info.Sections) {
    sections[section.Id] = {.Title = section.Title, .ID = section.Id};
  }
  return sections;
}

Section& SectionOf(const model::Collection& col, const pb::PBField& field, SectionsById& sections) {
  const auto found = sections.find(field.section());
  if (found != sections.end()) return found->second;
  log::Debugf("Col %v has a field %v without corresponding section %v", col.Name, field.name(),
              field.section());
  return sections[0];
}

}  // namespace

// In two steps, because "by sort index if both have one, else by field id" is no ordering that a
// sort may be given: three rows can each come before the next.
void Sort(Rows& rows) {
  std::ranges::stable_sort(rows, {}, [](const Row& row) { return row.Field.FieldId; });

  std::vector<Row*> places;
  Rows indexed;
  for (Row& row : rows) {
    if (!row.Field.SortIx) continue;
    places.push_back(&row);
    indexed.push_back(std::move(row));
  }
  std::ranges::stable_sort(indexed, {}, [](const Row& row) { return *row.Field.SortIx; });
  for (size_t i = 0; i < places.size(); ++i) *places[i] = std::move(indexed[i]);
}

Result<StructFeature> StructFeatureForGlobalID(const syncdbs::SyncDbs& dbs,
                                               std::string_view global_id,
                                               std::string_view collection) {
  ASSIGN_OR_RETURN(const auto found, syncfeatures::Lookup(dbs, global_id, collection));
  SectionsById sections = EmptySections(*found.Info);
  // Of a field that a row holds twice, the first entry is the feature's value, the one that its
  // form shows and edits: a later one would give the field a second row.
  std::unordered_set<int32_t> seen;
  for (const pb::PBValue& entry : found.Feature.values().values()) {
    if (!seen.insert(entry.fieldid()).second) continue;
    const pb::PBField* field = found.Coll->FieldForId(entry.fieldid());
    if (field == nullptr || model::IsSystemField(*field)) continue;
    SectionOf(*found.Coll, *field, sections)
        .Rows.push_back({model::ToField(*field), model::ReportValue(entry, *field)});
  }

  StructFeature feature;
  for (auto& [id, section] : sections) {
    Sort(section.Rows);
    feature.Rows.insert(feature.Rows.end(), section.Rows.begin(), section.Rows.end());
    feature.Sections.push_back(std::move(section));
  }
  Sort(feature.Rows);
  return feature;
}

}  // namespace ovra::syncviews
