// The submission of an application to the forest-fund relay, and its record on the order.
#include <cmath>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/oqenv/oqenv.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/encoding.h"
#include "base/text/parse.h"
#include "base/value/json.h"
#include "documents/skogfond/measures.h"
#include "sync/attachments/local.h"
#include "sync/attachments/synced.h"
#include "zedavudav/details/details.h"
#include "zedavudav/forestfund/forestfund.h"

namespace ovra::forestfund {
namespace {

using skogfond::OQSkogfondStructs;
using skogfond::SkogfondGeneric;
using skogfond::SkogfondRequest;

// Share of the summed costs that is added as a measure of its own: costs of 1000 give a VAT line
// of 250.
constexpr double kVat = 0.25;
// Response status taken to mean that the application was sent earlier. It is handled apart from
// the other answers, before anything is stored.
constexpr int64_t kAlreadySent = 208;

// One fixed name for each sub-collection, such as "abSaaing_sfreq.json", so the current record can
// be found without knowing when it was sent.
std::string CurrentName(std::string_view sub_collection) {
  return Sprintf("%v_sfreq.json", sub_collection);
}

svc::PBAlertMessage Alert(std::string text, svc::PBAlertMessage::AlertType type) {
  svc::PBAlertMessage alert;
  alert.set_message(std::move(text));
  alert.set_type(type);
  return alert;
}

// Carries an error and no alert, whereas Told carries an alert and no error. A missing login and a
// failed network call set both.
SubmitAnswer Failed(Error error) { return {.error = std::move(error)}; }
SubmitAnswer Told(std::string text, svc::PBAlertMessage::AlertType type) {
  return {.alert = Alert(std::move(text), type)};
}

// The request as it is stored, with the invoice's file name in place of its content.
SkogfondReqResp Refused(SkogfondRequest request, const std::string& filename,
                        const std::string& message) {
  SkogfondReqResp record;
  // A request that cannot be converted is left out, but the record still carries the message.
  // Response stays unset, so such a record does not count as accepted.
  Result<SkogfondGeneric> generic = skogfond::ToGeneric(request, filename);
  if (!generic) log::Warnf("Unable to convert sk request to generic: %v", generic.error());
  if (generic) record.Request = std::move(*generic);
  record.LocalValidationError = message;
  return record;
}

// Whether the order's current record is one that the fund accepted. One that cannot be read is
// not.
bool CurrentRecordAccepted(const syncdbs::SyncDbs& dbs, const svc::JobId& job) {
  const std::string name = CurrentName(job.subcollection());
  const Result<model::Attachments> files =
      syncattachments::ListAttachments(dbs, job.collection(), job.globalid(), name);
  if (!files) {
    log::Warnf("Unable to read the current skogfond record: %v", files.error());
    return false;
  }
  for (const auto& file : *files) {
    // The name is compared again on each file, and the first exact match decides. A file that does
    // not parse gives false, as does one without an accepting response.
    if (file->GetFilename() != name) continue;
    SkogfondReqResp record;
    return ReadJson(file->GetData(), record) && record.ServerAcceptedResponse();
  }
  return false;
}

// An override from the environment wins over the configured server and is logged, so that it shows
// where requests go.
std::string BaseUrl(const appstate::Snapshot& app) {
  const std::string custom = oqenv::SyncServerURLOverride();
  if (custom.empty()) return app.config().SyncServer;
  log::Infof("Using custom sync server url for skogfond: %v", custom);
  return custom;
}

}  // namespace

// A record that was refused before sending has no response and so is not accepted.
bool SkogfondReqResp::ServerAcceptedResponse() const {
  return Response && skogfond::ServerAcceptedResponse(*Response);
}

// Zero stands for a record without a response.
int64_t SkogfondReqResp::ResponseStatusCode() const {
  return Response ? Response->ResponseStatusCode : 0;
}

// Saves the page, reads the application back from the store, checks it, sends it, stores the
// answer and mails last. What is sent comes from the store and not from `state`, so the save has
// to come first.
SubmitAnswer doHandleButtonSaveToSkogfondPressed(const FundEnv& env, EditFeature& state,
                                                 bool to_forest_owner) {
  // Nothing is saved for a page that is not of the job the request would be made for.
  if (!env.slots.lastJobId.globalid().empty()) {
    if (const Status ours = RequirePageOfLastJob(env.slots); !ours) return Failed(ours.error());
  }
  if (const Status saved = details::SaveEditFeature(env.page, state); !saved) {
    log::Warnf("Failed to save edit feature %v", saved.error());
    return Failed(saved.error());
  }
  const svc::JobId job = env.slots.lastJobId;
  // An empty job id passes the first check, so the page is saved before this error is returned.
  if (job.globalid().empty()) {
    log::Warnf("Missing jobID");
    return Failed(Errorf("missing jobID"));
  }
  Result<skogfond::OQSkogkulturStructs> input = fetchOQSkogkulturStructs(env.app(), job);
  if (!input) {
    log::Warnf("Unable to fetch sk structs %v", input.error());
    return Failed(input.error());
  }
  // The page admitted the job when it was opened; the job may have been taken back since.
  if (std::string reason = skogfond::UnavailableReason(*input, job.subcollection());
      !reason.empty()) {
    log::Warnf("Skogfond not sent for %v: the fund does not take the job now", job.globalid());
    return Told(std::move(reason), svc::PBAlertMessage::Error);
  }
  Result<OQSkogfondStructs> stored = loadExistingSkogfondStructs(env.app(), job);
  if (!stored) {
    log::Warnf("Unable to load existing sk structs %v", stored.error());
    return Failed(stored.error());
  }
  // A stored application that fails here returns an error and leaves no record, while the checks
  // on the finished request further down do leave one.
  if (const Status valid = skogfond::Validate(*stored); !valid) return Failed(valid.error());
  Result<std::optional<InvoiceFile>> invoice = getForestOwnerInvoice(env);
  if (!invoice) return Failed(invoice.error());
  // Having no invoice file is not an error at this point: the data and the file name are then
  // empty, and IsValid judges the request as it stands.
  const InvoiceFile file = invoice->value_or(InvoiceFile{});

  Result<SkogfondRequest> request =
      createSkogfondRequest(env.app(), input->Order.PLANNERORGNUM, *stored, file.data);
  if (!request) {
    log::Warnf("Unable to create sk request: %v", request.error());
    return Failed(request.error());
  }
  std::string invalid;
  // The invoice number is tested on the application because the request carries it only joined to
  // a time in LeveranseID, where an empty number would be hard to see.
  if (stored->Invoice.INVOICE.empty()) {
    invalid = "mangler fakturanummer";
  } else if (const Status valid = skogfond::IsValid(*request); !valid) {
    invalid = valid.error().text();
  }
  if (!invalid.empty()) {
    log::Warnf("SK request is not valid: %v", invalid);
    // The refused request is kept with its reason. A failure to store it is only logged, so the
    // user still gets the reason itself.
    if (const Status kept = persistSkogfondRequest(env, Refused(*request, file.filename, invalid));
        !kept) {
      log::Errorf("Unable to persist sk request: %v", kept.error());
    }
    return Told(invalid, svc::PBAlertMessage::Error);
  }
  // The request names the owner and the fund account: only that it is sent is logged.
  log::Debugf("\n-----\nPerforming skogfond request %v", "");

  // Asked for after the validation, so a user who is not logged in still hears about faults in the
  // form first. A failed lookup, an absent token and an empty one are treated alike.
  const Result<std::optional<std::string>> token = env.app().auth().GetAuthToken();
  if (!token || !*token || (*token)->empty()) {
    return {
        .alert = Alert("Ikke logget inn - kan ikke sende til Skogfond", svc::PBAlertMessage::Error),
        .error = Errorf("ikke logget inn")};
  }
  Result<SkogfondGeneric> answer =
      skogfond::DoPerformRequest(*request, BaseUrl(env.app()), **token);
  if (!answer) {
    const std::string text = "Nettverkskallet mot Skogfond feilet: " + answer.error().text();
    return {.alert = Alert(text, svc::PBAlertMessage::Error), .error = Error(text)};
  }
  // Returns before persistSkogfondRequest, so this answer neither replaces the current record nor
  // sends the mail again.
  if (answer->ResponseStatusCode == kAlreadySent) {
    return Told("Skogfond allerede sendt inn", svc::PBAlertMessage::Error);
  }
  Result<SkogfondGeneric> generic = skogfond::ToGeneric(*request, file.filename);
  if (!generic) {
    return Failed(log::Failure(generic.error(), "Typefeil i Skogfond. Kontakt support"));
  }
  const SkogfondReqResp record{.Request = std::move(*generic), .Response = *answer};
  // The answer is stored before it is judged, so a refusal by the relay is recorded too. If
  // storing fails the request has already gone out, which the error text tells the user.
  if (const Status kept = persistSkogfondRequest(env, record); !kept) {
    return Failed(Errorf("Meldingen ble sendt, men ikke lagret: %w", kept.error()));
  }
  if (!skogfond::ServerAcceptedResponse(*answer)) {
    return Told(skogfond::UserFacingFailureMessage(&*answer), svc::PBAlertMessage::Error);
  }
  // The mail goes out only after an accepted and stored answer. Its failure does not undo the
  // submission, so the alert says that the sending succeeded.
  if (const Status mailed = sendSkogFondEmail(env, *stored, to_forest_owner); !mailed) {
    log::Errorf("Unable to send skogfond email: %v", mailed.error());
    return Told("Innsending til skogfond OK, men e-post feilet med meldingen '" +
                    mailed.error().text() + "'",
                svc::PBAlertMessage::Error);
  }
  return Told(to_forest_owner ? "Innsending OK og e-post sendt til skogeier og planlegger"
                              : "Innsending OK og e-post sendt til planlegger",
              svc::PBAlertMessage::Info);
}

// Turns the application into a request with a VAT measure added. A row without a readable cost
// makes the whole request fail.
Result<SkogfondRequest> createSkogfondRequest(const appstate::Snapshot& app,
                                              const std::string& org_num,
                                              const OQSkogfondStructs& form, std::string_view pdf) {
  ASSIGN_OR_RETURN(std::vector<skogfond::Tiltak> measures, skogfond::ToActions(form));
  double sum = 0;
  for (const skogfond::Tiltak& measure : measures) {
    const std::string cost = measure.GetCost();
    if (cost.empty()) return Errorf("en av radene mangler kostnad (%v)", cost);
    const Result<double> value = text::ParseDouble(cost);
    if (!value) return Errorf("en av radene har ugyldig kostnad '%v'", cost);
    // Text can parse to infinity or NaN, and one such value would spoil the whole sum. The row is
    // left out of the VAT basis but stays among the measures.
    if (!std::isfinite(*value)) {
      log::Warnf("Cost %v is not a number, counting 0", cost);
      continue;
    }
    sum += *value;
  }
  // Costs past the largest number leave no VAT that the application can carry.
  if (!std::isfinite(sum * kVat)) return Errorf("summen av tiltakenes kostnader er for stor");
  const Time now = app.clock().Now();
  const oqtime::Zone local = oqtime::DeviceLocation();
  skogfond::MVA vat;
  vat.Kostnad = sum * kVat;
  vat.Tiltaksdato = oqtime::Format(now, oqtime::kDateOnly, local);
  // Added after the loop, so VAT is not reckoned on itself. Rows of 1000 and 500 get a third
  // measure of 375.
  measures.emplace_back(std::move(vat));

  const skogfond::OQSkogfond& invoice = form.Invoice;
  SkogfondRequest request;
  request.Orgnr = org_num;
  // The invoice number followed by day, month, year, hour and minute in brackets, in the device's
  // time zone. Two requests with the same number within one minute get the same id.
  request.LeveranseID = invoice.INVOICE + "_" + oqtime::Format(now, "(02.01.2006_15:04)", local);
  // One owner holds the property, the attachment and all the measures. The measures are moved in,
  // so `measures` must not be used after this.
  request.Skogeier.push_back({.Komnr = invoice.KOMNR,
                              .Gardsnr = invoice.GARDSNR,
                              .Bruksnr = invoice.BRUKSNR,
                              .Festenr = invoice.FESTENR,
                              .Skogeiernavn = invoice.SKOGEIERNAVN,
                              .Skogfondskonto = invoice.SKOGFONDSKONTO,
                              .Vedlegg = text::Base64Encode(pdf),
                              .Tiltak = std::move(measures)});
  log::Infof("skogfond leveranseID: %v", request.LeveranseID);
  log::Debugf("Skogfond request before validation %v", "");
  return request;
}

// The time in milliseconds gives each send a file of its own beside the current record:
// "abSaaing_sfreq_1000.json" for a clock at 1000.
std::string skogfondBackupRequestFilename(const appstate::Snapshot& app,
                                          std::string_view sub_collection) {
  return Sprintf("%v_sfreq_%v.json", sub_collection, oqtime::ToUnixMilli(app.clock().Now()));
}

// Writes the record to the history first, then as the current record, then tries to sync. If the
// history copy fails, the current record is left untouched.
Status persistSkogfondRequest(const FundEnv& env, const SkogfondReqResp& record) {
  const svc::JobId& job = env.slots.lastJobId;
  Result<std::string> bytes = ToJson(record);
  if (!bytes) return log::Failure(bytes.error(), "Unable to marshal p");
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app().RequireSyncDbs());
  if (const auto stored = syncattachments::CreateAttachment(
          *dbs, job.collection(), job.globalid(),
          skogfondBackupRequestFilename(env.app(), job.subcollection()), *bytes);
      !stored) {
    return log::Failure(stored.error(), "Unable to insert attachment 1");
  }
  // An application that the fund accepted stays accepted: a later send that is refused, here or
  // by the relay, is kept in the history alone, and the page goes on showing it sent.
  if (!record.ServerAcceptedResponse() && CurrentRecordAccepted(*dbs, job)) {
    log::Infof(
        "Skogfond application of %v was accepted before: the refused send goes to the "
        "history only",
        job.globalid());
  } else if (const auto stored = syncattachments::CreateAttachment(
                 *dbs, job.collection(), job.globalid(), CurrentName(job.subcollection()), *bytes);
             !stored) {
    return log::Failure(stored.error(), "Unable to insert attachment 2");
  }
  // The record is kept here once it is stored: a bucket that does not answer now gets it with the
  // order's next sync of its files. Failing here would tell the user that an application the fund
  // took was not kept, and stop its invoice mail, which a second send cannot make up for, as the
  // fund answers it with "already sent".
  if (const auto synced = syncattachments::SyncAttachments(*dbs, env.app().login().SyncConfig,
                                                           job.collection(), job.globalid());
      !synced) {
    log::Warnf("Unable to sync attachments for %v, the skogfond record is kept here: %v",
               job.globalid(), synced.error());
  }
  if (record.Response) {
    log::Debugf("Skogfond request with response code %v persisted", record.ResponseStatusCode());
  }
  return {};
}

// Gives the current record of the last job. When there is none it returns an empty record and not
// an error, so a caller sees no response and a status code of 0.
Result<SkogfondReqResp> persistedSkogfondResponse(const FundEnv& env) {
  const svc::JobId& job = env.slots.lastJobId;
  if (job.globalid().empty()) return Errorf("lastJobId is nil");
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app().RequireSyncDbs());
  const std::string name = CurrentName(job.subcollection());
  // Unlike CurrentRecordAccepted, this may fetch the files when they are missing here, so a record
  // stored from another device can be found.
  ASSIGN_OR_RETURN(const model::Attachments found,
                   syncattachments::ListAttachmentsAndSyncIfMissing(
                       *dbs, env.app().login().SyncConfig, job.collection(), job.globalid(), name),
                   "Unable to get attachments");
  for (const auto& file : found) {
    if (file->GetFilename() != name) continue;
    SkogfondReqResp record;
    // An unreadable record is an error here, whereas CurrentRecordAccepted takes it as not
    // accepted.
    RETURN_IF_ERROR(ReadJson(file->GetData(), record), "Unable to unmarshal attachment");
    return record;
  }
  return SkogfondReqResp{};
}

}  // namespace ovra::forestfund
