// The forest-fund page: its loader, its builder, and the buttons that are not the submission.
#include <cmath>
#include <set>

#include "auth/user/user.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "documents/skogfond/measures.h"
#include "model/collection/read_values.h"
#include "model/logic/field_logic.h"
#include "zedavudav/answers/answers.h"
#include "zedavudav/editmodel/fields.h"
#include "zedavudav/editmodel/sections.h"
#include "zedavudav/forestfund/forestfund.h"
#include "zedavudav/reports/stored.h"

namespace ovra::forestfund {
namespace {

using ButtonType = svc::EditModelButtonField::EditModelButtonType;

// The VAT share, added on top of costs that are held without it: 1000 gives 250 in VAT and 1250 in
// all.
constexpr double kVat = 0.25;

// The invoice section's fields, in this order.
constexpr const char* kInvoiceFields[] = {
    "invoice", "skogeiernavn",     "komnr",     "gardsnr", "bruksnr", "skogfondskonto",
    "festenr", "forestowneremail", "copyemail",
};

// Writes 1250 as "1250.00,-".
std::string Money(double amount) { return Sprintf("%.2f,-", amount); }

// This overload makes a row that shows an amount; the one that takes a bool makes a collapsible
// section.
svc::EditModelField Card(std::string title, std::string name, double amount) {
  svc::EditModelField row;
  row.set_title(std::move(title));
  svc::EditModelNameValueInfo& info = *row.mutable_namevalueinfo();
  info.set_name(std::move(name));
  info.set_value(Money(amount));
  info.set_type(svc::EditModelNameValueInfo::CARD);
  return row;
}

svc::EditModelField Button(std::string title, std::string id, ButtonType type) {
  svc::EditModelField row;
  svc::EditModelButtonField& button = *row.mutable_button();
  button.set_title(std::move(title));
  button.set_id(std::move(id));
  button.set_type(type);
  return row;
}

svc::EditModelField Label(std::string text) {
  svc::EditModelField row;
  row.mutable_label()->set_labeltext(std::move(text));
  return row;
}

// The position is the number of rows already there, so the first row gets 0. It holds within the
// section until toSkogFondPage numbers the whole page.
void Append(svc::EditModelSection& section, svc::EditModelField row) {
  row.set_sortix(section.fields_size());
  *section.add_fields() = std::move(row);
}

svc::EditModelSection Card(std::string title, bool expanded) {
  svc::EditModelSection section;
  section.set_title(std::move(title));
  section.mutable_collapsablecard()->set_defaultexpanded(expanded);
  section.mutable_collapsablecard()->set_alternativecardcolor(false);
  return section;
}

svc::EditModelSection skogfondInvoiceSection(const EditFeature& state) {
  svc::EditModelSection section = Card("Faktura", true);
  const details::EditFeaturePair& parent = state.parent;
  // These positions count from 1 and are local to the section; toSkogFondPage replaces them when
  // the page is put together. The order of the rows comes from kInvoiceFields, not from the
  // collection.
  int64_t position = 1;
  for (const char* name : kInvoiceFields) {
    svc::EditModelField row = editmodel::field(parent.col->FieldForName(name),
                                               &parent.feature.values(), parent.col.get());
    row.set_sortix(position++);
    *section.add_fields() = std::move(row);
  }
  return section;
}

// Adds one collapsed section for a measure and returns the total with its cost included, still
// without VAT. The caller passes the result on to the next measure.
double addSkogfondSectionForAction(const details::EditFeaturePair& child, bool editable,
                                   editmodel::Sections& sections, double total) {
  const model::Collection& col = *child.col;
  const pb::PBValues& values = child.feature.values();
  svc::EditModelSection section =
      Card(model::StringValueForAttrNameNoErr(col, values, "_title"), false);
  for (const pb::PBField& field : col.Fields.fields()) {
    // Names with these prefixes are kept off the page, though their values can still be used: the
    // section's title is read from "_title" just above.
    if (field.name().starts_with("_") || field.name().starts_with("h_")) continue;
    // The condition is evaluated on this measure's own values, so two measures of the same kind
    // can show different fields. A field without such a condition is shown.
    if (field.has_logic() && field.logic().has_visibleif() &&
        !model::IsVisible(col, field, values, field.logic().visibleif())) {
      continue;
    }
    svc::EditModelField row = editmodel::field(field, values, col);
    // Set after the row is built, so it overrides whatever the field itself says: once a
    // submission is accepted, every row of the measure is locked.
    row.set_editable(editable);
    Append(section, std::move(row));
  }
  sections.push_back(std::move(section));
  const double cost = model::DoubleValueForAttrNameNoErr(col, values, "kostnad");
  // The factor makes CountedCost check that the total with VAT stays finite too, since the page
  // shows that as well. Only the cost itself is added: a total of 1000 and a cost of 500 give
  // 1500.
  return total + CountedCost(total, cost, 1 + kVat);
}

// Called when there is a status code to tell about. Anything but an accepted response is explained
// in a long text, and the response may be absent, in which case a null pointer is passed on.
void sentToSkogfondStatus(const SkogfondReqResp& stored, svc::EditModelSection& section) {
  if (stored.ServerAcceptedResponse()) {
    Append(section, Label("✅ Sendt til Skogfond"));
    return;
  }
  svc::EditModelField row;
  row.mutable_longtext()->set_value(
      skogfond::UserFacingFailureMessage(stored.Response ? &*stored.Response : nullptr));
  Append(section, std::move(row));
}

void sendSummaryToUserButton(const FundEnv& env, svc::EditModelSection& section) {
  const Result<pb::PBUser> me = auth::PBGetMe(env.app().auth());
  // The address is just part of the title, so a failed lookup gives a general one and does not
  // cost the user the page.
  const std::string title = me && !me->email().empty()
                                ? "Send forhåndsvisning til " + me->email()
                                : std::string("Send forhåndsvisning til bruker");
  Append(section, Button(title, "send_summary_to_user", svc::EditModelButtonField::OUTLINE));
}

// The page goes back as an ordinary result, not as an error. Callers that go on after a rebuild
// therefore have to test failure() as well as the result.
svc::EditModelPage Failure(std::string text) {
  svc::EditModelPage page;
  page.set_failure(std::move(text));
  return page;
}

// Gathers the ids of what was loaded, before the missing records are made, so that the conversion
// to an edit feature can tell stored records from new ones.
std::set<std::string> StoredIds(const skogfond::OQSkogfondStructs& application) {
  std::set<std::string> ids;
  if (!application.Invoice.P_GLOBALID.empty()) ids.insert(application.Invoice.P_GLOBALID);
  const auto add = [&](const auto& records) {
    for (const auto& record : records) ids.insert(record.Head.P_GLOBALID);
  };
  add(application.Nyplanting);
  add(application.Suppleringsplanting);
  add(application.Markberedning);
  add(application.ForhandsryddTynning);
  add(application.Ungskogpleie);
  add(application.GrofteBekkerensk);
  add(application.Saaing);
  add(application.Skogskade);
  return ids;
}

}  // namespace

// Returns the part of the cost that may be added: the cost itself or 0, not the new total. Adding
// only what it returns keeps the total, and the total times the factor, finite.
double CountedCost(double total, double cost, double factor) {
  if (!std::isfinite(cost)) {
    log::Warnf("Cost %v of a forest-fund measure is not a number, counting 0", cost);
    return 0;
  }
  // With a total of 1e308, a cost of 5e307 and a factor of 1.25 the product is 1.875e308, above
  // the largest double, so the cost counts 0. With a factor of 1 the same cost would be counted.
  if (!std::isfinite((total + cost) * factor)) {
    log::Warnf("Cost %v of a forest-fund measure makes the total too large, counting 0", cost);
    return 0;
  }
  return cost;
}

// The buttons work on whatever the slot holds, while the job comes from lastJobId. This ties the
// two together: there has to be a last job and a page, and the page has to be of that job. An
// empty slot gives the same error as another job's page.
Status RequirePageOfLastJob(const Slots& slots) {
  const std::optional<EditFeature>& page = slots.forestFund;
  const bool ours = !slots.lastJobId.globalid().empty() && page &&
                    page->ParentGlobalId() == ApplicationKey(slots.lastJobId);
  if (ours) return {};
  return NewLocalizedErrf(
      "Skogfondsiden hører ikke til jobben som sist ble åpnet. Åpne den på nytt.",
      "The forest-fund page is not of the job last opened. Open it again.");
}

// Builds the job's application, puts it in the slot and returns its page. Without reset, stored
// records are kept and missing ones added; with reset, all are made anew from the job. A reason
// why it cannot be done comes back as a page with a failure text, and the slot is then not given a
// new application.
Result<svc::EditModelPage> reloadSkogfondEditModelPage(const FundEnv& env, const svc::JobId& job,
                                                       bool reset) {
  log::Debugf("Fetching skogfond for %v\n\n", job.globalid());
  ASSIGN_OR_RETURN(const std::string prefix, Prefix(job));
  ASSIGN_OR_RETURN(const skogfond::OQSkogkulturStructs input,
                   fetchOQSkogkulturStructs(env.app(), job));
  if (std::string reason = skogfond::UnavailableReason(input, job.subcollection());
      !reason.empty()) {
    return Failure(std::move(reason));
  }
  ASSIGN_OR_RETURN(skogfond::OQSkogfondStructs application,
                   loadExistingSkogfondStructs(env.app(), job));
  std::set<std::string> stored;
  // The loaded application is thrown away and the set of stored ids stays empty, so that each
  // record counts as new. The load above still has to succeed.
  if (reset) {
    log::Infof("Building replacement sf structs for %v", job.globalid());
    application = {};
  } else {
    log::Infof("Creating missing sf structs for %v", job.globalid());
    stored = StoredIds(application);
  }
  if (std::string failure =
          createMissingSkogfondStructs(env.page, env.slots, application, input,
                                       reset ? LineRecords::kFromLine : LineRecords::kKeepStored);
      !failure.empty()) {
    return Failure(std::move(failure));
  }
  log::Infof("Converting sf to edit feature for %v", job.globalid());
  Result<EditFeature> state = toSkogfondEditFeature(env.app(), prefix, application, stored);
  if (!state) {
    // Emptied so that a later button press is refused by RequirePageOfLastJob and does not work on
    // the page from before.
    env.slots.forestFund.reset();
    return state.error();
  }
  env.slots.forestFund = std::move(*state);
  if (reset) {
    log::Infof("Resetting existing sf structs for %v", job.globalid());
    // The stored application is deleted only once its replacement is built and in the slot, so
    // that a failure in the steps above leaves it as it was.
    RETURN_IF_ERROR(deleteSkogfondStructs(env.page, job));
  }
  // Fails when the job is not the one last opened, since the page is tied to that job.
  return toSkogFondPage(env, *env.slots.forestFund);
}

Result<svc::EditModelPage> toSkogFondPage(const FundEnv& env, const EditFeature& state) {
  // The submission, the billing basis and the invoice shown are those of the job last opened.
  RETURN_IF_ERROR(RequirePageOfLastJob(env.slots));
  ASSIGN_OR_RETURN(const SkogfondReqResp submitted, persistedSkogfondResponse(env));
  // An accepted submission locks the measures' fields; a failed one leaves them editable so that
  // they can be corrected and sent again.
  const bool accepted = submitted.ServerAcceptedResponse();

  editmodel::Sections children;
  double total = 0;
  // The measures come last on the page but are built first, because the summary at the top needs
  // their total.
  for (const details::EditFeaturePair& child : state.Children) {
    total = addSkogfondSectionForAction(child, !accepted, children, total);
  }
  svc::EditModelSection summary;
  Append(summary, Card("Kostnad", "Kostnad", total));
  Append(summary, Card("", "MVA", total * kVat));
  // A total of 1000 shows 1000.00, 250.00 and 1250.00 in the three rows.
  Append(summary, Card("Totalt", "Totalt", total + total * kVat));

  svc::ReportRequest billing;
  *billing.mutable_jobid() = env.slots.lastJobId;
  billing.set_documenttype(svc::BillingReport);
  ASSIGN_OR_RETURN(const svc::GetAttachmentResponse basis,
                   reports::getReport(env.app(), env.page.config, billing));
  const bool basis_ready = !basis.emptyresult();
  ASSIGN_OR_RETURN(const std::optional<InvoiceFile> invoice, getForestOwnerInvoice(env));
  const bool invoice_stored = invoice && !invoice->data.empty();

  svc::EditModelSection invoice_section = skogfondInvoiceSection(state);
  Append(invoice_section,
         Button("Nullstill skjema", "reset_skogfond", svc::EditModelButtonField::OUTLINE));
  // An upload is merged with the billing basis, so the upload button appears only when there is
  // one. The button that shows the stored invoice sits inside the same branch.
  if (basis_ready) {
    svc::EditModelField upload;
    upload.mutable_uploadfilebutton()->set_title(invoice_stored ? "Last opp ny faktura"
                                                                : "Last opp faktura");
    upload.mutable_uploadfilebutton()->set_type(svc::INVOICE);
    Append(invoice_section, std::move(upload));
    if (invoice_stored) {
      svc::EditModelField show;
      show.mutable_showfilebutton()->set_title("Vis fakturavedlegg");
      show.mutable_showfilebutton()->set_type(svc::INVOICE);
      Append(invoice_section, std::move(show));
    }
  } else {
    Append(invoice_section, Label("Fakturagrunnlaget er ikke klart"));
  }
  // Sending needs an invoice with data, since sendSkogFondEmail refuses to go without one. The
  // preview button follows the same condition.
  if (invoice_stored) {
    Append(invoice_section,
           Button("Send til Skogfond og skogeier", "send_to_skogfond_and_forest_owner",
                  svc::EditModelButtonField::REGULAR));
    Append(invoice_section, Button("Send kun til Skogfond (EHF)", "send_to_skogfond_only",
                                   svc::EditModelButtonField::REGULAR));
    sendSummaryToUserButton(env, invoice_section);
  }
  // A status code of 0 or less adds no status row.
  if (submitted.ResponseStatusCode() > 0) sentToSkogfondStatus(submitted, invoice_section);

  svc::EditModelPage page;
  page.set_title("Skogfond");
  *page.add_sections() = std::move(summary);
  *page.add_sections() = std::move(invoice_section);
  for (svc::EditModelSection& section : children) *page.add_sections() = std::move(section);
  // Positions run on through the whole page and replace those set per section: the three summary
  // rows get 0 to 2 and the invoice section goes on from 3.
  int64_t position = 0;
  for (svc::EditModelSection& section : *page.mutable_sections()) {
    for (svc::EditModelField& row : *section.mutable_fields()) row.set_sortix(position++);
  }
  editmodel::warnIfFieldsNotUnique(page);
  // The page holds the owner's name and addresses: the log gets its size.
  log::Debugf("edit model %v", Sprintf("(%d bytes)", page.ByteSizeLong()));
  return page;
}

Result<svc::EmptyResponse> handleButtonResetSkogfondPressed(const FundEnv& env) {
  log::Debugf("handleButtonResetSkogfondPressed\n\n");
  if (env.slots.lastJobId.globalid().empty()) return Errorf("missing jobID");
  RETURN_IF_ERROR(RequirePageOfLastJob(env.slots));
  // A copy, because the rebuild is handed the slots that hold the original and writes to them.
  const svc::JobId job = env.slots.lastJobId;
  const Result<svc::EditModelPage> rebuilt = reloadSkogfondEditModelPage(env, job, true);
  if (!rebuilt) return Errorf("Failed to delete feature %w", rebuilt.error());
  const svc::EditModelPage& page = *rebuilt;
  svc::EmptyResponse answer;
  // The job could not have an application made, which the user can often read the reason for here.
  // Success is not set, and the stored application has not been deleted.
  if (!page.failure().empty()) {
    answer.mutable_alert()->set_message("Skogfond ble ikke nullstilt: " + page.failure());
    answer.mutable_alert()->set_type(svc::PBAlertMessage::Error);
    return answer;
  }
  answer.set_success(true);
  answer.mutable_alert()->set_message("Skogfond nullstilt");
  answer.mutable_alert()->set_type(svc::PBAlertMessage::Info);
  return answer;
}

Result<svc::EmptyResponse> handleButtonSendSummaryToUserPressed(const FundEnv& env) {
  log::Debugf("handleButtonSendSummaryToUserPressed\n\n");
  if (env.slots.lastJobId.globalid().empty()) return Errorf("missing jobID");
  RETURN_IF_ERROR(RequirePageOfLastJob(env.slots));
  // The summary is made from the application as stored, not from the page in the slot, so changes
  // that have not been saved are not in it.
  ASSIGN_OR_RETURN(const skogfond::OQSkogfondStructs stored,
                   loadExistingSkogfondStructs(env.app(), env.slots.lastJobId),
                   "unable to load existing structures");
  RETURN_IF_ERROR(sendSkogfondPreviewEmail(env, stored), "unable to send summary email");
  const Result<pb::PBUser> me = auth::PBGetMe(env.app().auth());
  // The preview goes to no one when the user has no address: the user is told so, not that it
  // went.
  if (me && me->email().empty()) {
    return answers::Alert(
        env.app(),
        NewLocalizedErrf("Forhåndsvisningen ble ikke sendt: brukeren har ingen e-postadresse.",
                         "The preview was not sent: the user has no e-mail address."));
  }
  svc::EmptyResponse answer;
  answer.set_success(true);
  // The preview has already been sent at this point, so a failed lookup only leaves the address
  // out of the message.
  answer.mutable_alert()->set_message(me ? "E-post sendt til " + me->email()
                                         : std::string("E-post sendt"));
  answer.mutable_alert()->set_type(svc::PBAlertMessage::Info);
  return answer;
}

// Turns the outcome of the submission into an answer to the button: an error is passed on as the
// call's error, and otherwise the alert, if there is one, carries what the user is told.
Result<svc::EmptyResponse> handleButtonSaveToSkogfondPressed(const FundEnv& env, EditFeature& state,
                                                             bool to_forest_owner) {
  SubmitAnswer submitted = doHandleButtonSaveToSkogfondPressed(env, state, to_forest_owner);
  if (submitted.error) return *submitted.error;
  svc::EmptyResponse answer;
  if (submitted.alert) *answer.mutable_alert() = *submitted.alert;
  return answer;
}

}  // namespace ovra::forestfund
