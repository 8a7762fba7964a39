/*
 * Takes a harvest's field control from template to uploaded PDF, and finds the PDF again.
 * CreateFieldControlForHeadID renders the page and hands the PDF to uploadFieldControl, which
 * replaces the order's files and then has the feature stamped. Both ways of reading back go
 * through newestFieldControlPDF. Upload and search share FileKind and the order's head to name
 * files, so a change to one has to be made to the other. The preserve functions work at the
 * feature save, where they keep an incoming version from undoing the stamps.
 */
#include "planner/fieldcontrolreport/fieldcontrolreport.h"

#include <cmath>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "planner/contractmap/contractmap.h"
#include "planner/docnames/docnames.h"
#include "planner/localorders/slim_list.h"
#include "planner/orderdocs/service_order_files.h"
#include "planner/pdf/pdf.h"
#include "planner/reportsections/field_control.h"
#include "planner/skdocuments/documents.h"
#include "rireroro/tradeclient/planner_client.h"
#include "sync/features/by_global_id.h"
#include "sync/features/persist.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

// A stamp above 0; not a number and infinity are none.
bool IsTime(double seconds) { return std::isfinite(seconds) && seconds > 0; }

// The collection's own name for a stamp attribute, which it may give without the leading "_";
// none when it has no such field.
std::optional<std::string> StampField(const model::Collection& col, std::string_view name) {
  // The name returned is the one the collection uses, so that later reads and writes of the values
  // hit the field whichever way it is spelled.
  const pb::PBField* field = col.FieldForName(name, model::Underscore::kOptional);
  if (field == nullptr) return std::nullopt;
  return field->name();
}

}  // namespace

// With a stored first time of 100 and latest of 300, incoming times of 200 and 250 become 100 and
// 300, while 100 and 400 pass unchanged. Both stamps go through the same loop and differ only in
// when the stored one wins.
Status preserveFieldControlPDFUploadDateValues(const model::Collection& col,
                                               const pb::PBValues& stored, pb::PBValues& incoming) {
  for (const char* name : {kFirstPdfUploaded, kLatestPdfUploaded}) {
    const std::optional<std::string> field = StampField(col, name);
    // The fields are handled one by one, so a collection with just one of them still has that one
    // guarded.
    if (!field) continue;
    ASSIGN_OR_RETURN(const std::optional<double> kept,
                     model::DoubleValueForAttrName(col, stored, *field), "read existing %v", name);
    // Without a stored time there is nothing to keep, and the incoming value passes whatever it
    // is.
    if (!kept || !IsTime(*kept)) continue;
    ASSIGN_OR_RETURN(const std::optional<double> coming,
                     model::DoubleValueForAttrName(col, incoming, *field), "read incoming %v",
                     name);
    // Compared as text; comparing the two char pointers would compare addresses.
    const bool first = std::string_view(name) == kFirstPdfUploaded;
    // An incoming value that is no time is as good as none.
    const bool replace =
        !coming || !IsTime(*coming) || (first ? *coming != *kept : *coming < *kept);
    if (!replace) continue;
    // An error on the second stamp leaves a change already made to the first in place.
    RETURN_IF_ERROR(model::SetValueForAttrName(col, incoming, *field, *kept), "set incoming %v",
                    name);
  }
  return {};
}

// Must run before the incoming values are stored, because it reads the version they are to
// replace. It returns nothing, so a failure can't stop the caller's save and shows only in the
// log.
void preserveExistingFieldControlPDFUploadDates(PlannerEnv&, const PlannerStatePtr& state,
                                                std::string_view collection,
                                                std::string_view global_id,
                                                const model::Collection* col,
                                                pb::PBValues* values) {
  // Checked first, so that saves to other collections cost no database lookup.
  if (!isFieldControlCollection(state, collection) || state->syncDbs == nullptr) return;
  const auto fail = [&](const Error& error) {
    log::Warnf("Unable to preserve field control PDF upload dates for %v in %v: %v", global_id,
               collection, error);
  };
  const auto db = state->syncDbs->GetSyncDb(collection);
  if (!db) return fail(db.error());
  const auto stored = (*db)->db().GetFeatureForGlobalId(global_id);
  if (!stored) return fail(stored.error());
  // No stored feature means that this is its first save, with no earlier stamps to keep.
  if (!*stored || col == nullptr || values == nullptr) return;
  if (const Status kept = preserveFieldControlPDFUploadDateValues(*col, (*stored)->Values, *values);
      !kept) {
    fail(kept.error());
  }
}

}  // namespace ovra::planner

namespace ovra::planner {
namespace {

// Tells "there is no report" from a real failure such as a lost connection, by the type of the
// error and not by its text.
bool IsNothingThere(const Error& error) { return error.As<EmptyResult>() != nullptr; }

// An id can be present and still be empty; both that and a missing one count as not set.
bool IsSet(const std::optional<std::string>& id) { return id && !id->empty(); }

// The kind that names the report's files, read as the collection is: any text but "Drift" is the
// control after the operation. A report named for another kind would replace that kind's reports.
std::string_view FileKind(std::string_view control_type) {
  // The match is exact: "Drift" gives "Drift", while "Avsluttet", "drift" and an empty text all
  // give "Avsluttet".
  return control_type == "Drift" ? "Drift" : "Avsluttet";
}

}  // namespace

// Each step ends the call with its own message when it fails. The PDF is returned only after
// upload and stamping, so a failure there means that the caller gets no PDF although it was
// rendered.
ByteResult CreateFieldControlForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                       std::string_view head_id, std::string_view control_type,
                                       bool html_only) {
  const Result<std::string> template_text =
      reportTemplate(env, state, fieldControlCollection(state, control_type));
  if (!template_text) {
    return NewByteResultErr(template_text.error(),
                            "Klarte ikke laste kontraktsmal for ovrakontroll");
  }
  Result<ValueMap> map = createReportMapForHeadID(env, state, head_id, "avoid err");
  if (!map) return NewByteResultErr(map.error(), "Klarte ikke generere grunnlag for ovrakontroll");
  (*map)["preparedBy"] = state->email;
  (*map)["generatedDate"] =
      oqtime::Format(DocumentTime(*state), "02.01.2006", oqtime::DeviceLocation());
  // The map is moved into the rendering, so anything the template needs must be added before this
  // line.
  Result<std::string> html = mustache::Render(*template_text, Value(*std::move(map)));
  if (!html) return NewByteResultErr(html.error(), "Klarte ikke opprette ovrakontroll");
  // The page names the forest owner, who stays out of the log.
  log::Debugf("Field control html head is %v", Sprintf("<%d bytes>", html->size()));
  // Leaves before the PDF is made, so asking for the HTML neither replaces files nor stamps the
  // feature.
  if (html_only) return {.Bytes = *std::move(html)};
  Result<std::string> pdf = renderPDF(env, state, *html);
  if (!pdf) return NewByteResultErr(pdf.error(), "Klarte ikke opprette ovrakontroll PDF");
  // The PDF is copied into the upload and not moved, since it is also the answer below.
  if (const Status sent = uploadFieldControl(env, state, head_id, control_type, *pdf); !sent) {
    return NewByteResultErr(sent.error(), "Klarte ikke laste opp PDF");
  }
  return {.Bytes = *std::move(pdf)};
}

// The order of steps matters: the ids and the local order are fetched first, so a missing one
// fails before any file is touched, and the stamp comes last, so that it is never written for an
// upload that failed.
Status uploadFieldControl(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                          std::string_view control_type, std::string pdf) {
  ASSIGN_OR_RETURN(const tradeclient::PlannerClient* client, TradeClient(*state));
  ASSIGN_OR_RETURN(const model::OrderNumBundle bundle,
                   client->OrderNumBundleByHeadID(head_id, std::nullopt));
  // The files hang on the service order, so without its id there is nowhere to upload to.
  if (!IsSet(bundle.ServiceOrderID)) return Errorf("mangler tjenesteordre");
  ASSIGN_OR_RETURN(const purchaseorder::SDPurchaseOrder order,
                   localorders::getPurchaseOrderFromLocal(env, state, head_id));
  // Read once, so that the file name and the stamp speak of the same moment.
  const Time now = DocumentTime(*state);
  const std::string_view kind = FileKind(control_type);
  // The new name and the prefix of the files to replace come from the same order head and kind. A
  // "Drift" report thus replaces earlier "Drift" reports and leaves the "Avsluttet" ones.
  RETURN_IF_ERROR(ReplaceServiceOrderFiles(
      *state,
      PlannerUpload(*state, *bundle.ServiceOrderID, fieldControlFilename(order.Head, kind, now),
                    std::move(pdf), "application/pdf"),
      fieldControlFilenamePrefix(order.Head, kind)));
  // The upload is not undone when this fails. The message says so, because the caller sees an
  // error although the new PDF is in place.
  RETURN_IF_ERROR(stampFieldControlPDFUploaded(env, state, head_id, control_type, now),
                  "field control PDF was uploaded, but upload timestamp was not persisted");
  return {};
}

Status stampFieldControlPDFUploaded(PlannerEnv&, const PlannerStatePtr& state,
                                    std::string_view head_id, std::string_view control_type,
                                    Time uploaded) {
  if (state->syncDbs == nullptr) return Errorf("sync databases not set up");
  const std::string collection = fieldControlCollection(state, control_type);
  // The feature has the order's head id as its global id, in the collection that the control type
  // selects.
  ASSIGN_OR_RETURN(syncfeatures::FoundFeature found,
                   syncfeatures::PBFeatureForGlobalIDParams(*state->syncDbs, head_id, collection));
  const model::Collection& col = *found.Coll;
  const std::optional<std::string> first_field = StampField(col, kFirstPdfUploaded);
  const std::optional<std::string> latest_field = StampField(col, kLatestPdfUploaded);
  // Both fields are needed, and a collection with only one gets no stamp at all. This counts as
  // success, since the upload itself is done and the stamps are an extra.
  if (!first_field || !latest_field) {
    log::Infof(
        "Skipping field control PDF upload timestamp for %v %v: collection %v is missing "
        "timestamp fields",
        head_id, control_type, collection);
    return {};
  }
  // Without a feature there is nothing to stamp, and none is made for the purpose.
  if (!found.Feature) return {};
  pb::PBValues& values = *found.Feature->mutable_values();
  // Unix seconds held in a double, the same form in which the guard of the feature save reads the
  // stamps.
  const double seconds = static_cast<double>(oqtime::ToUnix(uploaded));
  ASSIGN_OR_RETURN(const std::optional<double> first,
                   model::DoubleValueForAttrName(col, values, *first_field));
  // A first time that is not a number would never be set, and could never be kept.
  if (!first || *first == 0 || !std::isfinite(*first)) {
    // An upload at 1000 on an unstamped feature sets both times to 1000; another at 2000 leaves
    // the first at 1000 and moves the latest to 2000.
    RETURN_IF_ERROR(model::SetValueForAttrName(col, values, *first_field, seconds));
  }
  RETURN_IF_ERROR(model::SetValueForAttrName(col, values, *latest_field, seconds));
  // A save replaces the whole feature: its geometry goes with the stamps.
  RETURN_IF_ERROR(syncfeatures::PersistFeature(*state->syncDbs, values, &found.Feature->geometry(),
                                               collection, state->clientId));
  return {};
}

// Needs the locally held order for the file names and the trade system for the ids and the
// document itself, so it can fail on either side.
Result<ServiceOrderDocument> newestFieldControlPDF(PlannerEnv& env, const PlannerStatePtr& state,
                                                   std::string_view head_id,
                                                   std::string_view control_type) {
  ASSIGN_OR_RETURN(const purchaseorder::SDPurchaseOrder order,
                   localorders::getPurchaseOrderFromLocal(env, state, head_id));
  ASSIGN_OR_RETURN(const tradeclient::PlannerClient* client, TradeClient(*state));
  ASSIGN_OR_RETURN(const model::OrderNumBundle bundle,
                   client->OrderNumBundleByHeadID(head_id, std::nullopt));
  // An order without these ids can't have an uploaded report, so this is an empty result and not a
  // failure. Callers see the difference through IsNothingThere.
  if (!IsSet(bundle.ServiceOrderID)) return NewEmptyResult("missing service order");
  if (!IsSet(bundle.ContractorOrderID)) return NewEmptyResult("missing contractor order");
  // Searches by the same kind that named the file at upload, so a control type spelled in another
  // way still finds its report.
  return NewestServiceOrderDocument(
      *state, bundle, fieldControlAttachmentQuery(order.Head, FileKind(control_type)));
}

ByteResult FieldControlForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                 std::string_view head_id, std::string_view control_type) {
  log::Debugf("FieldControlForHeadID(headID %v, controlType %v)", head_id, control_type);
  Result<ServiceOrderDocument> newest = newestFieldControlPDF(env, state, head_id, control_type);
  if (!newest) {
    // No report is a normal answer here, with both bytes and failure empty; other errors are
    // passed on as failures.
    if (IsNothingThere(newest.error())) return {};
    return NewByteResultErr(newest.error(), "No field control found for %v %v", head_id,
                            control_type);
  }
  // A document without contents only changes what is logged; the caller gets the same empty bytes
  // as when there is no document.
  if (newest->bytes.empty()) {
    log::Debugf("Field control not found");
  } else {
    log::Debugf("Field control found");
  }
  return {.Bytes = std::move(newest->bytes)};
}

StringResult WhenWasFieldControlUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string_view head_id, std::string_view control_type) {
  const Result<ServiceOrderDocument> newest =
      newestFieldControlPDF(env, state, head_id, control_type);
  // Here a missing report is a failure like any other, since an empty time would tell the caller
  // nothing.
  if (!newest) return {.Failure = Sprintf("Field control PDF. %s", newest.error().text())};
  // The time is the one in the document's own information, handed on as it stands, and not the
  // stamp on the feature.
  return {.Success = newest->info.Created};
}

}  // namespace ovra::planner
