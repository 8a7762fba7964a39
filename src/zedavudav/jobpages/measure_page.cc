/*
 * Builds the page of a single measure from a state whose children stand in a fixed order: the
 * measure first, its done work second, then the control counts. The loader collects these records,
 * stores the state in the slot and calls the builder. The builder checks the order before it
 * copies the price model by position, so a change in how children are collected must keep it. It
 * also writes to the state, since the done work takes over the measure's price model.
 */
#include <algorithm>

#include "base/log/log.h"
#include "devadav/donework/done_work.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/messages/features.h"
#include "model/presentation/titles.h"
#include "model/stored/convert.h"
#include "org/geomjobtypes/job_types.h"
#include "sync/features/indexed.h"
#include "sync/features/lookup.h"
#include "zedavudav/jobpages/pages.h"

namespace ovra::jobpages {
namespace {

using details::EditFeaturePair;

constexpr char kPriceModel[] = "price_model";
constexpr char kDoneWorkFeature[] = "DoneWork";

// Gives the target the source's price model. Whether that changed the target's values tells a
// save whether to store it.
void copyPriceModelFromSibling(const EditFeaturePair& source, EditFeaturePair& target) {
  const std::string price_model =
      model::StringValueForAttrNameNoErr(*source.col, source.feature.values(), kPriceModel);
  log::Debugf("priceModel: %v", price_model);
  // Read before the write below, since the old value is gone afterwards and the comparison at the
  // end needs it.
  const std::string before =
      model::StringValueForAttrNameNoErr(*target.col, target.feature.values(), kPriceModel);
  if (const Status set = model::SetValueForAttrName(*target.col, *target.feature.mutable_values(),
                                                    kPriceModel, Value(price_model));
      !set) {
    log::Errorf("failed to copy price_model from sibling: %v", set.error());
  }
  // With "A" in the source and "B" in the target, the target becomes touched. With "A" in both, a
  // mark set earlier stays, because nothing here clears it.
  if (before != price_model) target.touched = true;
}

// Keeps the done work records whose own global id equals the measure's id: the two are paired by a
// shared id, not by a reference attribute. A record without a readable id is passed over. A failed
// build of the wrap is logged and gives an empty list, which the page builder later rejects
// because the second child is not done work.
std::vector<EditFeaturePair> attachDoneWorkFeatureIfMatch(const PageEnv& env,
                                                          const std::string& measure_id,
                                                          const EditFeaturePair& measure,
                                                          const svc::JobId& job) {
  const Result<donework::DoneWorkWrap> wrap =
      donework::BuildDoneWorkWrap(env.app, job.collection(), job.subcollection(), job.globalid());
  if (!wrap) {
    log::Errorf("failed to build done work wrap: %v", wrap.error());
    return {};
  }
  std::vector<EditFeaturePair> attached;
  for (const model::DBFeature& record : wrap->DWFeatures) {
    EditFeaturePair pair{wrap->DWCol, model::ToPbSlim(record)};
    const Result<std::string> id = model::GlobalIdFromValues(*pair.col, pair.feature.values());
    if (!id) {
      log::Warnf("done work child id error: %v", id.error());
      continue;
    }
    if (*id != measure_id) continue;
    copyPriceModelFromSibling(measure, pair);
    attached.push_back(std::move(pair));
  }
  return attached;
}

// Finds the job type from a collection name made of a two-character prefix, then 'P', then the
// rest. For "ABPx" the prefix is "AB", and the type sought is the one whose ColName("AB") gives
// "ABPx" again. Null means the name is too short, has another third character or fits no type.
const geomjobtypes::GeomJobType* JobTypeOfMeasures(std::string_view collection) {
  if (collection.size() < 3 || collection[2] != 'P') return nullptr;
  const std::string_view prefix = collection.substr(0, 2);
  const auto& types = geomjobtypes::AllJobTypes();
  const auto found = std::ranges::find_if(
      types, [&](const auto& type) { return type.ColName(prefix) == collection; });
  return found == types.end() ? nullptr : &*found;
}

// Reads the job's counts through the index on their parent id, then keeps those made in this
// measure or sharing its stand label. For a measure M1 labelled "12", a count made in M2 is still
// attached if its label is "12". Failures are logged and give no counts, so they do not stop the
// page.
std::vector<EditFeaturePair> attachControlCounts(const PageEnv& env, const std::string& job_id,
                                                 const EditFeaturePair& measure) {
  const std::string& collection = measure.col->Name;
  const geomjobtypes::GeomJobType* type = JobTypeOfMeasures(collection);
  if (type == nullptr) {
    log::Warnf("No job type for subCol %s", collection);
    return {};
  }
  const std::string counting = type->CountingCollection(collection.substr(0, 2));
  const pb::PBValues& values = measure.feature.values();
  const std::string measure_id = model::GlobalIdFromValuesNoErr(*measure.col, values);
  const std::string stand = model::StringValueForAttrNameNoErr(*measure.col, values, "bestand_str");
  const Result<syncdbs::SyncDbsPtr> dbs = env.app.RequireSyncDbs();
  // Without the databases their error is carried into the same result, so the one check below
  // covers both failures.
  const Result<syncfeatures::CollectionResult> counts =
      dbs ? syncfeatures::PBFeaturesForIndexedStringAttributeValue(**dbs, "_parentGlobalId", job_id,
                                                                   counting)
          : Result<syncfeatures::CollectionResult>(dbs.error());
  if (!counts) {
    log::Errorf("Error getting count features: %v", counts.error());
    return {};
  }
  std::vector<EditFeaturePair> attached;
  for (const pb::PBSlimFeature& count : counts->Features.features()) {
    const model::Collection& col = *counts->Coll;
    const std::string made_in =
        model::StringValueForAttrNameNoErr(col, count.values(), "_geomGlobalId");
    const bool in_measure = made_in == measure_id;
    // Two empty labels match only a count that names no measure: one made in another measure of
    // the job belongs to that measure, and a job whose measures have no labels would show every
    // count on each of them.
    const bool in_stand =
        model::StringValueForAttrNameNoErr(col, count.values(), "bestand_str") == stand &&
        (!stand.empty() || made_in.empty());
    if (in_measure || in_stand) attached.push_back({counts->Coll, count});
  }
  return attached;
}

// The largest sort index in the page so far; 0 when there is none above it.
int64_t LargestSortIndex(const svc::EditModelPage& page) {
  int64_t largest = 0;
  for (const svc::EditModelSection& section : page.sections()) {
    for (const svc::EditModelField& row : section.fields())
      largest = std::max(largest, row.sortix());
  }
  return largest;
}

}  // namespace

Result<svc::EditModelPage> reloadSilviCultureJobsChildEditModelPage(
    const PageEnv& env, std::optional<EditFeature>& slot, const svc::JobId& job,
    const std::string& measure_global_id) {
  ASSIGN_OR_RETURN(EditFeaturePair parent, ReadParent(env, job));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  ASSIGN_OR_RETURN(
      syncfeatures::FoundSlimFeature found,
      syncfeatures::PBSlimFeatureForGlobalID(*dbs, measure_global_id, job.subcollection()));
  EditFeature state{.parent = std::move(parent)};
  EditFeaturePair& measure = state.Children.emplace_back(found.Coll, std::move(found.Feature));
  ASSIGN_OR_RETURN(state.GlobalIdForChild,
                   model::GlobalIdFromValues(*measure.col, measure.feature.values()));
  // The lookup of the counts comes after done work has been appended to Children, which can move
  // its elements and leave the reference dangling. Hence the copy.
  const EditFeaturePair measure_copy = measure;
  // Done work goes in before the counts, because the builder looks for it at index 1.
  for (EditFeaturePair& pair :
       attachDoneWorkFeatureIfMatch(env, state.GlobalIdForChild, measure_copy, job)) {
    state.Children.push_back(std::move(pair));
  }
  for (EditFeaturePair& pair : attachControlCounts(env, job.globalid(), measure_copy)) {
    state.Children.push_back(std::move(pair));
  }
  // Replaced only once the job and the measure have been read; an earlier failure leaves what the
  // slot held before.
  slot = std::move(state);
  return toSilviCultureJobChildPage(env, *slot);
}

Result<svc::EditModelPage> toSilviCultureJobChildPage(const PageEnv& env, EditFeature& state) {
  if (state.Children.empty()) return Errorf("children order in EditFeature has changed");
  const EditFeaturePair& measure = state.Children.front();
  svc::EditModelPage page;
  page.set_title(model::Title(*measure.col, env.language, measure.feature.values()));
  // A state with the measure alone gives null here and so the error below, as does a second child
  // without a configuration. A measure with counts but no done work fails as well, since a count
  // then stands at index 1.
  const adminconfig::EditConfig* done_work =
      state.Children.size() >= 2 ? env.config.Get(state.Children[1].col->Name) : nullptr;
  if (done_work == nullptr || done_work->AppFeature != kDoneWorkFeature) {
    return Errorf("children order in EditFeature has changed");
  }
  // Repeated at each build, so a price model edited on the measure reaches the done work too.
  copyPriceModelFromSibling(state.Children[0], state.Children[1]);

  const adminconfig::EditConfig* job_config = env.config.Get(state.parent.col->Name);
  for (const EditFeaturePair& child : state.Children) {
    const adminconfig::EditConfig* own = env.config.Get(child.col->Name);
    if (own != nullptr && own->DefaultEditing) {
      *page.add_sections() =
          editmodel::defaultEditModelSection(child, LargestSortIndex(page), env.language);
      continue;
    }
    log::Debugf("Using action model config for %v", child.col->Name);
    // Checked only here, because children with default editing do not need the job's
    // configuration.
    if (job_config == nullptr) {
      return Errorf("no edit configuration for the jobs of %v", state.parent.col->Name);
    }
    // The call below takes the sections made so far and its result stands for the whole page, so
    // the page is emptied before the result is added.
    editmodel::Sections sections(page.sections().begin(), page.sections().end());
    page.clear_sections();
    for (svc::EditModelSection& section : editmodel::actionEditModelSections(
             child, std::move(sections), *job_config, env.language)) {
      *page.add_sections() = std::move(section);
    }
  }
  editmodel::warnIfFieldsNotUnique(page);
  return page;
}

}  // namespace ovra::jobpages
