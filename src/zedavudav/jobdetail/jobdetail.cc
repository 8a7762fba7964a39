/*
 * Builds the details of one job from the synced collections, and deletes jobs and invoice lines. A
 * job id carries a global id, the job's collection and its measure collection; JobDetail loads the
 * job and its measures once, then derives the children, shapes, area and cost from that one read.
 * Records are tied together by the parent attribute, while names of company collections are made
 * from the prefix of the job's collection. Damaged values of single records are mostly logged and
 * left out or counted as zero, whereas a missing job or a job without measures fails the call.
 * Nothing is kept here between calls.
 */
#include "zedavudav/jobdetail/jobdetail.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/value/json_util.h"
#include "devadav/jobs/company.h"
#include "devadav/texts/language_choice.h"
#include "geo/geometry/geometry.h"
#include "model/agsfeature/codec.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "model/messages/geometries.h"
#include "model/presentation/titles.h"
#include "model/records/job_types.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/featuresave/featuresave.h"
#include "schema/json/message_json.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"
#include "sync/features/lookup.h"
#include "sync/features/persist.h"
#include "zedavudav/answers/answers.h"
#include "zedavudav/tables/measures.h"

namespace ovra::jobdetail {
namespace {

// Measures and invoice lines hold the bare global id of the job here, whereas forest-fund records
// hold the id joined with the measure collection, as ForestFundCost builds it.
constexpr char kParentField[] = "_parentGlobalId";
constexpr char kNoMeasures[] = "no sub features";

// Always two decimals: 1250.5 becomes "1250.50,-". An infinite amount or one that is not a number
// would be printed as a word, so callers sort those out first.
std::string Money(double amount) { return Sprintf("%.2f,-", amount); }

std::string Prefix(const svc::JobId& job) { return jobs::ForestCompanyPrefix(job.collection()); }

// The order is fixed: the job's collection, its measures, done work, invoice lines, then the
// forest-fund collections in the order of their list. With nine of those, the result has 13 names.
std::vector<std::string> JobCollections(const svc::JobId& job) {
  const std::string prefix = Prefix(job);
  std::vector<std::string> names = {job.collection(), job.subcollection(), prefix + "DoneWork",
                                    prefix + "Fakturalinje"};
  for (std::string_view name : jobs::kForestFundCollections)
    names.push_back(prefix + std::string(name));
  return names;
}

// The measure's geometry as ArcGIS JSON; none without one, or when it cannot be converted.
std::optional<geometry::AnyGeometry> AnyGeometry(const pb::PBSlimFeature& measure) {
  if (!measure.has_geometry()) return std::nullopt;
  // The coordinates stay in the system they are stored in, so a rectangle stored at 300000,
  // 6700000 is written with those same numbers.
  const Result<std::optional<geometry::AnyGeometry>> any =
      model::ToAnyGeometry(measure.geometry(), /*to_4326=*/false);
  if (!any) {
    log::Warnf("Unable to convert the geometry of a measure: %v", any.error());
    return std::nullopt;
  }
  return *any;
}

// A measure whose shape cannot be written, such as one with a coordinate that is not a number, is
// left out, so that the others still make a list that the host can read.
std::string GeometriesJSON(const pb::PBFeatures& measures) {
  std::vector<geometry::AnyGeometry> shapes;
  for (const pb::PBSlimFeature& measure : measures.features()) {
    if (auto any = AnyGeometry(measure)) shapes.push_back(*std::move(any));
  }
  // One bad shape does not fail the list: the writer hands back its error beside the JSON of the
  // others.
  tables::ShapesJSON written = tables::WriteShapes(shapes);
  for (const Error& error : written.left_out) {
    log::Warnf("JobDetail: Unable to marshal geometries: %v", error);
  }
  return std::move(written.json);
}

// In decares, halves away from zero; a measure whose area is not a number is left out.
int64_t AreaInDecares(const pb::PBFeatures& measures) {
  tables::DecareSum sum;
  for (const pb::PBSlimFeature& measure : measures.features()) {
    if (!measure.has_geometry()) continue;
    if (const auto geom = model::Geometry(measure.geometry())) {
      // The absolute value is taken for each measure, before adding, so that a negative area could
      // not cancel out another measure's. Areas of 12,345 and 5,000 square metres give 17 decares.
      sum.Add(std::abs(geometry::AreaFromGeomT(*geom)));
    }
  }
  return sum.Decares();
}

// One child for each measure that has a readable global id, sorted by title. The result can
// therefore be shorter than the measures, even empty when there are some.
std::vector<svc::ChildFeature> ChildFeatures(const appstate::Snapshot& app, const svc::JobId& job,
                                             const JobWithMeasures& read) {
  const std::string language = apptexts::GetLanguage(app.store());
  std::vector<svc::ChildFeature> children;
  for (const pb::PBSlimFeature& measure : read.measures.features()) {
    const Result<std::string> id = model::GlobalIdFromValues(*read.measureCol, measure.values());
    if (!id) {
      log::Errorf("Unable to get child globalID: %v", id.error());
      continue;
    }
    // The reference points into the vector and holds only until the next child is added, so the
    // child is filled in completely within this turn of the loop.
    svc::ChildFeature& child = children.emplace_back();
    *child.mutable_jobid() = job;
    child.set_globalid(*id);
    // Looks up the done-work record separately for each measure; a failed lookup gives false and
    // keeps the child in the list.
    child.set_done(featureDone(app, job, measure, *read.measureCol));
    child.set_title(model::Title(*read.measureCol, language, measure.values()));
    if (const auto any = AnyGeometry(measure)) {
      child.set_anygeometryjson(model::AnyMarshalJSONNoError(*any));
    }
  }
  // Compares bytes, not letters of a language, so capitals come before small letters:
  // "Markberedning", "Planting", "planting". Being stable, the sort keeps children with equal
  // titles in stored order.
  std::ranges::stable_sort(children, {}, &svc::ChildFeature::title);
  return children;
}

// Empty when there is no cost, and when a company's forest-fund collection cannot be read.
std::string ForestFundCost(const appstate::Snapshot& app, const svc::JobId& job) {
  // Forest-fund records belong to a job and a measure collection together, so a job with two
  // measure collections has a cost for each.
  const std::string key = job.globalid() + "_" + job.subcollection();
  double total = 0;
  for (std::string_view name : jobs::kForestFundCollections) {
    // The databases must be present in the snapshot here; JobDetail calls this after
    // RequireSyncDbs has succeeded.
    const Result<syncfeatures::CollectionResult> records =
        syncfeatures::PBFeaturesForIndexedStringAttributeValue(*app.SyncDbs(), kParentField, key,
                                                               Prefix(job) + std::string(name));
    // One collection that fails to read drops the whole cost, since a sum of the others would look
    // complete but be too low.
    if (!records) return {};
    for (const pb::PBSlimFeature& record : records->Features.features()) {
      const double cost =
          model::DoubleValueForAttrNameNoErr(*records->Coll, record.values(), "kostnad");
      // Infinity or a value that is not a number would spoil the whole total, so it counts as 0:
      // costs of 1000 and infinity give "1000.00,-".
      if (std::isfinite(cost)) {
        total += cost;
      } else {
        log::Warnf("Cost %v of a forest-fund measure is not a number, counting 0", cost);
      }
    }
  }
  // Finite costs can still overflow when added: 1e308 twice is infinity, which must not reach
  // Money.
  if (!std::isfinite(total)) {
    log::Warnf("The forest-fund costs of %v add up to %v, showing none", job.globalid(), total);
    return {};
  }
  // A total of exactly zero shows as no cost, whether there are no records or their costs are
  // zero.
  return total == 0 ? "" : Money(total);
}

constexpr char kInvoiceLinesFeature[] = "Fakturalinje";

// The one collection of invoice lines; null unless there is exactly one.
const pb::ConfigSyncCollection* InvoiceLineCollection(const appstate::Snapshot& app) {
  // Looked up in the configuration by feature name, not by the job's prefix. None and several both
  // give null, as there would be no telling which collection to read or delete from.
  const auto configured =
      orgconfig::CollectionsForFeature(app.login().SyncConfig, kInvoiceLinesFeature);
  return configured.size() == 1 ? configured.front() : nullptr;
}

}  // namespace

Result<JobWithMeasures> getParentAndChildrenFeatures(const appstate::Snapshot& app,
                                                     const svc::JobId& job) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // With CreateNew off, an unknown id yields a result without a feature instead of a new one,
  // hence the separate check below.
  ASSIGN_OR_RETURN(syncfeatures::FoundFeature found,
                   syncfeatures::PBFeatureForGlobalIDParams(
                       *dbs, job.globalid(), job.collection(),
                       {.CreateNew = false, .Language = apptexts::GetLanguage(app.store())}));
  if (!found.Feature) return Errorf("failed to find feature for job detail");
  // Finding no measures is no error at this point; JobDetail decides that such a job cannot be
  // shown.
  ASSIGN_OR_RETURN(syncfeatures::CollectionResult measures,
                   syncfeatures::PBFeaturesForIndexedStringAttributeValue(
                       *dbs, kParentField, job.globalid(), job.subcollection()));
  return JobWithMeasures{.job = *std::move(found.Feature),
                         .jobCol = std::move(found.Coll),
                         .measures = std::move(measures.Features),
                         .measureCol = std::move(measures.Coll)};
}

bool featureDone(const appstate::Snapshot& app, const svc::JobId& job,
                 const pb::PBSlimFeature& measure, const model::Collection& measure_col) {
  // A done-work record bears the same global id as its measure, so this id is the key for the
  // lookup below.
  const Result<std::string> id = model::GlobalIdFromValues(measure_col, measure.values());
  if (!id) {
    log::Errorf("unable to get child globalID: %v", id.error());
    return false;
  }
  // Must come before the lookup, which dereferences the pointer.
  if (app.SyncDbs() == nullptr) {
    log::Errorf("unable to get done work: %v", Error(appstate::kNoSyncDbs));
    return false;
  }
  const Result<syncfeatures::FoundSlimFeature> done_work =
      syncfeatures::PBSlimFeatureForGlobalID(*app.SyncDbs(), *id, Prefix(job) + "DoneWork");
  // A measure without any done-work record ends up here too and counts as not done.
  if (!done_work) {
    log::Errorf("unable to get done work: %v", done_work.error());
    return false;
  }
  return model::BoolValueForAttrNameNoErr(*done_work->Coll, done_work->Feature.values(),
                                          "contractor_done_Boolean");
}

Result<svc::JobDetailsReponse> JobDetail(const appstate::Snapshot& app, const svc::JobId& job) {
  JSONDump(job, "JobDetail");
  ASSIGN_OR_RETURN(const JobWithMeasures read, getParentAndChildrenFeatures(app, job));
  // Must precede the type below, which is read from the first measure.
  if (read.measures.features().empty()) return Errorf("%v", kNoMeasures);

  svc::JobDetailsReponse detail;
  // The first stored measure decides the type, and through it the icon, for the whole job. The
  // order is that of storage, not the sorted order of the children.
  const std::string type = model::StringValueForAttrNameNoErr(
      *read.measureCol, read.measures.features(0).values(), "_type");
  detail.set_type(type);
  for (std::string& name : JobCollections(job)) detail.add_collections(std::move(name));
  std::vector<svc::ChildFeature> children = ChildFeatures(app, job, read);
  // Not a repeat of the check above: there can be measures, yet none with a readable global id.
  if (children.empty()) return Errorf("%v", kNoMeasures);
  for (svc::ChildFeature& child : children) *detail.add_childfeatures() = std::move(child);
  // Made from all measures in stored order, without those lacking a shape, so its entries do not
  // line up with the sorted children.
  detail.set_anygeometryjson(GeometriesJSON(read.measures));
  detail.set_title(
      model::StringValueForAttrNameNoErr(*read.jobCol, read.job.values(), "forestOwnerName"));
  // Picks the number that belongs to this measure collection: "4711 (Planting)" in the job's
  // values gives "4711".
  detail.set_ordernum(model::GetJobNr(model::KeyValueStrings(*read.jobCol, read.job.values()),
                                      job.subcollection(), read.jobCol->Name));
  detail.set_icon(tables::getIconForJobType(type));
  detail.set_area(AreaInDecares(read.measures));
  detail.set_skogfondsum(ForestFundCost(app, job));
  return detail;
}

Result<svc::EmptyResponse> DeleteJob(planner::Planner* planner, lists::ListPages& lists,
                                     const svc::JobId& job) {
  JSONDump(job, "DeleteJob");
  if (planner == nullptr) return Errorf("configClient is required");
  RETURN_IF_ERROR(
      planner::DeleteFeature(planner->env(), planner->state(), job.globalid(), job.collection()));
  // Reached only when the deletion succeeded; after a failure the cached jobs stay as they are.
  lists.tables().DropJobsCache();
  return answers::Success();
}

Result<svc::InvoiceLineResponse> InvoiceLines(const appstate::Snapshot& app,
                                              const svc::JobId& job) {
  JSONDump(job, "InvoiceLines");
  const pb::ConfigSyncCollection* lines = InvoiceLineCollection(app);
  if (lines == nullptr) {
    return Errorf("bad config for app feature %v. wrong num of cols", kInvoiceLinesFeature);
  }
  const std::string& collection = lines->name();
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const syncfeatures::CollectionResult found,
                   syncfeatures::PBFeaturesForIndexedStringAttributeValue(
                       *dbs, kParentField, job.globalid(), collection));
  // Refers to the collection held by the result above, which has to stay alive throughout the
  // loop.
  const model::Collection& col = *found.Coll;

  svc::InvoiceLineResponse response;
  response.set_title("Fakturatillegg");
  response.set_collection(collection);
  for (const pb::PBSlimFeature& line : found.Features.features()) {
    // The index matches on the job alone, so lines of the same job's other measure collections are
    // sorted out here.
    if (model::StringValueForAttrNameNoErr(col, line.values(), "_subCollection") !=
        job.subcollection()) {
      continue;
    }
    // There are three outcomes: an error, no value, or a number. A number that is not finite is
    // turned into an error, so that the code below treats it like a sum that cannot be read.
    Result<std::optional<double>> sum = model::DoubleValueForAttrName(col, line.values(), "sum");
    if (sum && *sum && !std::isfinite(**sum)) {
      sum = Errorf("%v is not a number", **sum);
    }
    // Only logged: the line stays in the list with "0.00,-", where the user can still see and
    // delete it.
    if (!sum || !*sum) {
      log::Debugf("failed to get sum for invoice line: %v", sum ? Error("no value") : sum.error());
    }
    const Result<std::string> id = model::GlobalIdFromValues(col, line.values());
    // Deletion goes by global id, so a line without one is left out.
    if (!id) {
      log::Errorf("Unable to get child globalID: %v", id.error());
      continue;
    }
    svc::InvoiceLine& shown = *response.add_lines();
    shown.set_globalid(*id);
    shown.set_title(model::StringValueForAttrNameNoErr(col, line.values(), "description"));
    shown.set_sum(Money(sum && *sum ? **sum : 0));
  }
  return response;
}

Result<svc::EmptyResponse> DeleteInvoiceLine(const appstate::Snapshot& app, lists::ListPages& lists,
                                             const svc::DeleteInvoiceLineRequest& request) {
  JSONDump(request, "DeleteInvoiceLine");
  const pb::ConfigSyncCollection* lines = InvoiceLineCollection(app);
  if (lines == nullptr) return Errorf("bad config for app feature %v", kInvoiceLinesFeature);
  const std::string& collection = lines->name();
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // Deletes first and announces afterwards: a failure, such as an empty global id, returns here
  // and no event goes out.
  RETURN_IF_ERROR(syncfeatures::DeleteFeature(*dbs, request.invoiceglobalid(), collection,
                                              app.login().ClientID));
  // Tells of one deletion in the invoice lines' collection; the event names no line, so a receiver
  // has to read the collection again to learn which one went.
  pb::PBCallback event;
  event.mutable_synccollectionupdate()->set_collectionname(collection);
  event.mutable_synccollectionupdate()->set_numdeletes(1);
  lists.PassCallback(app, event);
  return answers::Success();
}

}  // namespace ovra::jobdetail
