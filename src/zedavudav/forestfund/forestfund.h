// The forest-fund page of a silviculture job: the application to the forest fund for one measure
// type of one order, its invoice upload, its submission to the fund's relay behind the sync server
// and its two e-mails.
//
// An application lives in the organisation's synced collections PREFIX + "Skogfond" (one invoice
// record, whose global id is the job's global id, "_" and its measure collection) and PREFIX +
// "Skogfond" + kind (one record per measure). The page derives what is missing when it is opened;
// the records reach the collections with the page's save, which every submission runs first. The
// invoice file and each submission are attachments of the order feature.
//
//   details::DetailsTables tables;
//   forestfund::AddForestFundPages(tables, {.mailer = &mailer});
//
// Everything here runs under the edit-state lock of the details pages, and acts only when the page
// kept is that of the job opened last.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/value/record.h"
#include "documents/skogfond/request.h"
#include "services/oqemail/mailer.h"
#include "zedavudav/details/page_env.h"

namespace ovra::forestfund {

using details::EditFeature;
using details::PageEnv;
using details::Slots;

// An upload larger than this is refused.
inline constexpr size_t kMaxInvoiceBytes = size_t{20} << 20;

// What the forest-fund page needs beside the details pages' own environment. Both outlive the
// tables that hold them.
struct Services {
  oqemail::Mailer* mailer = nullptr;
  // For the PDF-to-text service; a client of its own when none is given.
  std::shared_ptr<http::InternetClient> pdfToText;
};

// Page type 6 with its loader and builder, the four buttons, the INVOICE upload and the INVOICE
// file.
void AddForestFundPages(details::DetailsTables& tables, Services services);

// One operation's view of it all: the page's environment, the services and the edit state.
struct FundEnv {
  const PageEnv& page;
  const Services& services;
  Slots& slots;

  const appstate::Snapshot& app() const { return page.app; }
};

// --- The records of an application

// The company prefix of the job's collection; an error for a name shorter than two characters.
Result<std::string> Prefix(const svc::JobId& job);
// The job's global id, "_" and its measure collection.
std::string ApplicationKey(const svc::JobId& job);

Result<skogfond::OQSkogkulturStructs> fetchOQSkogkulturStructs(const appstate::Snapshot& app,
                                                               const svc::JobId& job);
Result<skogfond::OQSkogfondStructs> loadExistingSkogfondStructs(const appstate::Snapshot& app,
                                                                const svc::JobId& job);
// Where a record made from an invoice line comes from: the record that the application stored
// for the line, so that what the user typed stays, or the line alone, as a reset has it.
enum class LineRecords { kKeepStored, kFromLine };
// Adds the records missing from the application. Empty, or a message for the user.
std::string createMissingSkogfondStructs(const PageEnv& env, const Slots& slots,
                                         skogfond::OQSkogfondStructs& application,
                                         const skogfond::OQSkogkulturStructs& input,
                                         LineRecords lines);
// Writes the record of the line's kind into the application.
void createSkogfondFromFakturalinje(const PageEnv& env, const model::OQFakturalinje& line,
                                    const std::string& key,
                                    const skogfond::OQSkogkulturStructs& input,
                                    skogfond::OQSkogfondStructs& application);
Status deleteSkogfondStructs(const PageEnv& env, const svc::JobId& job);
// The edit state of the page. Records whose global id is not in `stored` are marked touched, so
// that the next save stores them.
Result<EditFeature> toSkogfondEditFeature(const appstate::Snapshot& app, const std::string& prefix,
                                          const skogfond::OQSkogfondStructs& application,
                                          const std::set<std::string>& stored);
Status copyTitleFromSibling(const appstate::Snapshot& app, const std::string& sibling,
                            details::EditFeaturePair& child);

// --- The page and its buttons

// What a measure's cost adds to a total: the cost, or 0 for one that is not a number or that would
// carry the total times `factor` (as a sum with VAT is shown) past the largest number, logged.
double CountedCost(double total, double cost, double factor = 1);

Result<svc::EditModelPage> reloadSkogfondEditModelPage(const FundEnv& env, const svc::JobId& job,
                                                       bool reset);
Result<svc::EditModelPage> toSkogFondPage(const FundEnv& env, const EditFeature& state);

Result<svc::EmptyResponse> handleButtonResetSkogfondPressed(const FundEnv& env);
Result<svc::EmptyResponse> handleButtonSendSummaryToUserPressed(const FundEnv& env);
Result<svc::EmptyResponse> handleButtonSaveToSkogfondPressed(const FundEnv& env, EditFeature& state,
                                                             bool to_forest_owner);

// The localized refusal when the page kept is not of the job of `lastJobId`.
Status RequirePageOfLastJob(const Slots& slots);

// --- The submission

// A submission and the relay's answer, as stored on the order feature.
struct SkogfondReqResp {
  skogfond::SkogfondGeneric Request;
  std::optional<skogfond::SkogfondGeneric> Response;
  std::string LocalValidationError;

  bool ServerAcceptedResponse() const;
  int64_t ResponseStatusCode() const;
};
RECORD(SkogfondReqResp) = {
    FIELD(Request, "request"),
    FIELD(Response, "response", kOmitAbsent),
    FIELD(LocalValidationError, "localValidationError", kOmitEmpty),
};

struct SubmitAnswer {
  std::optional<svc::PBAlertMessage> alert;
  std::optional<Error> error;
};
SubmitAnswer doHandleButtonSaveToSkogfondPressed(const FundEnv& env, EditFeature& state,
                                                 bool to_forest_owner);

Result<skogfond::SkogfondRequest> createSkogfondRequest(const appstate::Snapshot& app,
                                                        const std::string& org_num,
                                                        const skogfond::OQSkogfondStructs& form,
                                                        std::string_view pdf);
std::string skogfondBackupRequestFilename(const appstate::Snapshot& app,
                                          std::string_view sub_collection);
// Stores the record on the order feature, in its history and, unless it would replace an accepted
// one with a refusal, as its current record, then syncs the order's files. A sync that fails is
// logged: the record stays here for the next one.
Status persistSkogfondRequest(const FundEnv& env, const SkogfondReqResp& record);
Result<SkogfondReqResp> persistedSkogfondResponse(const FundEnv& env);

// --- The e-mails

Status sendSkogFondEmail(const FundEnv& env, const skogfond::OQSkogfondStructs& form,
                         bool to_forest_owner);
Status sendSkogfondPreviewEmail(const FundEnv& env, const skogfond::OQSkogfondStructs& form);
// The body of the preview, each value escaped for HTML.
std::string previewEmailBody(const std::string& user_name, const skogfond::OQSkogfondStructs& form,
                             size_t* items = nullptr, double* total = nullptr);

// --- The invoice

struct InvoiceFile {
  std::string data;
  std::string filename;
};
Result<std::optional<InvoiceFile>> getForestOwnerInvoice(const FundEnv& env);
Result<svc::EmptyResponse> handleButtonUploadInvoicePressed(
    const FundEnv& env, const svc::EditModelUploadFileButtonField* upload);
Result<std::string> mergeInvoiceBasisWithInvoice(const FundEnv& env, std::string_view invoice);
Status regenerateSkogfondMessagesAfterInvoiceUpload(const FundEnv& env);
svc::PBAlertMessage invoiceUploadedButSkogfondNotUpdated(const Error& error);

}  // namespace ovra::forestfund
