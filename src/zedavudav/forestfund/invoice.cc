// The invoice of an application: uploaded as a PDF, joined with the job's billing report, its
// number read, and the application rebuilt to refer to it.
#include <algorithm>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/pdf/pdf.h"
#include "base/settings/settings.h"
#include "documents/invoicenumber/invoicenumber.h"
#include "model/logic/write_values.h"
#include "services/pdftotext/pdftotext.h"
#include "sync/attachments/local.h"
#include "sync/attachments/synced.h"
#include "zedavudav/answers/answers.h"
#include "zedavudav/details/details.h"
#include "zedavudav/forestfund/forestfund.h"
#include "zedavudav/reports/stored.h"

namespace ovra::forestfund {
namespace {

// The failure text of a rebuilt page that could not be made.
struct skogfondNotRegenerated {
  // Carried inside the error as a typed detail, so that invoiceUploadedButSkogfondNotUpdated can
  // tell a page's own failure text, which is shown to the user, from other errors, which get a
  // general message.
  std::string reason;
};

// The name is fixed per sub-collection, so each upload takes the place of the one before and the
// current invoice is found by name alone. Sub-collection "abc" gives faktura_og_grunnlag_abc.pdf.
std::string InvoiceName(std::string_view sub_collection) {
  return "faktura_og_grunnlag_" + std::string(sub_collection) + ".pdf";
}

// Success and alert type are set apart from each other: an upload whose number could not be read
// answers success true with a Caution.
svc::EmptyResponse Answer(bool success, std::string text, svc::PBAlertMessage::AlertType type) {
  svc::EmptyResponse answer;
  answer.set_success(success);
  answer.mutable_alert()->set_message(std::move(text));
  answer.mutable_alert()->set_type(type);
  return answer;
}

// The job's files that are exactly of that name, oldest first.
Result<model::Attachments> FilesNamed(const FundEnv& env, const std::string& name) {
  const svc::JobId& job = env.slots.lastJobId;
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app().RequireSyncDbs());
  ASSIGN_OR_RETURN(model::Attachments files,
                   syncattachments::ListAttachments(*dbs, job.collection(), job.globalid(), name));
  // Exact names matter because archive copies begin with the same text as the current invoice.
  // What is left can be empty, so callers test that before they take front().
  std::erase_if(files, [&](const auto& file) { return file->GetFilename() != name; });
  return files;
}

// An error covers both the local store and the sync after it, so the caller cannot conclude from
// it that the file was not stored here.
Status StoreAndSync(const FundEnv& env, const std::string& name, std::string data) {
  const svc::JobId& job = env.slots.lastJobId;
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app().RequireSyncDbs());
  RETURN_IF_ERROR(syncattachments::CreateAttachmentThenSync(
      *dbs, env.app().login().SyncConfig, job.collection(), job.globalid(), name, std::move(data)));
  return {};
}

// Copies the current invoice to a name with the time in it and leaves the current one in place. A
// listing or store that fails is logged and still returns success, so that a missing archive copy
// does not stop the upload; a missing job id is an error.
Status archiveExistingInvoiceBeforeUpload(const FundEnv& env) {
  const svc::JobId& job = env.slots.lastJobId;
  if (job.globalid().empty()) return Errorf("lastJobId is nil");
  const std::string current = InvoiceName(job.subcollection());
  const Result<model::Attachments> files = FilesNamed(env, current);
  if (!files) {
    log::Warnf("Unable to list existing invoice attachments: %v", files.error());
    return {};
  }
  if (files->empty() || files->front()->GetData().empty()) return {};
  // The time has second precision and follows the device's time zone: an invoice archived at
  // 14:05:09 gets a name ending in _140509.pdf. The added part also keeps the copy from matching
  // InvoiceName, so FilesNamed does not take it for the current invoice.
  const std::string archive =
      "faktura_og_grunnlag_" + job.subcollection() + "_" +
      oqtime::Format(env.app().clock().Now(), "2006-01-02_150405", oqtime::DeviceLocation()) +
      ".pdf";
  log::Debugf("Archiving existing invoice %s to %s", current, archive);
  if (const Status stored = StoreAndSync(env, archive, files->front()->GetData()); !stored) {
    log::Warnf("Failed to archive existing invoice: %v", stored.error());
  } else {
    log::Infof("Successfully archived invoice as %s", archive);
  }
  return {};
}

// Removes the stored answer to an earlier submission, which no longer fits an application that has
// been rebuilt. Files that cannot be listed or deleted are logged and leave the result a success;
// a missing job id or database is an error.
Status clearPersistedSkogfondResponse(const FundEnv& env) {
  const svc::JobId& job = env.slots.lastJobId;
  if (job.globalid().empty()) return Errorf("lastJobId is nil");
  const Result<model::Attachments> files = FilesNamed(env, job.subcollection() + "_sfreq.json");
  if (!files) {
    log::Warnf("Unable to list attachments for clearing persisted response: %v", files.error());
    return {};
  }
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app().RequireSyncDbs());
  // A file that cannot be deleted does not end the loop, so the rest are still tried.
  for (const auto& file : *files) {
    if (const Status deleted = syncattachments::DeleteAttachment(
            *dbs, job.collection(), job.globalid(), file->GetFilename());
        !deleted) {
      log::Warnf("Unable to delete persisted skogfond response attachment: %v", deleted.error());
    }
  }
  log::Debugf("Cleared persisted skogfond response for %v", job.globalid());
  return {};
}

// After a failed store or sync of a new invoice: the earlier one here again, or none when there was
// none. The job's next sync of its files settles the bucket.
Status putBackEarlierInvoice(const FundEnv& env, const std::optional<InvoiceFile>& earlier) {
  const svc::JobId& job = env.slots.lastJobId;
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app().RequireSyncDbs());
  // An earlier file without data counts as no invoice, as it does on the page and in the e-mail,
  // so the new file is then removed and nothing is written in its place.
  if (earlier && !earlier->data.empty()) {
    RETURN_IF_ERROR(syncattachments::CreateAttachment(*dbs, job.collection(), job.globalid(),
                                                      earlier->filename, earlier->data));
    return {};
  }
  return syncattachments::DeleteAttachment(*dbs, job.collection(), job.globalid(),
                                           InvoiceName(job.subcollection()));
}

// After a new invoice that the application could not be rebuilt for: the application kept names the
// earlier invoice's number, under which a send would attach the new file. The number is cleared, to
// be typed in or read from the invoice uploaded again.
void clearInvoiceNumberOfKeptApplication(const FundEnv& env) {
  // The failed rebuild may have emptied the slot or left the page of another job in it. This check
  // comes before the slot is dereferenced below and ends the function quietly in both cases.
  if (!RequirePageOfLastJob(env.slots)) return;
  EditFeature& state = *env.slots.forestFund;
  if (const Status set = model::SetValueForAttrName(
          *state.parent.col, *state.parent.feature.mutable_values(), "invoice", Value(""));
      !set) {
    log::Warnf("Unable to clear invoice number: %v", set.error());
    return;
  }
  state.parent.touched = true;
  if (const Status saved = details::SaveEditFeature(env.page, state); !saved) {
    log::Warnf("Unable to save cleared invoice number: %v", saved.error());
  }
}

// A client given in the services goes first. Otherwise one is made on the first call that needs it
// and shared by later calls; the static pointer keeps it alive, so the returned reference stays
// valid.
http::InternetClient& PdfToTextClient(const FundEnv& env) {
  if (env.services.pdfToText) return *env.services.pdfToText;
  static const std::shared_ptr<http::InternetClient> client = pdftotext::NewClient();
  return *client;
}

}  // namespace

// Has three outcomes: an error when the files cannot be read, no value when the job has no
// invoice, and otherwise the file. The file's data can be empty, which callers test for
// themselves.
Result<std::optional<InvoiceFile>> getForestOwnerInvoice(const FundEnv& env) {
  const svc::JobId& job = env.slots.lastJobId;
  if (job.globalid().empty()) return Errorf("lastJobId is nil");
  ASSIGN_OR_RETURN(const model::Attachments files,
                   FilesNamed(env, InvoiceName(job.subcollection())));
  if (files.empty()) return std::nullopt;
  return InvoiceFile{.data = files.front()->GetData(), .filename = files.front()->GetFilename()};
}

// Puts the uploaded invoice first and the job's billing report after it. Nothing is stored here,
// so a failure in the report or the merge leaves the job's files alone.
Result<std::string> mergeInvoiceBasisWithInvoice(const FundEnv& env, std::string_view invoice) {
  svc::ReportRequest billing;
  *billing.mutable_jobid() = env.slots.lastJobId;
  billing.set_documenttype(svc::BillingReport);
  ASSIGN_OR_RETURN(const svc::GetAttachmentResponse basis,
                   reports::getReport(env.app(), env.page.config, billing));
  // A view into basis, which therefore has to stay alive until the merge has returned.
  const std::string_view rest[] = {basis.data()};
  return pdf::Merge(invoice, rest);
}

// Rebuilds the application from the job with reset on, which replaces the one in the slot and
// deletes the stored one. The returned page is used for its failure text and then dropped.
Status regenerateSkogfondMessagesAfterInvoiceUpload(const FundEnv& env) {
  // A copy and not a reference, since the rebuild is handed the same slots and writes to them.
  const svc::JobId job = env.slots.lastJobId;
  if (job.globalid().empty()) return Errorf("lastJobId is nil");
  log::Debugf("Regenerating skogfond messages after invoice upload for %v", job.globalid());
  ASSIGN_OR_RETURN(const svc::EditModelPage page, reloadSkogfondEditModelPage(env, job, true),
                   "failed to regenerate skogfond structures");
  // A job that cannot have an application comes back as a normal page with a failure text, not as
  // an error. It is turned into an error here so that the caller has one case to handle.
  if (!page.failure().empty()) {
    return Error::With(skogfondNotRegenerated{page.failure()},
                       "skogfond was not regenerated: " + page.failure());
  }
  // Done after the rebuild has succeeded, so that a failed one keeps the old response together
  // with the old application. The new application is already in place, so a failure here is only
  // logged.
  if (const Status cleared = clearPersistedSkogfondResponse(env); !cleared) {
    log::Warnf("Failed to clear persisted response: %v", cleared.error());
  }
  log::Infof("Successfully regenerated skogfond messages for %v", job.globalid());
  return {};
}

svc::PBAlertMessage invoiceUploadedButSkogfondNotUpdated(const Error& error) {
  svc::PBAlertMessage alert;
  alert.set_type(svc::PBAlertMessage::Error);
  if (const auto* failed = error.As<skogfondNotRegenerated>()) {
    // Trailing full stops and spaces go, because the sentence adds its own: "Mangler areal. "
    // becomes "Mangler areal" and is followed by ". Rett opp dette".
    std::string reason = failed->reason;
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    alert.set_message("Fakturaen er lastet opp, men skogfondsøknaden ble ikke oppdatert: " +
                      reason + ". Rett opp dette og last opp fakturaen på nytt.");
    return alert;
  }
  alert.set_message(
      "Fakturaen er lastet opp, men skogfondsøknaden kunne ikke oppdateres. Last opp fakturaen "
      "på nytt, eller kontakt support hvis det gjentar seg.");
  return alert;
}

// Runs in a fixed order: check, merge, remember and archive the earlier invoice, store the new
// one, read its number, rebuild the application, write the number into it. Up to the store a
// failure ends the call with an error or an alert; once the file is stored the answer is a success
// whose alert tells what is left to do.
Result<svc::EmptyResponse> handleButtonUploadInvoicePressed(
    const FundEnv& env, const svc::EditModelUploadFileButtonField* upload) {
  if (upload == nullptr || upload->data().empty()) {
    return Answer(false, "Fila er tom", svc::PBAlertMessage::Error);
  }
  // The limit is for the file as uploaded, before the billing report is added. A file of exactly
  // kMaxInvoiceBytes passes.
  if (upload->data().size() > kMaxInvoiceBytes) {
    return answers::Alert(env.app(), NewLocalizedErrf("Fila er for stor (over 20 MB)",
                                                      "The file is too large (over 20 MB)"));
  }
  const svc::JobId& job = env.slots.lastJobId;
  if (job.globalid().empty()) return Errorf("lastJobId is nil");
  RETURN_IF_ERROR(RequirePageOfLastJob(env.slots));
  const std::string& invoice = upload->data();

  // The combined file is made before anything is stored, so that a PDF that cannot be read
  // leaves the earlier invoice as it was.
  ASSIGN_OR_RETURN(std::string combined, mergeInvoiceBasisWithInvoice(env, invoice));
  // Read before the store below puts the new file under the same name. The result is kept even
  // when it is an error: it is then unknown whether there was an invoice, and nothing is put back
  // or deleted.
  const Result<std::optional<InvoiceFile>> earlier = getForestOwnerInvoice(env);
  if (const Status archived = archiveExistingInvoiceBeforeUpload(env); !archived) {
    log::Warnf("Failed to archive existing invoice: %v", archived.error());
  }
  if (const Status stored =
          StoreAndSync(env, InvoiceName(job.subcollection()), std::move(combined));
      !stored) {
    // The application still names the earlier invoice's number: the earlier file is put back, so
    // that a later send does not attach the new one under it.
    if (earlier) {
      if (const Status restored = putBackEarlierInvoice(env, *earlier); !restored) {
        log::Warnf("Unable to put back the earlier invoice: %v", restored.error());
      }
    }
    // The store's error is returned whether or not the earlier file could be put back.
    return stored.error();
  }

  const std::string url = GetSettings().Documents.PdfToText.value();
  // The number is read from the uploaded file, not from the combined one, so that text in the
  // billing report cannot be taken for it. A failure is held until the rebuild is done, since the
  // application has to be rebuilt either way.
  Result<std::string> number =
      invoicenumber::extractInvoiceNumberWithEndpoint(PdfToTextClient(env), url, invoice);
  if (!number) {
    log::Warnf("Unable to extract invoice number from uploaded file: %v", number.error());
  }
  // Comes before the number is written, because the rebuild replaces the whole application and a
  // number set earlier would be lost with it.
  if (const Status rebuilt = regenerateSkogfondMessagesAfterInvoiceUpload(env); !rebuilt) {
    log::Warnf("Failed to regenerate skogfond messages after invoice upload: %v", rebuilt.error());
    clearInvoiceNumberOfKeptApplication(env);
    svc::EmptyResponse answer;
    answer.set_success(true);
    *answer.mutable_alert() = invoiceUploadedButSkogfondNotUpdated(rebuilt.error());
    return answer;
  }
  if (!number) {
    return Answer(true,
                  "Fakturaen er lastet opp, men fakturanummeret kunne ikke leses ut av PDF-en. "
                  "Skriv det inn manuelt i feltet «Fakturanummer».",
                  svc::PBAlertMessage::Caution);
  }
  log::Infof("Setting invoice number %v", *number);
  // The slot holds the new application here: the rebuild succeeds only when toSkogFondPage has
  // found the slot filled and belonging to the last opened job.
  EditFeature& state = *env.slots.forestFund;
  if (const Status set = model::SetValueForAttrName(
          *state.parent.col, *state.parent.feature.mutable_values(), "invoice", Value(*number));
      !set) {
    log::Warnf("Unable to set invoice number: %v", set.error());
  }
  state.parent.touched = true;
  if (const Status saved = details::SaveEditFeature(env.page, state); !saved) {
    log::Warnf("Unable to save invoice number: %v", saved.error());
  }
  return Answer(true, "Faktura lastet opp", svc::PBAlertMessage::Info);
}

}  // namespace ovra::forestfund
