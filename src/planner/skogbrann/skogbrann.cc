/*
 * Answers the planner's calls about the forest-fire form: its collection, the current form of a
 * head, storing edits, and listing, fetching and making its PDFs. Calls that start from a head id
 * find the service order among the head's orders, build a form object around it and let that
 * object do the work. The collection and store calls go straight to the database, which is found
 * by the organisation's company prefix. Who may edit a field rests on comma-separated name lists
 * kept in the form's own values. Those lists lock the teams' fields when a form is handed out, and
 * decide what is marked as the planner's when it comes back.
 */
#include "planner/skogbrann/skogbrann.h"

#include <algorithm>
#include <set>
#include <vector>

#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/text/strings.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/presentation/descriptions.h"
#include "org/companies/registry.h"
#include "planner/permissions/permissions.h"
#include "planner/skogbrann/form.h"
#include "rireroro/model/contractor_orders.h"
#include "rireroro/tradeclient/planner_client.h"
#include "schema/wire/wire.h"
#include "sync/features/persist.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

// These three attributes hold names of other fields, separated by commas, one list for each role.
constexpr char kFieldsEditedByPlanner[] = "_fieldsEditedByPlanner";
constexpr char kFieldsEditedByHogst[] = "_fieldsEditedByHOGST";
constexpr char kFieldsEditedByLass[] = "_fieldsEditedByLASS";
constexpr char kPlannerPrefix[] = "P: ";
// A comment that starts with one of these counts as marked. The planner's own prefix has to be
// among them, or storing a form twice would give "P: P: text".
constexpr std::string_view kRolePrefixes[] = {"P: ", "H: ", "L: "};

// The signatures of the two teams, which are neither marked nor listed as the planner's edits. The
// planner's own signature is not among them.
bool IsSignature(std::string_view field) {
  return field == kSignatureHogst || field == kSignatureLass;
}

// Returns a pointer into the given fields, or null when there is no such name, so callers test it
// before use. It stays valid as long as the list of fields is not changed.
pb::PBField* FieldNamed(pb::PBFields& fields, std::string_view name) {
  for (pb::PBField& field : *fields.mutable_fields()) {
    if (field.name() == name) return &field;
  }
  return nullptr;
}

std::vector<std::string> SplitNames(std::string_view list) {
  std::vector<std::string> names;
  // An empty list gives no names. In a filled one the spaces around names are dropped, so "a, b"
  // gives "a" and "b".
  if (list.empty()) return names;
  for (std::string_view name : text::Split(list, ",")) names.emplace_back(text::TrimSpace(name));
  return names;
}

// The form object of an order, with the order's numbers loaded when its service order is known.
Result<std::unique_ptr<Skogbrann>> skogbrann(PlannerEnv& env, const PlannerState& state,
                                             std::string_view head_id) {
  const auto db = getSkogbrannDb(state);
  if (!db) {
    log::Warnf("Unable to get skogbrann db: %v", db.error());
    return db.error();
  }
  // Checked apart from the cast below, which gives null for a null client too and would then blame
  // the client's type instead of the missing login.
  if (state.sdClient == nullptr) return Errorf("sdclient not yet ready (missing auth)");
  auto client = std::dynamic_pointer_cast<const SkogbrannClient>(state.sdClient);
  if (client == nullptr) return Errorf("the trade client has no forest-fire form operations");
  // Absent configuration is passed on as empty strings and is no error at this point. syncDbs
  // needs no check here, since getSkogbrannDb has already failed without it.
  std::unique_ptr<Skogbrann> form = NewSkogbrann(
      std::move(client), *db, state.orgConfig ? state.orgConfig->genericreports().template_() : "",
      state.clientId, env.configClient() ? env.configClient()->URL().String() : "",
      state.appConfig ? state.appConfig->PdfGenerator : "", state.syncDbs->clock());
  tradeclient::ReqParms parms = tradeclient::DefaultReqParms();
  parms.Mode = tradeclient::kCacheThenWeb;
  ASSIGN_OR_RETURN(const tradeclient::ContractorOrdersWithBody orders,
                   state.sdClient->GetContractorOrdersForHeadID(head_id, parms));
  const std::optional<std::string> service = rireroro::ServiceOrderID(orders.orders);
  if (!service) return Errorf("missing service order");
  // A failed load is logged and the form is returned all the same. Its bundle stays empty, and the
  // form's methods then answer "bundle not loaded".
  if (const Status loaded = form->LoadForServiceOrderID(*service); !loaded) {
    log::Warnf("Unable to load the order numbers of service order %v: %v", *service,
               loaded.error());
  }
  return form;
}

// A ByteResult of a message or of the error.
template <class Message>
ByteResult Answer(const Result<Message>& message) {
  if (!message) return NewByteResult(message.error());
  return NewByteResultProto(*message);
}

}  // namespace

// The collection name is the company prefix followed by "Skogbrann": the prefix "UM" gives
// "UMSkogbrann". An unknown organisation is an error, since without a prefix the name would belong
// to no company.
Result<syncdbs::SyncClientDatabasePtr> getSkogbrannDb(const PlannerState& state) {
  if (state.syncDbs == nullptr) return Errorf("no sync databases");
  const std::string prefix = companies::PrefixForOrgNum(state.orgNum);
  if (prefix.empty()) return Errorf("no company prefix for the organisation");
  return state.syncDbs->GetSyncDb(prefix + "Skogbrann");
}

// Changes the given fields in place and returns no status: whatever cannot be looked up is logged,
// and the fields keep the locks set so far. Without values and head id, as for the bare
// collection, only the teams' signatures are locked.
void disableEditingForOtherRolesInSkogbrannForm(const PlannerState& state, pb::PBFields& fields,
                                                const pb::PBValues* values,
                                                const std::optional<std::string>& head_id) {
  // Done before any lookup, so the planner cannot sign for a team even when the database or the
  // trade client is unavailable.
  for (const char* signature : {kSignatureHogst, kSignatureLass}) {
    if (pb::PBField* field = FieldNamed(fields, signature)) field->set_editable(false);
  }
  const auto db = getSkogbrannDb(state);
  if (!db) {
    log::Warnf("Unable to get skogbrann db for disabling fields: %v", db.error());
    return;
  }
  const Result<model::CollectionPtr> col = (*db)->db().GetTheCollection();
  if (!col || *col == nullptr) {
    log::Warnf("Unable to get skogbrann collection for disabling fields: %v",
               col ? Errorf("no collection") : col.error());
    return;
  }
  // The caller's head id goes first; if it is absent or blank, the one stored in the form is used.
  std::string head(head_id ? text::TrimSpace(*head_id) : "");
  if (head.empty() && values != nullptr) {
    head = model::StringValueForAttrNameNoErr(**col, *values, "_headId");
  }
  if (head.empty()) {
    // Having no head is expected when neither values nor head id were given, and is worth a
    // warning otherwise.
    if (values != nullptr || head_id) {
      log::Warnf("disableEditingForOtherRolesInSkogbrannForm failed, missing headID");
    }
    return;
  }
  if (state.sdClient == nullptr) {
    log::Warnf("Unable to fetch bundle for headId %v: %v", head,
               "sdclient not yet ready (missing auth)");
    return;
  }
  const Result<model::OrderNumBundle> bundle =
      state.sdClient->OrderNumBundleByHeadID(head, std::nullopt);
  if (!bundle) {
    log::Warnf("Unable to fetch bundle for headId %v: %v", head, bundle.error());
    return;
  }
  // A forwarder order means that a forwarding team takes part, so its signature becomes mandatory.
  // An empty id counts as no order.
  if (bundle->ForwarderOrderID && !bundle->ForwarderOrderID->empty()) {
    if (pb::PBField* field = FieldNamed(fields, kSignatureLass)) field->set_nullable(false);
  }
  // The lists of the teams' edits are kept in the values, so without values there is nothing more
  // to lock.
  if (values == nullptr) return;
  // If a team's list is "guardingComments,noChainsComments", both fields are locked for the
  // planner. Names that the form does not have are skipped.
  for (const char* list : {kFieldsEditedByHogst, kFieldsEditedByLass}) {
    for (const std::string& name :
         SplitNames(model::StringValueForAttrNameNoErr(**col, *values, list))) {
      if (pb::PBField* field = FieldNamed(fields, name)) field->set_editable(false);
    }
  }
}

// Works on its own copy of the values and returns it. The first pass marks the planner's comments,
// the second picks up other filled fields, and the names from both are merged into
// _fieldsEditedByPlanner. A value that cannot be set is logged and does not stop the rest.
pb::PBValues processSkogbrannFieldsForPlanner(const model::Collection& col, pb::PBValues values) {
  const auto fields = col.EffectiveFields();
  std::vector<std::string> edited;
  // Here a comment is any text field whose name does not start with an underscore, whatever it
  // holds.
  const auto is_comment = [](const pb::PBField& field) {
    return field.type() == pb::PBField::STRING && !field.name().starts_with("_");
  };
  // A field that a team lists as its own is locked for the planner (see the role rules), so the
  // planner's copy holds the team's text, marked or not: it is not the planner's to mark.
  std::set<std::string> teams;
  for (const char* list : {kFieldsEditedByHogst, kFieldsEditedByLass}) {
    for (std::string& name : SplitNames(model::StringValueForAttrNameNoErr(col, values, list))) {
      teams.insert(std::move(name));
    }
  }
  for (const pb::PBField& field : fields->fields()) {
    if (!is_comment(field) || IsSignature(field.name()) || teams.contains(field.name())) continue;
    const std::string value = model::StringValueForAttrNameNoErr(col, values, field.name());
    if (value.empty()) continue;
    // A comment is the parties' own text and may name people: the line keeps its place, not the
    // text.
    log::Debugf("Processing comment field %s with value: %s", field.name(), "<redacted>");
    // A marked comment is left as it is, whichever role's mark it has, and is not added to the
    // list again. If the planner marked it earlier, its name is already there.
    if (std::ranges::any_of(kRolePrefixes,
                            [&](std::string_view p) { return value.starts_with(p); })) {
      log::Debugf("Field %s already has prefix, skipping", field.name());
      continue;
    }
    edited.push_back(field.name());
    // "svar" becomes "P: svar"; the next time the form is stored, the check above finds the mark
    // and leaves the text alone.
    const std::string marked = kPlannerPrefix + value;
    log::Debugf("Adding P: prefix to %s, new value: %s", field.name(), "<redacted>");
    if (const Status set = model::SetValueForAttrName(col, values, field.name(), marked); !set) {
      log::Warnf("Failed to add prefix to %s: %v", field.name(), set.error());
      continue;
    }
    log::Debugf("Successfully added prefix to %s", field.name());
  }
  const std::string by_hogst =
      model::StringValueForAttrNameNoErr(col, values, kFieldsEditedByHogst);
  const std::string by_lass = model::StringValueForAttrNameNoErr(col, values, kFieldsEditedByLass);
  // The second pass takes what the first left out: fields that are not text, and those whose name
  // starts with an underscore. They are listed when filled in, but their values are not changed.
  for (const pb::PBField& field : fields->fields()) {
    if (is_comment(field) || IsSignature(field.name())) continue;
    if (model::StringValueForAttrNameNoErr(col, values, field.name()).empty()) continue;
    if (by_hogst.contains(field.name()) || by_lass.contains(field.name())) continue;
    edited.push_back(field.name());
  }
  if (edited.empty()) return values;
  std::vector<std::string> listed =
      SplitNames(model::StringValueForAttrNameNoErr(col, values, kFieldsEditedByPlanner));
  for (std::string& name : edited) {
    // Names already listed keep their place and new ones go at the end: "a,b" with the edits b and
    // c becomes "a,b,c".
    if (std::ranges::find(listed, name) == listed.end()) listed.push_back(std::move(name));
  }
  if (const Status set =
          model::SetValueForAttrName(col, values, kFieldsEditedByPlanner, text::Join(listed, ","));
      !set) {
    log::Warnf("Failed to update _fieldsEditedByPlanner: %v", set.error());
  }
  return values;
}

ByteResult Skogbrann_PBCollection(PlannerEnv& env, const PlannerStatePtr& state) {
  log::Debugf("Skogbrann_PBCollection");
  const auto db = getSkogbrannDb(*state);
  if (!db) return NewByteResult(db.error());
  const Result<model::CollectionPtr> col = (*db)->db().GetTheCollection();
  if (!col) return NewByteResult(col.error());
  // The lookup can succeed and still give a null collection, so this is tested before the pointer
  // is used below.
  if (*col == nullptr) return {.Failure = "no skogbrann collection"};
  const model::TemplateEditConfig edit_config = TemplateEditConfigs(env, state, pb::PBEditConfig());
  Result<pb::PBCollection> collection =
      model::PBCol(**col, state->syncDbs->Language(), edit_config);
  if (!collection) return NewByteResult(collection.error());
  disableEditingForOtherRolesInSkogbrannForm(*state, *collection->mutable_fields(), nullptr,
                                             std::nullopt);
  return NewByteResultProto(*collection);
}

ByteResult SkogbrannCurrentFeature_PBFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                             const std::string& head_id) {
  log::Debugf("SkogbrannCurrentFeature_PBFeature(headId: %v)", head_id);
  Result<std::unique_ptr<Skogbrann>> form = skogbrann(env, *state, head_id);
  if (!form) return NewByteResult(form.error());
  Result<pb::PBFeature> feature = (*form)->GetExistingOrCreateNewFeature();
  if (!feature) return NewByteResult(feature.error());
  // The locks are set on the copy that goes to the host; the stored form is not touched. It has to
  // come after the feature is made, since the teams' lists are read from its values.
  disableEditingForOtherRolesInSkogbrannForm(*state, *feature->mutable_fields(), &feature->values(),
                                             head_id);
  return NewByteResultProto(*feature);
}

// Decodes the form, refuses it if it is already filed, marks the planner's edits, stamps who
// changed it and when, and stores it. An error at one of these steps returns before the store.
Status SkogbrannPersistPBFeature(PlannerEnv&, const PlannerStatePtr& state,
                                 const std::string& feature_bytes) {
  log::Debugf("SkogbrannPersistPBFeature(pbFeature: %v bytes)", feature_bytes.size());
  pb::PBFeature feature;
  RETURN_IF_ERROR(wire::Decode(feature_bytes, feature));
  ASSIGN_OR_RETURN(const auto db, getSkogbrannDb(*state));
  const Result<model::CollectionPtr> col = db->db().GetTheCollection();
  if (!col) {
    log::Warnf("Unable to get cached collection: %v", col.error());
    return col.error();
  }
  if (*col == nullptr) return Errorf("no skogbrann collection");
  // Compares with the database, because the caller's copy may date from before the PDF was made.
  // Storing such a copy would clear the flag and let the form be filed a second time.
  RETURN_IF_ERROR(RefuseIfFiled(*db, **col, feature.values()));
  pb::PBValues values = processSkogbrannFieldsForPlanner(**col, feature.values());
  const Status by = model::SetValueForAttrName(**col, values, "_modifiedBy", state->clientId);
  const Status date = model::SetValueForAttrName(**col, values, "_modified_Date",
                                                 oqtime::EpochD(state->syncDbs->clock()));
  // Both stamps are tried before giving up, so the error names both when both fail. Nothing has
  // been stored by then.
  if (!by || !date) {
    std::vector<Error> failures;
    if (!by) failures.push_back(by.error());
    if (!date) failures.push_back(date.error());
    return JoinErrors(failures);
  }
  const Result<store::InsertResult> stored =
      syncfeatures::PersistFeature(*state->syncDbs, values, nullptr, (*col)->Name, state->clientId);
  if (!stored) return stored.error();
  return {};
}

ByteResult SkogbrannExistingPdfNames_PBContractorAttachments(PlannerEnv& env,
                                                             const PlannerStatePtr& state,
                                                             const std::string& head_id) {
  log::Debugf("SkogbrannExistingPdfNames_PBContractorAttachments(headId: %v)", head_id);
  Result<std::unique_ptr<Skogbrann>> form = skogbrann(env, *state, head_id);
  if (!form) return NewByteResult(form.error());
  Result<pb::PBContractorAttachments> filed = (*form)->ExistingPdfNames();
  if (!filed) return NewByteResult(filed.error());
  // Newest first by whole seconds; the order of equal times is not fixed.
  std::stable_sort(filed->mutable_attachments()->begin(), filed->mutable_attachments()->end(),
                   [](const pb::PBContractorAttachment& a, const pb::PBContractorAttachment& b) {
                     // Greater first puts the latest at the top. Fractions of a second do not
                     // count in the comparison.
                     return a.modified().seconds() > b.modified().seconds();
                   });
  return NewByteResultProto(*filed);
}

ByteResult SkogbrannPdfForFilename_PBContractorAttachment(PlannerEnv& env,
                                                          const PlannerStatePtr& state,
                                                          const std::string& head_id,
                                                          const std::string& filename) {
  // The file name holds the forest owner's name.
  log::Debugf("SkogbrannPdfForFilename_PBContractorAttachment(headId: %v, filename: %v)", head_id,
              "<redacted>");
  Result<std::unique_ptr<Skogbrann>> form = skogbrann(env, *state, head_id);
  if (!form) return NewByteResult(form.error());
  // A name that is not on file comes back as a failure in the result, like other errors of the
  // form.
  return Answer((*form)->PdfForFilename(filename));
}

ByteResult SkogbrannCreateAndUploadPdf_PBContractorAttachment(PlannerEnv& env,
                                                              const PlannerStatePtr& state,
                                                              const std::string& head_id,
                                                              const std::string& feature_bytes) {
  log::Debugf("SkogbrannCreateAndUploadPdf_PBContractorAttachment(headId: %v, pbFeature: %v bytes)",
              head_id, feature_bytes.size());
  // The form is built before the bytes are decoded, so a missing trade client is reported ahead of
  // an unreadable feature.
  Result<std::unique_ptr<Skogbrann>> form = skogbrann(env, *state, head_id);
  if (!form) return NewByteResult(form.error());
  pb::PBFeature feature;
  if (const Status decoded = wire::Decode(feature_bytes, feature); !decoded) {
    return NewByteResult(decoded.error());
  }
  // Unlike SkogbrannPersistPBFeature, this path does not add the planner's mark: a comment sent as
  // "svar" is stored as "svar". Refusing a form that is already filed is left to
  // CreateAndUploadPDF.
  return Answer((*form)->CreateAndUploadPDF(feature));
}

}  // namespace ovra::planner
