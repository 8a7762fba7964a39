/*
 * Fills a form's stand drop-down from the records below a job. The children are found by their
 * parent's id, each gives at most one stand number, and a set drops the repeats before they become
 * choices. If the list is then still empty for a "...Geom" collection, the function calls itself
 * for the stand collection with the same two-letter prefix.
 */
#include "sync/views/stand_choices.h"

#include <algorithm>
#include <set>
#include <string>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "model/collection/read_values.h"
#include "sync/features/indexed.h"

namespace ovra::syncviews {
namespace {

constexpr std::string_view kStandField = "bestand_str";

// Where a child may keep its stand number, the preferred first.
constexpr std::string_view kStandAttributes[] = {kStandField, "bestand", "BestNr"};

// An empty value counts as absent, so the next attribute is tried. A child with "bestand" 3 and
// "BestNr" 99 gives 3.
std::string StandOf(const model::Collection& col, const pb::PBSlimFeature& child) {
  for (const std::string_view attribute : kStandAttributes) {
    std::string stand = model::StringValueForAttrNameNoErr(col, child.values(), attribute);
    if (!stand.empty()) return stand;
  }
  return "";
}

std::set<std::string> StandsOf(const syncfeatures::CollectionResult& children) {
  std::set<std::string> stands;
  for (const pb::PBSlimFeature& child : children.Features.features()) {
    stands.insert(StandOf(*children.Coll, child));
  }
  // The children without a stand number have left one empty text in the set, which would become a
  // blank choice.
  stands.erase("");
  return stands;
}

pb::PBField* StandField(pb::PBFeature& feature) {
  if (!feature.has_fields()) return nullptr;
  for (pb::PBField& field : *feature.mutable_fields()->mutable_fields()) {
    if (field.name() == kStandField) return &field;
  }
  return nullptr;
}

}  // namespace

void PopulateBestandStrDropDown(const syncdbs::SyncDbs& dbs, pb::PBFeature& feature,
                                std::string_view job_global_id, std::string_view child_collection) {
  if (job_global_id.empty() || child_collection.empty()) {
    log::Warnf("Missing current job");
    return;
  }
  const auto children = syncfeatures::PBFeaturesForIndexedStringAttributeValue(
      dbs, "_parentGlobalId", job_global_id, child_collection);
  if (!children) {
    log::Errorf("Unable to get bestand_str values for parent %v: %v", job_global_id,
                children.error());
    return;
  }
  // A job without children ends here, so the stand collection is tried only when there are
  // children but none gives a choice.
  if (children->Features.features().empty()) {
    log::Infof("No relevant children of parent %v", job_global_id);
    return;
  }
  pb::PBField* field = StandField(feature);
  if (field == nullptr) return;

  log::Debugf("Fetching stand from %v features from field %v", children->Features.features_size(),
              field->name());
  const std::set<std::string> stands = StandsOf(*children);
  auto& choices = *field->mutable_codedvalues();
  for (const std::string& stand : stands) {
    pb::PBCodedValue& choice = *choices.Add();
    choice.set_name(stand);
    choice.set_value(stand);
  }
  // Choices that the field had before count too and prevent the second lookup. "ABPlantGeom" leads
  // to "ABStand", which does not end in "Geom", so the recursion stops after one step.
  if (choices.empty() && child_collection.ends_with("Geom")) {
    PopulateBestandStrDropDown(dbs, feature, job_global_id,
                               text::Concat({child_collection.substr(0, 2), "Stand"}));
  }
  // The sort takes in the choices that were there before. It compares texts, so "12" comes before
  // "3".
  std::stable_sort(choices.pointer_begin(), choices.pointer_end(),
                   [](const auto* a, const auto* b) { return a->value() < b->value(); });
  log::Debugf("PopulateBestandStrDropDown: Fetched %v stands", stands.size());
}

}  // namespace ovra::syncviews
