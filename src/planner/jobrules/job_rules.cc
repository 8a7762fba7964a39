/*
 * Applies the silviculture rules to the values of a feature that is about to be saved.
 * setSkogkulturStuff chooses by collection: the first parent collection gets its list of job
 * numbers and pushes its work teams, while a measure gets its numbers first, then the title that
 * prints the running number, then passes its start date on. The rules edit one set of values in
 * memory, so a later step sees what an earlier one wrote, and they read and store other features
 * through the sync databases in the state. setSkogkulturGeoStuff and setParkingReferenceCollection
 * are entry points of their own, which setSkogkulturStuff does not call.
 */
#include "planner/jobrules/job_rules.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/zone.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/presentation/titles.h"
#include "org/companies/registry.h"
#include "org/geomjobtypes/job_types.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/jobrules/silviculture.h"
#include "planner/jobrules/work_teams.h"
#include "planner/planner/changes.h"
#include "sync/features/indexed.h"
#include "sync/features/persist.h"
#include "sync/registry/sync_dbs.h"
#include "sync/server/server_client.h"

namespace ovra::planner {
namespace {

constexpr std::string_view kJobNr = "_job_nr";
constexpr std::string_view kNumber = "_number";
constexpr std::string_view kPlantsTotal = "_plants_total";
constexpr std::string_view kPlantsPerDa = "plants_per_da";
constexpr std::string_view kSupplementaryPlanting = "Suppleringsplanting";

// A failed read, an absent value and a stored 0 all come back as 0, so callers treat a figure
// above 0 as set. Where an absent value must differ from 0, as in setSkogkulturGeoStuff, the
// attribute is read directly instead.
int64_t IntOrZero(const model::Collection& col, const pb::PBValues& values, std::string_view name) {
  const Result<std::optional<int64_t>> read = model::IntValueForAttrName(col, values, name);
  return read && *read ? **read : 0;
}

// Rounded half away from zero; none beyond 64 bits, or for NaN.
std::optional<int64_t> RoundedCount(double value) {
  const double rounded = std::round(value);
  // Both comparisons are false for NaN, and the negation turns that into a refusal. The upper
  // bound is excluded because 2^63 is one more than the largest int64_t, and casting a double
  // outside the range is undefined.
  if (!(rounded >= -0x1p63 && rounded < 0x1p63)) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

// The job type of a measure collection: prefix, "P", the type's torso and "Geom".
const geomjobtypes::GeomJobType* GeomJobType(std::string_view collection) {
  // Null is an ordinary answer here: the parent's list then falls back to the configured alias or
  // the bare collection name.
  if (!collection.ends_with("Geom")) return nullptr;
  return geomjobtypes::JobTypeForCollection(collection);
}

// The measures of the job that `values` refers to, the stored version of this one among them.
struct Siblings {
  std::string reference_value;
  pb::PBFeatures features;
};

// No result means that the job could not be looked up: the reference is unreadable or empty, or
// the search failed. That differs from a result without features, which is a job whose first
// measure is being saved. Callers stop on the former and go on with the latter, so a measure
// without a reference gets no numbers.
std::optional<Siblings> FindSiblings(const PlannerState& state, const model::Collection& col,
                                     const pb::PBValues& values,
                                     const pb::ConfigSyncCollectionChild& child) {
  const std::string& field = child.referencefield();
  const Result<std::optional<std::string>> reference =
      model::StringValueForAttrName(col, values, field);
  if (!reference) {
    log::Errorf("Unable to get %v from feature in %v: %v", field, col.Name, reference.error());
    return std::nullopt;
  }
  // An empty reference ends here, since a search for it could group measures that share no job.
  if (!*reference || (*reference)->empty()) {
    log::Errorf("Missing %v from feature in %v: %v", field, col.Name, "no value");
    return std::nullopt;
  }
  // The search is confined to the measure's own collection, so measures of another collection
  // under the same parent are no siblings: they affect neither the running number nor the job
  // number that is copied.
  Result<syncfeatures::CollectionResult> found =
      syncfeatures::PBFeaturesForIndexedStringAttributeValue(*state.syncDbs, field, **reference,
                                                             col.Name);
  if (!found) {
    log::Errorf("Unable to get siblings %v from feature in %v: %v", field, col.Name, found.error());
    return std::nullopt;
  }
  // The features are moved out of the search result, so the caller owns its copies and may edit
  // them before storing them.
  return Siblings{**reference, std::move(found->Features)};
}

// Multiplies plants per decare by a whole number of decares, the estimated area going before the
// measured one: 200 per decare with an estimate of 3 and an area of 5 gives 600. If either factor
// is missing or not above 0, the existing num_plants stays as it is.
void SetNumPlants(const model::Collection& col, pb::PBValues& values) {
  const int64_t per_da = IntOrZero(col, values, kPlantsPerDa);
  if (per_da <= 0) return;
  const int64_t estimated = IntOrZero(col, values, "estimated_area");
  const int64_t area = IntOrZero(col, values, "area");
  const int64_t decares = estimated > 0 ? estimated : area;
  if (decares <= 0) return;
  // The figures are stored numbers of any size.
  int64_t plants = 0;
  // Signed overflow is undefined, so the product is checked while it is made. On overflow the
  // former num_plants is kept, not zeroed.
  if (__builtin_mul_overflow(decares, per_da, &plants)) {
    log::Warnf("Unable to set num_plants: %v", "the number of plants overflows 64 bits");
    return;
  }
  if (const Status set = model::SetValueForAttrName(col, values, "num_plants", plants); !set) {
    log::Warnf("Unable to set num_plants: %v", set.error());
  }
}

// Builds a job number as the year times 10,000 plus the server's counter: in 2025 a counter of 17
// gives 20250017. Each early return after the first write leaves 0 behind, which a later save
// reads as no number and tries again.
void DrawJobNumber(const PlannerState& state, const model::Collection& col, pb::PBValues& values,
                   std::string_view parent_collection) {
  // Writing 0 first also shows that the attribute can be set at all before a counter value is
  // drawn from the server.
  if (const Status zero = model::SetValueForAttrName(col, values, kJobNr, int64_t{0}); !zero) {
    log::Warnf("Unable to set test job number 0 atomic int for %v: %v", col.Name, zero.error());
    return;
  }
  if (state.syncServer == nullptr) {
    log::Warnf("Unable to get job number atomic int for %v (nil)", parent_collection);
    return;
  }
  // The counter goes by the parent collection, so the measure collections under one parent draw
  // from the same series.
  const Result<int64_t> counter = state.syncServer->GetAtomicInt(Context(), parent_collection);
  if (!counter) {
    log::Warnf("Unable to get job number atomic int for %v: %v", parent_collection,
               counter.error());
    return;
  }
  // The year is that of the device's local time, so around New Year the local calendar decides
  // which series a number belongs to.
  const int year = oqtime::ToCivil(state.syncDbs->clock().Now(), oqtime::DeviceLocation()).year;
  // The server's answer may be any number: one that gives no job number of this year is none.
  int64_t job_nr = 0;
  // A negative counter would slip into the year before: 20250000 with -5 is 20249995. The year is
  // widened before the multiplication, and the addition is checked because the counter may lie
  // near the 64-bit limit.
  if (*counter < 0 || __builtin_add_overflow(int64_t{year} * 10'000, *counter, &job_nr)) {
    log::Warnf("Unable to get job number atomic int for %v: the counter answered %v",
               parent_collection, *counter);
    return;
  }
  if (const Status set = model::SetValueForAttrName(col, values, kJobNr, job_nr); !set) {
    log::Warnf("Unable to set job number atomic int for %v: %v", col.Name, set.error());
    return;
  }
  log::Debugf("Job number sat to %v", job_nr);
}

}  // namespace

// 2000 plants per decare on 0.75 decares make 1500, and supplementary planting with 10 per cent
// dead makes 150 of them. With an estimated area the product stays in integers and is exact up to
// the 64-bit limit; the geometry's area goes through a double.
int64_t plannedPlantCount(int64_t plants_per_da, int64_t estimated_area, double decares,
                          std::string_view job_type, int64_t dead_plants_perc) {
  std::optional<int64_t> count;
  if (estimated_area > 0) {
    int64_t product = 0;
    if (!__builtin_mul_overflow(plants_per_da, estimated_area, &product)) count = product;
  } else {
    count = RoundedCount(decares * static_cast<double>(plants_per_da));
  }
  // The share is taken of the count already rounded, so the order matters: 1 plant per decare on
  // 0.5 decares gives 0.5, rounded to 1, and 60 per cent of that is 0.6, again 1, where 60 per
  // cent of 0.5 would round to 0. A percentage of 0 or less keeps the full count, and one above
  // 100 is not capped, hence the second range check.
  if (count && job_type == kSupplementaryPlanting && dead_plants_perc > 0) {
    count = RoundedCount(static_cast<double>(*count) * static_cast<double>(dead_plants_perc) / 100);
  }
  // The figures are stored numbers of any size.
  if (!count) {
    log::Warnf("A planned plant count overflows 64 bits, using 0");
    return 0;
  }
  return *count;
}

void setSkogkulturGeoStuff(const PlannerState& state, const model::Collection& col,
                           pb::PBValues& values, double decares) {
  if (!isSkogkulturChildCollection(state, col.Name)) return;
  const int64_t estimated = IntOrZero(col, values, "estimated_area");
  const Result<std::optional<int64_t>> per_da =
      model::IntValueForAttrName(col, values, kPlantsPerDa);
  // An absent plants_per_da leaves the stored total alone, whereas a stored 0 passes this test and
  // writes a total of 0.
  if (!per_da || !*per_da || !col.ContainsField(kPlantsTotal)) return;
  const int64_t dead = IntOrZero(col, values, "dead_plants_perc");
  const std::string job_type = model::StringValueForAttrNameNoErr(col, values, "job_type");
  const int64_t total = plannedPlantCount(**per_da, estimated, decares, job_type, dead);
  if (const Status set = model::SetValueForAttrName(col, values, kPlantsTotal, total); !set) {
    log::Errorf("Unable to stamp _plants_total: %v", set.error());
    return;
  }
  log::Infof("Sat _plants_total to %v", total);
}

// Rebuilds the list from the stored features that refer to this parent and replaces the old one,
// so a parent without numbered measures ends up with an empty string.
void setSkogkulturJobNumForParent(const PlannerState& state, const model::Collection& col,
                                  pb::PBValues& values) {
  if (state.orgConfig == nullptr) {
    log::Warnf("Unable to set SK job num for parent, missing org config");
    return;
  }
  const Result<std::string> global_id = model::GlobalIdFromValues(col, values);
  if (!global_id) {
    log::Errorf("Unable to get globalId for %v: %v", col.Name, global_id.error());
    return;
  }
  const Result<syncfeatures::CollectionResults> groups =
      syncfeatures::AllPBFeaturesForIndexedStringAttributeValue(
          *state.syncDbs, kParentGlobalIdField, *global_id, false);
  if (!groups) {
    log::Errorf("Unable to set parent jobNum: %v", groups.error());
    return;
  }
  const auto& sync = state.orgConfig->sync();
  // The set merges equal entries, so two plantings with the same job number are listed once. Since
  // the number leads each entry, numbers with equally many digits come out largest first; numbers
  // of different lengths would sort as text.
  std::set<std::string, std::greater<>> entries;  // Descending, byte by byte.
  for (const syncfeatures::CollectionResult& group : *groups) {
    const std::string& name = group.Coll->Name;
    // The search spans collections and also finds other features that refer to the parent, such as
    // registration points, which must not appear in the list.
    if (!orgconfig::CollectionHasFeature(sync, name, kSkogkulturGeomFeature)) continue;
    log::Debugf("Class %v has %v features", name, group.Features.features_size());
    std::string label = name;
    if (const auto* type = GeomJobType(name)) {
      label = type->AliasNO;
    } else if (const auto* entry = orgconfig::GetCollection(sync, name);
               entry != nullptr && !entry->alias().empty()) {
      label = entry->alias();
    }
    for (const pb::PBSlimFeature& feature : group.Features.features()) {
      const Result<std::optional<int64_t>> job_nr =
          model::IntValueForAttrName(*group.Coll, feature.values(), kJobNr);
      if (!job_nr) {
        log::Errorf("Unable to get job number from %v: %v", name, job_nr.error());
        continue;
      }
      // 0 is what DrawJobNumber leaves when it gets no number, so it counts as missing and not as
      // an entry.
      if (!*job_nr || **job_nr <= 0) {
        log::Debugf("Feature in coll %v missing job number", name);
        continue;
      }
      entries.insert(Sprintf("%v (%v)", **job_nr, label));
    }
  }
  const std::string list =
      text::Join(std::vector<std::string>(entries.begin(), entries.end()), ", ");
  if (const Status set = model::SetValueForAttrName(col, values, "_job_nrs", list); !set) {
    log::Errorf("Unable to set parent jobNum 2: %v", set.error());
  }
}

// The test runs one way: a measure that is not a plant sale accepts a number from whichever
// sibling has one, a plant sale included.
bool relevantSibling(const model::Collection& col, const pb::PBValues& values,
                     const pb::PBValues& sibling) {
  if (model::StringValueForAttrNameNoErr(col, values, "_type") != geomjobtypes::kPlantSale) {
    return true;
  }
  return model::StringValueForAttrNameNoErr(col, sibling, "_type") == geomjobtypes::kPlantSale;
}

void setSkogkulturJobNumForChildren(const PlannerState& state, const model::Collection& col,
                                    pb::PBValues& values, std::string_view parent_collection) {
  const auto* child = SkogkulturChildEntry(state, parent_collection, col.Name);
  if (child == nullptr) return;
  // This comes before the sibling search, so a measure with a job number keeps its running number
  // too, and a save of it costs neither a lookup nor a counter value.
  if (const int64_t job_nr = IntOrZero(col, values, kJobNr); job_nr > 0) {
    log::Debugf("Job number %v already set", job_nr);
    return;
  }
  const std::optional<Siblings> siblings = FindSiblings(state, col, values, *child);
  if (!siblings) return;

  // The stored version of this measure is among the siblings. Until the measure has a job number
  // each save numbers it again, and counting its own number would raise it by one every time: it
  // keeps a number that no other sibling holds, and else takes the next after theirs.
  const std::string global_id = model::GlobalIdFromValuesNoErr(col, values);
  const int64_t own = IntOrZero(col, values, kNumber);
  // Starting from 0 gives the first measure number 1. Siblings without a number read as 0 and do
  // not raise the maximum.
  int64_t largest = 0;
  bool own_taken = false;
  for (const pb::PBSlimFeature& sibling : siblings->features.features()) {
    if (model::GlobalIdFromValuesNoErr(col, sibling.values()) == global_id) continue;
    const int64_t number = IntOrZero(col, sibling.values(), kNumber);
    largest = std::max(largest, number);
    // An own number of 0 may match an unnumbered sibling here; that has no effect, because the
    // choice below first asks for an own number above 0.
    own_taken = own_taken || number == own;
  }
  // With siblings 1 and 2, a measure holding 2 moves to 3 and one holding 9 keeps it. Gaps are not
  // filled: siblings 1 and 4 lead to 5.
  const int64_t number = own > 0 && !own_taken ? own : largest + 1;
  if (const Status set = model::SetValueForAttrName(col, values, kNumber, number); !set) {
    log::Errorf("Unable to set _number for %v: %v", global_id, set.error());
  } else {
    log::Debugf("%v sat _number to %v", global_id, number);
  }

  // Unlike the loop above, this one does not pass over the measure's own stored version, so a job
  // number stored there is found again when the values being saved lack it. The first relevant
  // sibling with a number decides.
  for (const pb::PBSlimFeature& sibling : siblings->features.features()) {
    const int64_t job_nr = IntOrZero(col, sibling.values(), kJobNr);
    if (job_nr <= 0 || !relevantSibling(col, values, sibling.values())) continue;
    if (const Status set = model::SetValueForAttrName(col, values, kJobNr, job_nr); !set) {
      log::Warnf("Unable to set job number atomic int for %v: %v", col.Name, set.error());
    } else {
      log::Debugf("Copied job number %v from sibling", job_nr);
    }
    // Leaves even when the copy could not be written, so no counter value is drawn for a job that
    // already has a number.
    return;
  }
  DrawJobNumber(state, col, values, parent_collection);
}

// Reads the running number from the values, so it must follow the numbering. For a forest owner
// the title is the bare bestand or bestand_str, and empty if neither is set; others get, for
// example, "B7 Standard 2 Nordteigen".
void setSkogkulturTitleForChildren(const PlannerState& state, const model::Collection& col,
                                   pb::PBValues& values) {
  const std::string teignavn = model::StringValueForAttrNameNoErr(col, values, "teignavn");
  const int64_t bestand = IntOrZero(col, values, "bestand");
  const std::string bestand_str = model::StringValueForAttrNameNoErr(col, values, "bestand_str");
  std::string title;
  if (companies::IsForestOwner(state.orgNum)) {
    title = bestand > 0 ? std::to_string(bestand) : bestand_str;
  } else {
    // Trimming removes the spaces that an empty description or name leaves at the ends: with
    // neither, number 1 gives just "1".
    const std::string base(text::TrimSpace(Sprintf("%v %v %v", model::TypeDescription(col, values),
                                                   IntOrZero(col, values, kNumber), teignavn)));
    if (bestand > 0) {
      title = Sprintf("B%v %v", bestand, base);
    } else if (!bestand_str.empty()) {
      title = Sprintf("B%v %v", bestand_str, base);
    } else {
      title = base;
    }
  }
  // The parcel's name may be its owner's: the lines name the feature by its id.
  const std::string global_id = model::GlobalIdFromValuesNoErr(col, values);
  if (const Status set = model::SetValueForAttrName(col, values, "_title", title); !set) {
    log::Warnf("Unable to set skogkultur child title for %v: %v", global_id, set.error());
  }
  log::Debugf("SK feature title of %d characters for %v", text::CharCount(title), global_id);
}

// Values spread from the measure being saved to its siblings and not back. An empty value spreads
// nothing, so clearing the field on one measure leaves it on the others.
void ensureSiblingsHaveSameValue(const PlannerState& state, const model::Collection& col,
                                 const pb::PBValues& values, std::string_view parent_collection,
                                 std::string_view field) {
  if (!col.ContainsField(field)) return;
  const std::string value = model::StringValueForAttrNameNoErr(col, values, field);
  if (value.empty()) return;
  const auto* child = SkogkulturChildEntry(state, parent_collection, col.Name);
  if (child == nullptr) return;
  std::optional<Siblings> siblings = FindSiblings(state, col, values, *child);
  if (!siblings) return;
  // The text form above serves to compare; what gets written to the siblings is the value itself.
  const Result<const pb::PBValue*> own = model::valueForAttrName(col, values, field);
  if (!own || *own == nullptr) return;
  const std::string global_id = model::GlobalIdFromValuesNoErr(col, values);
  for (pb::PBSlimFeature& sibling : *siblings->features.mutable_features()) {
    const std::string sibling_id = model::GlobalIdFromValuesNoErr(col, sibling.values());
    // Siblings that already agree are passed over to spare a needless store, and the measure's own
    // stored version is left to its own save.
    if (sibling_id == global_id ||
        model::StringValueForAttrNameNoErr(col, sibling.values(), field) == value) {
      continue;
    }
    if (const Status set = model::SetValueForAttrName(col, *sibling.mutable_values(), field,
                                                      model::ConvertibleValue(**own));
        !set) {
      log::Errorf("Unable to set start date for %v: %v", sibling_id, set.error());
      continue;
    }
    if (const auto stored = syncfeatures::PersistFeature(
            *state.syncDbs, sibling.values(), &sibling.geometry(), col.Name, state.clientId);
        !stored) {
      log::Errorf("Unable to persist feature %v: %v", sibling_id, stored.error());
    } else if (*stored == store::InsertResult::kSaved && state.changes) {
      // Told just for a write reported as saved, and only if a listener is set.
      state.changes->WrittenSilently(col.Name, {sibling_id}, {});
    }
    log::Debugf("Ensure sibling has same value value '%v' for field '%v' for sibling '%v'", value,
                field, sibling_id);
  }
}

void setParkingReferenceCollection(const PlannerState& state, const model::Collection& col,
                                   pb::PBValues& values) {
  if (col.Name != orgconfig::CollectionNameRegistreringerPunkt(state.orgConfig.get())) return;
  // A reference that is already there wins, so saving again does not overwrite it.
  if (!model::StringValueForAttrNameNoErr(col, values, "_referenceCollection").empty()) return;
  if (const Status set = model::SetValueForAttrName(col, values, "_referenceCollection", "sk");
      !set) {
    log::Errorf("Unable to set ref coll: %v", set.error());
  }
}

void setSkogkulturStuff(const PlannerState& state, const model::Collection& col,
                        pb::PBValues& values) {
  if (state.syncDbs == nullptr) return;
  const std::vector<std::string> parents = PlannerCollectionsForFeature(state, kSkogkulturFeature);
  if (parents.empty()) return;
  // If the configuration has several parent collections, the first one is used throughout.
  const std::string& parent = parents.front();
  const std::string global_id = model::GlobalIdFromValuesNoErr(col, values);

  if (col.Name == parent) {
    setSkogkulturJobNumForParent(state, col, values);
    // A parent without an id cannot be referred to, so there is nothing to push its teams to.
    if (!global_id.empty()) {
      if (auto pushed = applyWorkTeamOrgNums(state, col, values, global_id, global_id); !pushed) {
        log::Errorf("Unable to set skogkultur work order org nums %v", pushed.error());
      }
    }
  } else if (PlannerCollectionHasFeature(state, col.Name, kSkogkulturGeomFeature)) {
    // The order counts: the title prints the number set by the first call.
    setSkogkulturJobNumForChildren(state, col, values, parent);
    setSkogkulturTitleForChildren(state, col, values);
    ensureSiblingsHaveSameValue(state, col, values, parent, "start");
  }

  // The saved feature itself is left to this save, which gets the parent's numbers in memory.
  if (const std::string parent_id =
          model::StringValueForAttrNameNoErr(col, values, kParentGlobalIdField);
      !parent_id.empty()) {
    // This applies to whatever carries a parent id, whichever branch ran above, so a registration
    // point gets its job's teams as well.
    const Result<WorkTeamOrgNums> pushed =
        setSkogkulturWorkTeamOrgNums(state, parent_id, global_id);
    if (!pushed) {
      log::Errorf("Unable to set skogkultur work order org nums %v", pushed.error());
    } else if (const Result<bool> set = SetWorkTeamOrgNums(col, values, *pushed); !set) {
      log::Errorf("Unable to set skogkultur work order org nums %v", set.error());
    }
  }
  // Runs for every collection that gets this far; without plants_per_da above 0 it changes
  // nothing.
  SetNumPlants(col, values);
}

}  // namespace ovra::planner
