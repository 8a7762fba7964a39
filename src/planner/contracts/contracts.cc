/*
 * Makes, keeps and sends the contract of a purchase order. The PDF is rendered from a report
 * template and the order's data; without a watermark it is kept both as an attachment of the order
 * and in the key/value store, which readers first refresh from the bucket. Sending turns the
 * order's parties into recipients and gives the new envelope's id to the caller. While an envelope
 * can still be signed, a new final contract, an appendix and a new sending are refused. Answers
 * about who signed are remembered briefly, and a withdrawal drops the remembered answer.
 */
#include "planner/contracts/contracts.h"

#include <memory>
#include <utility>

#include "base/cache/values.h"
#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/memorycache/cache.h"
#include "base/mustache/mustache.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/pdf/pdf.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "documents/esigning/envelope.h"
#include "org/companies/company.h"
#include "org/companies/registry.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/account/user.h"
#include "planner/contractmap/contractmap.h"
#include "planner/docnames/docnames.h"
#include "planner/localorders/slim_list.h"
#include "planner/orderdocs/stored_documents.h"
#include "planner/pdf/pdf.h"
#include "planner/signing/signing.h"
#include "planner/signing/skogkultur_contract.h"
#include "planner/skdocuments/documents.h"
#include "rireroro/model/additional_fields.h"
#include "sync/attachments/synced.h"
#include "sync/grabber/grabber.h"

namespace ovra::planner {
namespace {

// Names the attachment when a contract is stored and finds the newest one again when it is read
// back. The two uses must agree, or stored contracts would not be found.
constexpr std::string_view kContractPrefix = "contract-";
// Shared by the call that remembers who signed and the withdrawal that forgets it; both must build
// the same key.
constexpr std::string_view kMemoPrefix = "verified ";
constexpr int64_t kDefaultConcurrentCalls = 10;
const LocalizedError kSentForSigning = {
    .Norwegian = "Kontrakten er sendt til signering. Trekk den tilbake først.",
    .English = "The contract has been sent for signing. Withdraw it first."};
const LocalizedError kNoBuyerEmail = {.Norwegian = "Mangler kjøpers e-post",
                                      .English = "The buyer's e-mail address is missing"};
const LocalizedError kSilvicultureLeftOut = {
    .Norwegian = "Skogkulturkontrakten kom ikke med i signeringen",
    .English = "The silviculture contract was not included in the signing"};

// There is one key for each order, so a later contract takes the place of the earlier one.
std::string PdfKey(std::string_view head_id) {
  return std::string(kContractPdfKeyPrefix) + std::string(head_id);
}

std::string InLanguage(const LocalizedError& texts) {
  return texts.ErrorInLan(language::Current());
}

// The view points into the optional's own string and must not outlive it. A missing value and an
// empty text look the same to the caller.
std::string_view Text(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}

Status PutPdf(const PlannerStatePtr& state, std::string_view head_id, std::string_view pdf) {
  if (state->cacheServer == nullptr) return Errorf("no key/value store");
  return cache::BytesToCache(*state->cacheServer, PdfKey(head_id), pdf);
}

// Has three outcomes: an error when the store is missing or fails, an empty optional when the
// order has no contract there, and otherwise the bytes. Callers treat the first two differently.
Result<std::optional<std::string>> GetPdf(const PlannerStatePtr& state, std::string_view head_id) {
  if (state->cacheServer == nullptr) return Errorf("no key/value store");
  return cache::BytesFromCache(*state->cacheServer, PdfKey(head_id));
}

// The refusal of a change to a contract whose envelope can still be signed; empty when the order
// has none or it can no longer be signed.
std::optional<std::string> RefusalWhileSent(PlannerEnv& env, const PlannerStatePtr& state,
                                            std::string_view head_id) {
  // Whatever cannot be found out is a refusal as well. A change passes only when the order has no
  // envelope, or when its envelope is known to be closed.
  const Result<std::optional<std::string>> envelope = envelopeIDForHeadID(env, state, head_id);
  if (!envelope) return "Klarte ikke laste kontraktsinfo. " + envelope.error().text();
  if (!*envelope) return std::nullopt;
  // Connecting comes after the look at the envelope id, so an order that was never sent needs no
  // connection to the signing service.
  const Result<std::shared_ptr<esigning::Verified>> client = verified(env, state);
  // A failed connection is turned into the same kind of result as a failed query, so the one check
  // below covers both.
  Result<bool> open =
      client ? envelopeOpenForSigning(**client, **envelope) : Result<bool>(client.error());
  if (!open) return "Klarte ikke sjekke om kontrakten har blitt signert. " + open.error().text();
  if (*open) return InLanguage(kSentForSigning);
  return std::nullopt;
}

// Zero, a negative number and a missing app configuration all give the default: a setting of 0
// becomes 10, while a setting of 3 stays 3.
int64_t ConcurrentCallLimit(const PlannerState& state) {
  const int64_t limit = state.appConfig ? state.appConfig->NumConcurrentVerifiedCalls : 0;
  return limit > 0 ? limit : kDefaultConcurrentCalls;
}

// Counts a who-signed request out again when it ends.
class WhoSignedTicket {
 public:
  // Does not enter by itself. It may be made only after TryEnter has succeeded, or the count would
  // go down by one too many.
  explicit WhoSignedTicket(WhoSignedCalls& calls) : calls_(calls) {}
  // A copy would leave a second time when it is destroyed, so copying is ruled out.
  WhoSignedTicket(const WhoSignedTicket&) = delete;
  WhoSignedTicket& operator=(const WhoSignedTicket&) = delete;
  ~WhoSignedTicket() { calls_.Leave(); }

 private:
  WhoSignedCalls& calls_;
};

// An empty environment name means production. Any other value sends the seller's and co-signers'
// requests to the test address.
bool IsProduction(const PlannerState& state) { return state.release.SdEnv.empty(); }

// The test-run summary that is shown in place of sending.
std::string TestRunSummary(const std::vector<esigning::VerifiedRecipientsRequest>& recipients,
                           const std::vector<rireroro::CoSigner>& co_signers,
                           const std::vector<esigning::SignDoc>& docs) {
  // Relies on the order in which SendContractToVerified fills the list: the buyer first and the
  // seller second. With fewer than two recipients at() throws.
  std::string text = "Kjøper: " + recipients.at(0).String() +
                     "\n\nSelger: " + recipients.at(1).String() + "\n\nMedunderskrivere:";
  if (co_signers.empty()) text += "\n(ingen)";
  // Shows the co-signers as they are stored on the order, numbered from 1, and not the
  // replacements used outside production.
  for (size_t i = 0; i < co_signers.size(); ++i) {
    text += Sprintf("\n%d: %s <%s>", i + 1, co_signers[i].Name, co_signers[i].Email);
  }
  text += "\n\nDokumenter: ";
  for (const esigning::SignDoc& doc : docs) text += "\n" + doc.FileName;
  return text;
}

// The silviculture contract to send with the harvest contract, when the order asks for one. One
// that cannot be built is left out, and the user is told.
std::optional<esigning::SignDoc> SilvicultureDocument(PlannerEnv& env, const PlannerStatePtr& state,
                                                      const rireroro::AdditionalFields& fields) {
  // Two fields are needed: the choice itself, which has to equal the boolean true, and the id of
  // the silviculture contract, which must not be empty.
  const auto include = fields.find("includeSkogkulturContract");
  const auto global_id = fields.find("skogkulturGlobalId");
  if (include == fields.end() || include->second != Value(true) || global_id == fields.end() ||
      global_id->second.AsText().empty()) {
    return std::nullopt;
  }
  Result<SilviCultureContract> contract =
      SilviCultureContractContract(env, state, global_id->second.AsText());
  if (!contract) {
    log::Warnf("Unable to include silviculture contract %v: %v", global_id->second.AsText(),
               contract.error());
    env.events()->messageToUser("Signering", "%s", InLanguage(kSilvicultureLeftOut));
    return std::nullopt;
  }
  return std::move(contract->doc);
}

// Aborts an envelope that nobody has signed, else tags it "Utdatert". Without knowing who signed it
// changes nothing: aborting an envelope that a party has signed would void a signed contract.
BoolResult Withdraw(const esigning::VerifiedInterface& client, std::string_view envelope_id) {
  // The signers decide which way to go, so they are fetched before anything is changed.
  const Result<std::vector<std::string>> signers = client.WhoSigned(envelope_id);
  if (!signers) {
    return NewBoolResultErr(signers.error(), "Klarte ikke sjekke om kontrakten har blitt signert");
  }
  if (!signers->empty()) {
    // envelopeOpenForSigning takes a document with this tag as closed, which is what lets a new
    // contract be made for the order. A tag that fails is logged, and the result is still a
    // success.
    if (const Status tagged = client.AddTags(envelope_id, {esigning::kOutdatedTag}); !tagged) {
      log::Errorf("Unable to tag outdated for %v: %v", envelope_id, tagged.error());
    }
    return {.Success = true};
  }
  return NewBoolResultErr(client.AbortEnvelope(envelope_id), "Klarte ikke avbryte kontrakt");
}

}  // namespace

// Removes spaces and adds Norway's country code unless the number begins with a plus sign: "12 34"
// becomes "+471234", and "+46 12" becomes "+4612". No phone gives an empty text.
std::string preparePhone(const std::optional<std::string>& phone) {
  if (!phone) return "";
  std::string prepared = text::ReplaceAll(*phone, " ", "");
  if (prepared.starts_with('+')) return prepared;
  return "+47" + prepared;
}

// Changes nothing and ignores its argument; the call is only logged as an error.
void SetDebugSignState(std::string_view) {
  log::Errorf("Unexpected SetDebugSignState, debug flag not set");
}

// A field that is missing and one that holds an empty text both mean that the order has no
// envelope, so callers need to test only the optional.
Result<std::optional<std::string>> envelopeIDForHeadID(PlannerEnv& env,
                                                       const PlannerStatePtr& state,
                                                       std::string_view head_id) {
  ASSIGN_OR_RETURN(const std::optional<Value> value,
                   localorders::valueForAdditionalField(env, state, head_id, kEnvelopeKeyField));
  if (!value || value->AsText().empty()) return std::nullopt;
  return value->AsText();
}

// Tells an envelope that is closed from one whose state is unknown: the first is false, the second
// an error. Callers refuse on an error, so it must not be folded into false.
Result<bool> envelopeOpenForSigning(const esigning::VerifiedInterface& client,
                                    std::string_view envelope_id) {
  const Result<esigning::VerifiedEnvelopeResponse> envelope = client.QueryEnvelope(envelope_id);
  if (!envelope) {
    const auto* status = envelope.error().As<esigning::HTTPStatusError>();
    // Status 410 means that the envelope is gone for good, which answers the question. Every other
    // failure is passed on.
    if (status != nullptr && status->StatusCode == 410) return false;
    return envelope.error();
  }
  if (!envelope->Published || envelope->Aborted || envelope->Trashed || envelope->Expired) {
    return false;
  }
  // One outdated document closes the whole envelope, whatever the other documents say.
  for (const esigning::VerifiedDocument& document : envelope->Documents) {
    if (document.HasTag(esigning::kOutdatedTag)) return false;
  }
  return true;
}

// Adds the PDF to the order as an attachment and syncs it to the bucket. The failure is returned
// as text, and callers here log it and go on, because the key/value store keeps the contract too.
StringResult StoreContractInCloudStorage(PlannerEnv&, const PlannerStatePtr& state, std::string pdf,
                                         std::string_view head_id) {
  if (state->syncDbs == nullptr || state->orgConfig == nullptr) {
    return NewStringResultErr(Errorf("sync databases not set up"),
                              "could not persist contract attachment");
  }
  // The layout writes year, month and day without separators, so contracts made on the same day
  // get the same name.
  const std::string name =
      std::string(kContractPrefix) +
      oqtime::Format(DocumentTime(*state), "20060102", oqtime::DeviceLocation()) + ".pdf";
  const Result<pb::PBAttachmentSlim> created = syncattachments::CreateAttachmentThenSync(
      *state->syncDbs, state->orgConfig->sync().collections(),
      orgconfig::CollectionNameOrdre(state->orgConfig.get()), head_id, name, std::move(pdf));
  if (!created) return NewStringResultErr(created.error(), "could not persist contract attachment");
  return {.Success = std::string(head_id)};
}

namespace {

// Whether the key/value store may hold a contract that was written here and is not in the bucket
// yet: the upload that went with its writing failed, and the bucket's newest is then an older one.
// The order's files are synced first, which sends what waits; until nothing does, the contract
// that was written last stays.
bool MayHoldAContractNotUploaded(const PlannerStatePtr& state, std::string_view head_id) {
  if (state->syncDbs == nullptr || state->orgConfig == nullptr) return false;
  // With no contract kept here there is nothing to lose, and no sync to wait for.
  const Result<std::optional<std::string>> stored = GetPdf(state, head_id);
  // Only a store that answers that it has nothing ends the question here. A store that fails to
  // answer goes on to the sync.
  if (stored && !*stored) return false;
  const Result<store::SyncResult> synced = syncattachments::SyncAttachments(
      *state->syncDbs, state->orgConfig->sync().collections(),
      orgconfig::CollectionNameOrdre(state->orgConfig.get()), head_id);
  // No uploads means that nothing was waiting, so the bucket is up to date. If something was
  // uploaded just now, the stored contract is kept for this call, and a later call that finds
  // nothing to send reads the bucket.
  if (synced && synced->NumUploads == 0) return false;
  if (!synced) {
    log::Infof("Keeping the stored contract of %v: its files are not in the bucket yet: %v",
               head_id, synced.error());
  }
  return true;
}

}  // namespace

// Replaces the stored contract with the bucket's newest. It reports nothing to the caller: on any
// failure, and when the bucket has no contract, the stored one stays as it was.
void getLatestContractFromCloudStorageIntoCache(PlannerEnv& env, const PlannerStatePtr& state,
                                                std::string_view head_id) {
  if (MayHoldAContractNotUploaded(state, head_id)) return;
  const Result<std::optional<std::string>> latest =
      latestDocumentBytes(env, state, head_id, kContractPrefix);
  if (!latest) {
    log::Infof("Unable to read the latest contract of %v: %v", head_id, latest.error());
    return;
  }
  if (!*latest) return;
  if (const Status put = PutPdf(state, head_id, **latest); !put) {
    log::Infof("Unable to cache the latest contract of %v: %v", head_id, put.error());
  }
}

// Renders one template into three kinds of result: HTML for display, a PDF with a watermark, and
// the final contract. Only the last is stored.
ByteResult CreateContractForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id, std::string_view watermark,
                                   bool html_only) {
  log::Debugf("CreateContractForHeadID %v watermark %v returnHTML %v", head_id, watermark,
              html_only);
  // Only a final contract replaces the stored one, so only it has to be held back while an
  // envelope is open. Drafts and HTML can be made at any time.
  const bool final_contract = watermark.empty() && !html_only;
  if (final_contract) {
    if (std::optional<std::string> refused = RefusalWhileSent(env, state, head_id)) {
      return NewByteResultMsg("%s", *refused);
    }
  }
  const Result<std::string> layout =
      reportTemplate(env, state, orgconfig::CollectionNameOrdre(state->orgConfig.get()));
  if (!layout) return NewByteResultErr(layout.error(), "Klarte ikke laste kontraktsmal");
  // The watermark goes into the report's data and is drawn by the template, so HTML and PDF come
  // from the same map.
  const Result<ValueMap> map = createReportMapForHeadID(env, state, head_id, watermark);
  if (!map) return NewByteResultErr(map.error(), "Klarte ikke generere grunnlag for kontrakt");
  Result<std::string> html = mustache::Render(*layout, Value(*map));
  if (!html) return NewByteResultErr(html.error(), "Klarte ikke opprette kontrakt");
  // HTML ends here, before the PDF is rendered and before anything is stored.
  if (html_only) return {.Bytes = *std::move(html)};
  Result<std::string> pdf = renderPDF(env, state, *html);
  if (!pdf) return NewByteResultErr(pdf.error(), "Klarte ikke opprette PDF");
  // HTML has returned already, so an empty watermark now means the final contract that was checked
  // at the top.
  if (watermark.empty()) {
    // A failed attachment is only logged, since the copy in the key/value store survives until the
    // upload goes through. If that copy cannot be written, the whole call fails.
    if (const StringResult stored = StoreContractInCloudStorage(env, state, *pdf, head_id);
        !stored.Failure.empty()) {
      log::Infof("%v", stored.Failure);
    }
    if (const Status put = PutPdf(state, head_id, *pdf); !put) {
      return NewByteResultErr(put.error(), "Feil ved lagring");
    }
  }
  return {.Bytes = *std::move(pdf)};
}

// An order without an envelope gives the EmptyResult error, which lets ContractForHeadID tell
// "never sent" from a download that failed.
Result<std::string> DownloadPDF(PlannerEnv& env, const PlannerStatePtr& state,
                                std::string_view head_id) {
  ASSIGN_OR_RETURN(const std::optional<std::string> envelope,
                   envelopeIDForHeadID(env, state, head_id));
  if (!envelope) return NewEmptyResult("");
  ASSIGN_OR_RETURN(const std::shared_ptr<esigning::Verified> client, verified(env, state));
  return client->DownloadPDF(*envelope);
}

// Looks in the key/value store first, after refreshing it from the bucket, and falls back on the
// signing service. The refresh has to come before the read, or a contract made on another device
// would be missed.
ByteResult ContractForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view head_id) {
  getLatestContractFromCloudStorageIntoCache(env, state, head_id);
  const Result<bool> listed = localorders::isOrderListed(env, state, head_id);
  if (!listed) return NewByteResultErr(listed.error(), "Lasting av ordre feilet");
  // An order that is not listed gives an empty answer and no failure, even if a contract is stored
  // for it.
  if (!*listed) {
    log::Debugf("No slim, no contract");
    return {};
  }
  const Result<std::optional<std::string>> stored = GetPdf(state, head_id);
  if (!stored) return NewByteResultErr(stored.error(), "Feil ved lesing av kontrakt");
  if (*stored) return {.Bytes = **stored};

  const Result<std::string> downloaded = DownloadPDF(env, state, head_id);
  if (!downloaded) {
    // Only a real failure is logged; having no envelope is an ordinary state for an order.
    if (downloaded.error().As<EmptyResult>() == nullptr) {
      log::Errorf("Unable to download pdf for %v: %v", head_id, downloaded.error());
    }
    return {};
  }
  if (downloaded->empty()) {
    log::Errorf("Unable to download pdf for %v: empty result", head_id);
    return {};
  }
  // A failure to store the download does not hold it back from the user. The next call then has to
  // download it again.
  if (const Status put = PutPdf(state, head_id, *downloaded); !put) {
    log::Errorf("Unable to persist downloaded PDF for %v to cache: %v", head_id, put.error());
  } else {
    log::Debugf("Downloaded contract for %v from Verified", head_id);
  }
  return {.Bytes = *downloaded};
}

Result<std::string> createSignDoc(
    PlannerEnv& env, const PlannerStatePtr& state, const esigning::VerifiedInterface& client,
    const std::vector<esigning::VerifiedRecipientsRequest>& recipients,
    const std::vector<esigning::SignDoc>& docs) {
  ASSIGN_OR_RETURN(const std::optional<std::string> id,
                   client.CreateSignDoc(OrgName(env, state), recipients, docs));
  // The error carries no text on purpose of its reader: SendContractToVerified sees the empty text
  // and shows its own message without a cause.
  if (!id || id->empty()) return Errorf("");
  return *id;
}

// Checks everything that can stop a sending before the envelope is created: a parallel sending, an
// earlier envelope, and then the names and addresses of buyer and seller. The envelope's id is the
// success value.
StringResult SendContractToVerified(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                                    std::string_view head_id, bool test_run) {
  log::Debugf("Sending contract to verified %v with testflight %v", head_id, test_run);
  // Held until the function returns. A second sending of the same order at the same time is turned
  // away, since both would otherwise find no envelope and create one each.
  const oqsync::Grab guard(head_id, "SendContractToVerified %v", head_id);
  if (!guard) return NewStringResultMsg("Kontrakt allerde på vei");

  Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) return NewStringResultErr(order.error(), "Feil ved lasting av PO");
  const Result<std::shared_ptr<esigning::Verified>> connected = verified(env, state);
  if (!connected) return NewStringResultErr(connected.error(), "");
  const esigning::VerifiedInterface& client = **connected;

  const Result<std::optional<std::string>> envelope = envelopeIDForHeadID(env, state, head_id);
  if (!envelope) return NewStringResultErr(envelope.error(), "Klarte ikke laste kontraktsinfo");
  // An earlier envelope blocks the sending if anyone has signed it or if it can still be signed.
  // One that nobody signed and that is closed, such as an aborted one, does not.
  if (*envelope) {
    const Result<std::vector<std::string>> signers = client.WhoSigned(**envelope);
    if (!signers) {
      return NewStringResultErr(signers.error(),
                                "Klarte ikke sjekke om kontrakten har blitt signert");
    }
    if (!signers->empty()) return NewStringResultMsg("Kontrakten er allerede signert");
    const Result<bool> open = envelopeOpenForSigning(client, **envelope);
    if (!open) {
      return NewStringResultErr(open.error(), "Klarte ikke sjekke om kontrakten har blitt signert");
    }
    if (*open) return NewStringResultMsg("%s", InLanguage(kSentForSigning));
  }

  const rireroro::SDExtPurchaseOrder& head = order->Head;
  std::vector<std::string> tags;
  // Names that the order lacks are skipped, so the list has between one and four tags, with the
  // fixed one last.
  for (const std::optional<std::string>* tag :
       {&head.BuyerName, &head.MuniName, &head.BuyerContactName}) {
    if (*tag) tags.push_back(**tag);
  }
  tags.emplace_back("Skogsdrift");

  // The user's own address stands in when the order has none for the buyer. An address of only
  // spaces is not replaced, and is refused by the check below.
  const std::string buyer_email =
      Text(head.BuyerEMail).empty() ? Email(env, state) : std::string(Text(head.BuyerEMail));
  if (!head.BuyerName) return NewStringResultMsg("Mangler kjøpers navn");
  // A buyer at no address, sent by a user without one, would never be asked to sign.
  if (text::TrimSpace(buyer_email).empty()) {
    return NewStringResultMsg("%s", InLanguage(kNoBuyerEmail));
  }
  // The buyer must stay first and the seller second, because TestRunSummary reads them by
  // position.
  std::vector<esigning::VerifiedRecipientsRequest> recipients = {
      esigning::NewVerifiedRecipientsRequest(buyer_email, *head.BuyerName,
                                             preparePhone(head.BuyerContactPhone), "email")
          .WithSignerLabel(esigning::kBuyerCode)};

  if (!head.SellerName) return NewStringResultMsg("Mangler selgers navn");
  // The seller's own address goes before that of the seller's contact. One of them is needed
  // outside production too, although the request then goes to the test address.
  std::string seller_email(Text(head.SellerEMail));
  if (seller_email.empty()) seller_email = Text(head.SellerContactEMail);
  if (seller_email.empty()) return NewStringResultMsg("Mangler selgers e-post");
  const bool production = IsProduction(*state);
  // Outside production the seller and co-signers are asked at the test address, never at none.
  std::string test_email;
  if (!production) {
    // A missing setting stops the sending here, before an envelope could be made with no usable
    // address.
    Result<std::string> configured = GetSettings().Planner.StagingContactEmail.Require();
    if (!configured) return NewStringResultErr(configured.error(), "Mangler selgers e-post");
    test_email = *std::move(configured);
  }
  recipients.push_back(
      esigning::NewVerifiedRecipientsRequest(production ? seller_email : test_email,
                                             production ? *head.SellerName : "Test Bruker",
                                             preparePhone(head.SellerContactPhone), "email")
          .WithSignerLabel(esigning::kSellerCode));

  const std::vector<rireroro::CoSigner> co_signers = rireroro::CoSigners(order->AdditionalFields);
  // Numbers count from 1 and appear in the name and the label: a second co-signer without a name
  // becomes "Medunderskriver 2" with the label "MU2". Outside production the name is "Test
  // Medunderskriver 2", whatever the order says.
  for (size_t i = 0; i < co_signers.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    std::string name =
        co_signers[i].Name.empty() ? Sprintf("Medunderskriver %d", number) : co_signers[i].Name;
    std::string email = co_signers[i].Email;
    if (!production) {
      name = Sprintf("Test Medunderskriver %d", number);
      email = test_email;
    }
    // An empty phone is turned into no phone, because preparePhone would make "+47" out of an
    // empty text.
    const std::optional<std::string> phone =
        co_signers[i].Phone.empty() ? std::nullopt : std::optional(co_signers[i].Phone);
    recipients.push_back(
        esigning::NewVerifiedRecipientsRequest(email, name, preparePhone(phone), "email")
            .WithSignerLabel(Sprintf("MU%d", number)));
  }

  std::vector<esigning::SignDoc> docs = {
      {.FileName = ContractFileName(env, state, head.PurchaseHeadID),
       .PDF = std::move(pdf),
       .Tags = tags}};
  if (std::optional<esigning::SignDoc> silviculture =
          SilvicultureDocument(env, state, order->AdditionalFields)) {
    docs.push_back(*std::move(silviculture));
  }

  // The summary is returned as the failure, so a caller cannot take it for an envelope id. It
  // comes after all the checks and documents, so a test run meets the same refusals as a real
  // sending.
  if (test_run) return {.Failure = TestRunSummary(recipients, co_signers, docs)};

  const Result<std::string> created = createSignDoc(env, state, client, recipients, docs);
  if (!created) {
    if (created.error().text().empty()) {
      return NewStringResultMsg("Kommunikasjon med Verified for signering feilet");
    }
    return NewStringResultErr(created.error(), "Kommunikasjon med Verified for signering feilet");
  }
  return {.Success = *created};
}

// Answers with the signers as JSON. A remembered answer is given before the limit on concurrent
// calls is looked at, so it takes up no place.
ByteResult WhoSignedEnvelope(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view envelope_id) {
  if (envelope_id.empty()) return NewByteResultMsg("Ugyldig envelopeID");
  const std::string memo_key = std::string(kMemoPrefix) + std::string(envelope_id);
  if (state->memCache != nullptr) {
    if (const Result<std::string> memo = state->memCache->Get(memo_key); memo) {
      log::Debugf("Returning cached value for %v: %v", envelope_id, *memo);
      return {.Bytes = *memo};
    }
  }
  if (!env.whoSignedCalls().TryEnter(ConcurrentCallLimit(*state))) {
    return NewByteResultMsg("For mange samtidige forespørsler mot Verified");
  }
  // Gives the place back on every way out below, the failures included.
  const WhoSignedTicket ticket(env.whoSignedCalls());

  const Result<std::shared_ptr<esigning::Verified>> client = verified(env, state);
  if (!client) {
    return NewByteResultErr(client.error(),
                            "Klarte ikke koble til Verified for signering av kontrakter");
  }
  const Result<std::vector<std::string>> signers = (*client)->WhoSigned(envelope_id);
  if (!signers) {
    return NewByteResultErr(signers.error(), "Klarte ikke sjekke om kontrakten har blitt signert");
  }
  Result<std::string> json = ToJson(*signers);
  if (!json)
    return NewByteResultErr(json.error(), "Klarte ikke sjekke om kontrakten har blitt signert");
  if (state->memCache != nullptr) {
    // Lasts from 60 to 119 seconds, so answers kept at the same moment do not all run out
    // together. Failures return earlier and are never remembered, which lets the next call ask
    // again.
    const Duration ttl = std::chrono::seconds(60 + crypto::RandomBelow(60));
    if (const Status kept = state->memCache->Set(memo_key, *json, ttl); !kept) {
      log::Warnf("Unable to persist sign status: %v", kept.error());
    }
  }
  return {.Bytes = *std::move(json)};
}

BoolResult AbortSigningContractForEnvelopeID(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view envelope_id) {
  const Result<std::shared_ptr<esigning::Verified>> client = verified(env, state);
  if (!client) return NewBoolResultErr(client.error(), "");
  // The result is held back until the memo is gone, so a caller who asks again after this returns
  // does not get the old answer from it.
  const BoolResult withdrawn = Withdraw(**client, envelope_id);
  // Whatever happened, the memo must not answer for the envelope as it was, also not with an
  // answer that a who-signed call kept while the withdrawal ran.
  if (state->memCache != nullptr) {
    (void)state->memCache->Remove(std::string(kMemoPrefix) + std::string(envelope_id));
  }
  return withdrawn;
}

// Puts the appendix behind the stored contract and stores the result in its place. A second
// appendix is therefore added to the contract that already holds the first.
ByteResult AddContractAppendix(PlannerEnv& env, const PlannerStatePtr& state,
                               std::string_view head_id, std::string_view appendix) {
  if (!companies::HasFeature(companies::ByOrgNum(state->orgNum), companypb::CONTRACTOR)) {
    return NewByteResultMsg("Vedlegg er kun tilgjengelig for entreprenørselskaper");
  }
  if (appendix.empty()) return NewByteResultMsg("Ingen vedleggsdata mottatt");
  const Result<std::optional<std::string>> contract = GetPdf(state, head_id);
  // A store that fails and an order without a contract give the same message, since there is
  // nothing to add to in either case.
  if (!contract || !*contract) {
    return NewByteResultMsg("Fant ingen kontrakt å legge til vedlegg til. Opprett kontrakt først.");
  }
  // An envelope that can still be signed holds the contract as it was sent, so the stored one must
  // not change beside it.
  if (std::optional<std::string> refused = RefusalWhileSent(env, state, head_id)) {
    return NewByteResultMsg("%s", *refused);
  }
  const std::vector<std::string_view> rest = {appendix};
  Result<std::string> merged = pdf::Merge(**contract, rest);
  if (!merged)
    return NewByteResultErr(merged.error(), "Klarte ikke slå sammen kontrakt og vedlegg");
  // The merged PDF gets the same kind of name as a new contract, so a later refresh from the
  // bucket can find it. As with a new contract, only the write to the key/value store decides
  // whether the call succeeds.
  if (const StringResult stored = StoreContractInCloudStorage(env, state, *merged, head_id);
      !stored.Failure.empty()) {
    log::Infof("%v", stored.Failure);
  }
  if (const Status put = PutPdf(state, head_id, *merged); !put) {
    return NewByteResultErr(put.error(), "Klarte ikke lagre sammenslått kontrakt");
  }
  return {.Bytes = *std::move(merged)};
}

}  // namespace ovra::planner
