/*
 * Prefills, stores and prints one form per purchase order, kept in the organisation's sync
 * database under the order's head id. The calls that touch the form start in biologyForm, which
 * turns the planner state into a database and its collection, or an error. Preparing lays the
 * local order and the trade client's numbers over the values already stored and hands the result
 * back unsaved; a separate call persists it. Printing starts from the stored feature, so a form
 * must be persisted before it can become a PDF. Nothing is kept here between calls: state lives in
 * the PlannerState and the database.
 */
#include "planner/biology/biology.h"

#include <utility>
#include <vector>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "documents/reports/builder.h"
#include "model/collection/attribute_map.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/presentation/descriptions.h"
#include "model/records/order_records.h"
#include "org/companies/registry.h"
#include "planner/localorders/slim_list.h"
#include "planner/permissions/permissions.h"
#include "rireroro/tradeclient/planner_client.h"
#include "schema/wire/wire.h"
#include "store/typed/typed_records.h"

namespace ovra::planner {
namespace {

// Besides being the PDF and feature title, this is the stored _type value and the last part of the
// database name, so changing it makes getBiologyServiceDb ask for another database.
constexpr char kTitle[] = "Biologitjeneste";

struct Form {
  syncdbs::SyncClientDatabasePtr db;
  model::CollectionPtr col;
};

// The null check lets callers dereference col once they have a Form. Success also means that
// state.syncDbs was not null, which BiologyService_PBCollection relies on.
Result<Form> biologyForm(const PlannerState& state) {
  ASSIGN_OR_RETURN(syncdbs::SyncClientDatabasePtr db, getBiologyServiceDb(state));
  ASSIGN_OR_RETURN(model::CollectionPtr col, db->db().GetTheCollection());
  if (col == nullptr) return Errorf("no biology service collection");
  return Form{std::move(db), std::move(col)};
}

// Unix time as a double, the form in which the date attributes are written.
double now(const PlannerState& state) {
  return static_cast<double>(oqtime::ToUnix(DocumentTime(state)));
}

// Writes each value that is there, collecting the failures.
class Writer {
 public:
  // Holds references only, so the collection and the values must outlive the writer.
  Writer(const model::Collection& col, pb::PBValues& values) : col_(col), values_(values) {}

  // An absent optional writes nothing, so a value already in the form survives; a present one is
  // wrapped and goes through the overload below.
  template <class T>
  void Set(std::string_view name, const std::optional<T>& value) {
    if (value) Set(name, Value(*value));
  }
  // A refused value is noted as "name: error" and the caller goes on, so one bad attribute does
  // not cost the others.
  void Set(std::string_view name, const Value& value) {
    if (const Status set = model::SetValueForAttrName(col_, values_, name, value); !set) {
      failures_.push_back(Sprintf("%v: %v", name, set.error()));
    }
  }
  // A value that exists but reads as an empty string counts as empty too.
  bool Empty(std::string_view name) const {
    return !model::HasValueNoErr(col_, values_, name) ||
           model::StringValueForAttrNameNoErr(col_, values_, name).empty();
  }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  const model::Collection& col_;
  pb::PBValues& values_;
  std::vector<std::string> failures_;
};

// The form's dates are numbers as the host sent them; one beyond any date shows the nearest one.
Time DateOf(double seconds) { return oqtime::FromUnix(TruncateToInt64(seconds)); }

// The zone decides the calendar day: an instant shortly before midnight UTC is already the next
// day in Norway.
std::string day(double seconds, const oqtime::Zone& zone) {
  return oqtime::Format(DateOf(seconds), oqtime::kNorwegianDate, zone);
}

// Checks both configurations before they are dereferenced, then builds a single table whose rows
// print in the order of the calls below.
Result<std::string> renderPdf(const PlannerState& state, const model::BiologitjenesteCommon& form) {
  if (state.appConfig == nullptr) return Errorf("no application configuration");
  if (state.orgConfig == nullptr) return Errorf("no organisation configuration");
  reports::ReportBuilder builder =
      reports::NewReportBuilder(kTitle, "no", state.appConfig->PdfGenerator);
  builder.WithHeaderRow("Skogeier", form.FORESTOWNERNAME);

  auto table = std::make_shared<reports::ReportTableSection>();
  table->Columns = 2;
  std::vector<reports::ReportTableRow>& rows = table->MutableRows();
  // Gives every row two cells, matching Columns above. An empty label marks a row that continues
  // the one before it.
  const auto row = [&](std::string label, std::string value) {
    rows.push_back({.Cells = {std::move(label), std::move(value)}});
  };
  row("Kommune", Sprintf("%v %v", form.MUNINUM, form.MUNINAME));
  row("Gnr/bnr", Sprintf("%v / %v", form.GRIDNUM, form.HOLDINGNUM));
  // An order without a number is printed as a draft ("kladd"). The reference is the same in both
  // cases and only its label changes: h-1 with number 4711 gives two rows, without a number just
  // one.
  if (!form.ORDERNUM.empty()) {
    row("Innkjøpsordre", form.ORDERNUM);
    row("Ordrereferanse", form.P_GLOBALID);
  } else {
    row("Ordrereferanse (kladd)", form.P_GLOBALID);
  }
  row("Skogeier", form.FORESTOWNERNAME);
  if (!form.FORESTOWNERPHONE.empty()) row("Skogeier tlf", form.FORESTOWNERPHONE);
  row("Virkeskjøper", form.PLANNERCONTACTNAME);
  if (!form.PLANNERCONTACTPHONE.empty()) row("Virkeskjøper tlf", form.PLANNERCONTACTPHONE);
  row("Plassering på eiendom (teig, områdenavn)", form.LOCATION);
  // A date not filled in is left blank, not shown as the first day of 1970.
  row("Dato for bestilling",
      form.ORDER_DATE > 0 ? oqtime::DeviceLocationDateString(DateOf(form.ORDER_DATE)) : "");
  // Without a positive start date the free text takes its place: a date of 0 with "Til våren"
  // prints "Til våren".
  row("Planlagt oppstart av drift",
      form.START_DATE > 0 ? day(form.START_DATE, oqtime::DeviceLocation()) : form.START);
  // The subjects are stored as one string with bars between them. "a|b|c" becomes three rows, and
  // only the first carries the label.
  const std::vector<std::string> subjects = text::Split(form.ABOUT, "|");
  for (size_t i = 0; i < subjects.size(); ++i) {
    row(i == 0 ? "Henvendelsen gjelder" : "", subjects[i]);
  }
  // Must follow the subjects directly, since its empty label makes it read as part of them.
  if (!form.ABOUT_COMMENT.empty()) row("", form.ABOUT_COMMENT);
  if (!form.DESCRIPTION.empty()) row("Beskrivelse av planlagt tiltak", form.DESCRIPTION);
  builder.report().Sections.push_back(
      std::make_shared<reports::ReportSection>(reports::ReportSection{.Table = std::move(table)}));
  return builder.RenderToPdf(state.orgConfig->genericreports().template_());
}

}  // namespace

// The name is the organisation's prefix followed by the title, so each lookup depends on
// state.orgNum.
Result<syncdbs::SyncClientDatabasePtr> getBiologyServiceDb(const PlannerState& state) {
  if (state.syncDbs == nullptr) return Errorf("no sync databases");
  return state.syncDbs->GetSyncDb(companies::PrefixForOrgNum(state.orgNum) + kTitle);
}

ByteResult BiologyService_PBCollection(PlannerEnv& env, const PlannerStatePtr& state) {
  log::Debugf("BiologyService_PBCollection");
  const Result<Form> form = biologyForm(*state);
  if (!form) return NewByteResult(form.error());
  const model::TemplateEditConfig edit_config = TemplateEditConfigs(env, state, pb::PBEditConfig());
  const Result<pb::PBCollection> collection =
      model::PBCol(*form->col, state->syncDbs->Language(), edit_config);
  if (!collection) return NewByteResult(collection.error());
  return NewByteResultProto(*collection);
}

// The sources are applied in order: stored values first, then the trade client's numbers, then the
// purchase order. A later source replaces what an earlier one set for the same attribute.
ByteResult BiologyService_PBFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                    const std::string& head_id) {
  const Result<Form> form = biologyForm(*state);
  if (!form) return NewByteResult(form.error());
  const model::Collection& col = *form->col;
  const Result<std::optional<model::DBFeature>> stored =
      form->db->db().GetFeatureForGlobalId(head_id);
  if (!stored) return NewByteResult(stored.error());
  // A form that was never stored starts from no values. Otherwise this is a copy, and the writes
  // below do not reach the database.
  pb::PBValues values = *stored ? (*stored)->Values : pb::PBValues();
  // Worked out from the values as stored, before the order's data are written into them.
  const Result<pb::PBEditConfig> edit =
      EditConfig(env, state, state->orgNum, col.Name,
                 model::ToMap(values, model::AttributeIdMaps(col.Fields)));
  if (!edit) return NewByteResult(edit.error());
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) {
    // An order missing from the local store gets its own message for the user; other errors pass
    // through as they are.
    if (order.error().As<EmptyResult>())
      return NewByteResultMsg("mangler denne innkjøpsordren lokalt");
    return NewByteResult(order.error());
  }
  // The trade numbers are optional: without a client, or when the fetch fails, the form is still
  // prepared and the stored numbers stay.
  std::optional<model::OrderNumBundle> bundle;
  if (state->sdClient != nullptr) {
    Result<model::OrderNumBundle> fetched = state->sdClient->OrderNumBundleByHeadID(head_id, {});
    if (fetched) {
      bundle = *std::move(fetched);
    } else {
      log::Warnf("Biology service without order numbers for %v: %v", head_id, fetched.error());
    }
  }

  Writer writer(col, values);
  // Taken once, so that the created and modified dates of a new form are identical.
  const double stamp = now(*state);
  writer.Set("_globalId", Value(head_id));
  // Creation date and creator are written only while empty, so preparing a form again keeps them;
  // the modified pair is replaced every time.
  if (writer.Empty("_created_Date")) writer.Set("_created_Date", Value(stamp));
  if (writer.Empty("_createdBy")) writer.Set("_createdBy", Value(state->clientId));
  writer.Set("_modified_Date", Value(stamp));
  writer.Set("_modifiedBy", Value(state->clientId));
  writer.Set("_type", Value(kTitle));
  writer.Set("_headId", Value(head_id));
  if (bundle) {
    writer.Set("_orderId", bundle->ContractorOrderID);
    writer.Set("_forwarderOrderId", bundle->ForwarderOrderID);
    writer.Set("_serviceOrderId", bundle->ServiceOrderID);
    writer.Set("_workTeamOrgNumHOGST", bundle->WorkTeamOrgNumHOGST);
    writer.Set("_workTeamOrgNumLASS", bundle->WorkTeamOrgNumLASS);
  }
  writer.Set("_pdfCreated_Date", Value(stamp));
  const rireroro::SDExtPurchaseOrder& head = order->Head;
  writer.Set("muniName", head.MuniName);
  writer.Set("muniNum", head.MuniNum);
  writer.Set("gridNum", head.GridNum);
  writer.Set("holdingNum", head.HoldingNum);
  writer.Set("forestOwnerName", head.SellerName);
  writer.Set("forestOwnerPhone", head.SellerContactPhone);
  // The number is written as text. An order without one leaves the attribute alone, and if that is
  // empty the form prints as a draft.
  if (head.OrderNum) writer.Set("orderNum", Value(Sprintf("%d", *head.OrderNum)));
  writer.Set("plannerContactName", head.BuyerContactName);
  writer.Set("plannerContactPhone", head.BuyerContactPhone);
  // Failures are logged and the form is still returned with the values that could be written.
  if (!writer.failures().empty()) {
    log::Warnf("Biology service got errors: %v", text::Join(writer.failures(), "; "));
  }

  // The values are moved out from here on. The writer still refers to them and must not be used
  // again.
  pb::PBFeature feature;
  *feature.mutable_values() = std::move(values);
  *feature.mutable_fields() = *col.EffectiveFields();
  feature.set_geometrytype(col.GeometryType);
  feature.set_title(kTitle);
  *feature.mutable_editconfig() = *edit;
  return NewByteResultProto(feature);
}

ByteResult BiologyService_PersistFeature_PBFeature(PlannerEnv&, const PlannerStatePtr& state,
                                                   const std::string& global_id,
                                                   const std::string& bytes) {
  log::Debugf("BiologyService_PersistFeature_PBFeature");
  pb::PBFeature feature;
  // Decoding comes before the database is looked up, so bytes that cannot be decoded store
  // nothing.
  if (const Status decoded = wire::Decode(bytes, feature); !decoded) {
    return NewByteResult(decoded.error());
  }
  const Result<Form> form = biologyForm(*state);
  if (!form) return NewByteResult(form.error());
  const Result<store::InsertResult> stored = form->db->db().InsertOrUpdateGeometry(
      Context(), global_id, feature.values(), nullptr, state->clientId);
  if (!stored) return NewByteResult(stored.error());
  return NewByteResultProto(feature);
}

// Needs no database. A missing organisation configuration or address is not a failure: the result
// then has neither bytes nor an error.
ByteResult BiologyService_ConfigEmail(PlannerEnv&, const PlannerStatePtr& state) {
  if (state->orgConfig && state->orgConfig->has_customconfigobjects() &&
      state->orgConfig->customconfigobjects().has_biologyserviceemail()) {
    return NewByteResultProto(state->orgConfig->customconfigobjects().biologyserviceemail());
  }
  log::Debugf("No default biology service email has been set up");
  return {};
}

ByteResult BiologyService_CreatePdf(PlannerEnv&, const PlannerStatePtr& state,
                                    const std::string& head_id) {
  log::Debugf("BiologyService_CreatePdf(headId: %v)", head_id);
  const Result<Form> form = biologyForm(*state);
  if (!form) return NewByteResult(form.error());
  const Result<std::optional<model::DBFeature>> stored =
      form->db->db().GetFeatureForGlobalId(head_id);
  if (!stored) return NewByteResult(stored.error());
  // The outer result tells whether the read worked, the inner optional whether a feature exists
  // under this id.
  if (!*stored) return NewByteResultMsg("no biology service feature for %v", head_id);
  const model::Collection& col = *form->col;
  pb::PBSlimFeature slim;
  *slim.mutable_values() = (*stored)->Values;
  // Converted before the stamp is stored, so a form that cannot be converted stays as it was.
  const Result<model::BiologitjenesteCommon> record =
      store::StructForFeature<model::BiologitjenesteCommon>(col, slim);
  if (!record) return NewByteResult(record.error());

  // A fresh copy, as the stored feature is const. The record to print was made earlier and does
  // not carry the new stamp.
  pb::PBValues values = (*stored)->Values;
  if (const Status stamped =
          model::SetValueForAttrName(col, values, "_pdfCreated_Date", Value(now(*state)));
      !stamped) {
    return NewByteResult(stamped.error());
  }
  const Result<store::InsertResult> saved =
      form->db->db().InsertOrUpdateGeometry(Context(), head_id, values, nullptr, state->clientId);
  // Rendering starts only after a successful save. If rendering then fails, the new stamp remains
  // in the database.
  if (!saved) return NewByteResult(saved.error());
  return NewByteResult(renderPdf(*state, *record));
}

}  // namespace ovra::planner
