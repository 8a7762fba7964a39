/*
 * Collects what one silviculture job needs for signing, then describes it or sends it.
 * SilviCultureContractContract requires a stored PDF, reads the job row, has both signers built
 * and checked, and adds the tags before they are copied into the document. Sending and asking for
 * the file name both go through it and so stop at the same problems; the shared e-signing client
 * is fetched only for a real send. The contact checks look at the form of an address or number,
 * after trimming, and answer with Norwegian texts.
 */
#include "planner/signing/skogkultur_contract.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "model/collection/read_values.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/account/user.h"
#include "planner/jobrules/silviculture.h"
#include "planner/signing/signing.h"
#include "planner/skdocuments/documents.h"
#include "planner/skdocuments/stored_documents.h"
#include "sync/features/indexed.h"

namespace ovra::planner {
namespace {

// Compared as a whole, with its dot. Any other value, the empty one included, keeps the forest
// owner's own contact.
constexpr std::string_view kStaging = "stg.";

// A contact field of the job: the text, or `missing` as the error when the collection has no such
// field or the job no value for it.
Result<std::string> RequiredText(const model::Collection& col, const pb::PBValues& job,
                                 std::string_view name, std::string_view missing) {
  const Result<std::optional<std::string>> value = model::StringValueForAttrName(col, job, name);
  // A stored empty text counts as present and passes. For an e-mail address the later check then
  // reports it as "mangler".
  if (!value || !*value) return Error(std::string(missing));
  return **value;
}

std::string OptionalText(const model::Collection& col, const pb::PBValues& job,
                         std::string_view name) {
  const Result<std::optional<std::string>> value = model::StringValueForAttrName(col, job, name);
  // A failed lookup and an absent value both become the empty text, which the phone check accepts.
  return value && *value ? **value : "";
}

// The characters that an unquoted part of an address may hold (RFC 5322 atext, and any
// non-ASCII character as RFC 6532 allows).
bool IsAtext(char c) {
  // Plain char may be signed, and then the bytes of non-ASCII characters would be negative and
  // miss the 0x80 test.
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
    return true;
  }
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Atoms joined by single dots.
bool IsDotAtom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  char previous = '\0';
  for (const char c : text) {
    // A dot is refused when the character before it was also a dot; anything else must be an
    // allowed character. "per..p" fails at the second dot.
    if (c == '.' ? previous == '.' : !IsAtext(c)) return false;
    previous = c;
  }
  return true;
}

// A quoted local part as a parser writes it back: only when its content needs the quotes, and
// with only quotes and backslashes escaped.
bool IsCanonicalQuotedString(std::string_view text) {
  // The size test matters for a lone quote, which would otherwise count as both the opening and
  // the closing one.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::string content;
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '\\') {
      if (i + 1 == inner.size() || (inner[i + 1] != '"' && inner[i + 1] != '\\')) return false;
      // Steps past the backslash, so that an escaped quote is added to the content and not taken
      // for a bare one, which is refused below.
      c = inner[++i];
    } else if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return false;
    }
    content += c;
  }
  // "per" in quotes is refused because it could stand without them, while "per@kontor" in quotes
  // passes because "@" is not allowed in an atom.
  return !content.empty() && !IsDotAtom(content);
}

// "[" and "]" around printable ASCII but for brackets and backslashes, as an address's domain may
// be written.
bool IsDomainLiteral(std::string_view text) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  // The range 33 to 126 leaves out blanks and control characters. Empty brackets pass here, but
  // the e-mail check then refuses them because they hold no dot.
  return std::ranges::all_of(text.substr(1, text.size() - 2), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 33 && u <= 126 && c != '[' && c != ']' && c != '\\';
  });
}

// Whether the text is one bare address, local part "@" domain, with nothing around it: no display
// name, no angle brackets, no comments or blanks.
bool IsBareAddress(std::string_view text) {
  // IsAtext lets through any byte from 0x80 up, so malformed sequences have to be stopped here.
  if (!text::IsValidUtf8(text)) return false;
  // With two signs in a row, as in "per@@ulvmark.no", the local part becomes "per@" and fails as
  // an atom.
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view local = text.substr(0, at);
  const std::string_view domain = text.substr(at + 1);
  return (IsDotAtom(local) || IsCanonicalQuotedString(local)) &&
         (IsDotAtom(domain) || IsDomainLiteral(domain));
}

bool IsPhoneCharacter(char32_t c) {
  // IsDigit also accepts digits of other scripts, unlike the count in the phone check, which takes
  // 0 to 9.
  return text::IsDigit(c) || std::u32string_view(U" +()-.").find(c) != std::u32string_view::npos;
}

}  // namespace

Status validateSkogkulturVerifiedEmail(std::string_view label, std::string_view value) {
  const std::string_view email = text::TrimSpace(value);
  if (email.empty()) return Errorf("%s mangler", label);
  // The domain is what follows the last "@", as the address is read: a quoted local part may hold
  // an "@" of its own, and a dot there makes no domain of one.
  const size_t at = email.rfind('@');
  if (!IsBareAddress(email) || email.substr(at + 1).find('.') == std::string_view::npos) {
    return Errorf("%s må være en gyldig e-postadresse", label);
  }
  return {};
}

Status validateSkogkulturVerifiedPhone(std::string_view label, std::string_view value) {
  const std::string_view phone = text::TrimSpace(value);
  // A phone number is optional, so an empty one is no error.
  if (phone.empty()) return {};
  // Tested ahead of the general checks, so that an address typed into the phone field gets the
  // more helpful message.
  if (phone.find('@') != std::string_view::npos) {
    return Errorf("%s må være et telefonnummer, men ser ut som en e-postadresse", label);
  }
  // Counts only 0 to 9, so separators don't matter: "+47 (22) 33 44 55" has 10 digits. Digits of
  // other scripts are allowed in the loop below but don't help to reach five.
  const auto digits = std::ranges::count_if(phone, [](char c) { return c >= '0' && c <= '9'; });
  if (digits < 5 || digits > 15 || !text::IsValidUtf8(phone)) {
    return Errorf("%s må være et gyldig telefonnummer", label);
  }
  // Decoding comes after the UTF-8 check above, so the loop sees whole characters, not bytes.
  for (const char32_t c : text::ToChars(phone)) {
    if (!IsPhoneCharacter(c)) return Errorf("%s må være et gyldig telefonnummer", label);
  }
  return {};
}

Status validateSkogkulturVerifiedRecipient(std::string_view role, std::string_view email,
                                           std::string_view phone) {
  // Both checks run even when the first fails, so the user can correct the two fields in one go.
  std::vector<std::string> problems;
  if (const Status checked = validateSkogkulturVerifiedEmail(std::string(role) + " e-post", email);
      !checked) {
    problems.push_back(checked.error().text());
  }
  if (const Status checked = validateSkogkulturVerifiedPhone(std::string(role) + " telefon", phone);
      !checked) {
    problems.push_back(checked.error().text());
  }
  if (problems.empty()) return {};
  return Error(text::Join(problems, ". "));
}

Result<esigning::VerifiedRecipientsRequests> skogkulturContractRecipients(
    const PlannerState& state, const model::Collection& col, const pb::PBValues& job) {
  ASSIGN_OR_RETURN(const std::string buyer_email,
                   RequiredText(col, job, "plannerEmail", "plannerEmail missing"));
  ASSIGN_OR_RETURN(const std::string buyer_name,
                   RequiredText(col, job, "plannerContactName", "plannerContactName missing"));
  ASSIGN_OR_RETURN(const std::string buyer_org,
                   RequiredText(col, job, "plannerOrgName", "buyerOrgName missing"));
  ASSIGN_OR_RETURN(const std::string muni, RequiredText(col, job, "muniName", "muniName missing"));
  const std::string buyer_phone = OptionalText(col, job, "plannerContactPhone");
  // The buyer is settled before any of the seller's fields are read, so when both are wrong the
  // message is about the buyer.
  RETURN_IF_ERROR(validateSkogkulturVerifiedRecipient("Planleggers", buyer_email, buyer_phone));

  esigning::VerifiedRecipientsRequests recipients;
  recipients.Buyer =
      esigning::NewVerifiedRecipientsRequest(buyer_email, buyer_name, buyer_phone, "email")
          .WithSignerLabel("VK");

  // These are read before the staging replacement, so a job without the owner's address or name
  // fails in staging as well.
  ASSIGN_OR_RETURN(std::string seller_email,
                   RequiredText(col, job, "forestOwnerEmail", "forestOwnerEmail missing"));
  ASSIGN_OR_RETURN(std::string seller_name,
                   RequiredText(col, job, "forestOwnerName", "forestOwnerName missing"));
  std::string seller_phone = OptionalText(col, job, "forestOwnerPhone");
  // The replacement has to come before the check below. The test contact is then what gets
  // checked, and an unusable number on the job doesn't stop a staging run.
  if (state.release.SdEnv == kStaging) {
    log::Debug("In staging, using test values for forest owner");
    const settings::Planner& staging = GetSettings().Planner;
    seller_phone = staging.StagingContactPhone.value();
    seller_email = staging.StagingContactEmail.value();
    seller_name = staging.StagingContactName.value();
  }
  RETURN_IF_ERROR(validateSkogkulturVerifiedRecipient("Skogeiers", seller_email, seller_phone));
  recipients.Seller =
      esigning::NewVerifiedRecipientsRequest(seller_email, seller_name, seller_phone, "email")
          .WithSignerLabel("SE");

  recipients.BuyerName = buyer_name;
  recipients.BuyerOrgName = buyer_org;
  recipients.MuniName = muni;
  return recipients;
}

std::vector<std::string> skogkulturChildTags(const PlannerState& state,
                                             std::string_view global_id) {
  std::vector<std::string> tags = {"Skogkultur"};
  // These are the collections that may hold measures; the lookup below keeps those with at least
  // one row whose parent is this job.
  const std::vector<std::string> measures =
      PlannerCollectionsForFeature(state, kSkogkulturGeomFeature);
  const Result<std::vector<std::string>> holding =
      state.syncDbs == nullptr
          ? Result<std::vector<std::string>>(Errorf("sync databases not set up"))
          : syncfeatures::CollectionsContainingIndexedAttributeValue(
                *state.syncDbs, kParentGlobalIdField, global_id, measures);
  // Tags are a help for finding the document, not a condition for signing, so a failed lookup is
  // logged and the contract goes out with "Skogkultur" alone.
  if (!holding) {
    log::Errorf("Unable to CollectionsContainingIndexedAttributeValue: %v", holding.error());
    return tags;
  }
  for (const std::string& collection : *holding) {
    // Without an organisation configuration there are no aliases to look up, and the collection's
    // own name is used.
    tags.push_back(state.orgConfig != nullptr
                       ? orgconfig::AliasForCollection(state.orgConfig->sync(), collection)
                       : collection);
  }
  return tags;
}

Result<SilviCultureContract> SilviCultureContractContract(PlannerEnv& env,
                                                          const PlannerStatePtr& state,
                                                          std::string_view global_id) {
  const std::string jobs = SkogkulturParentCollection(*state);
  if (jobs.empty()) return Errorf("feature Skogkultur not configured");
  // Looked up before the job row, so a job without a contract is reported as such whatever its
  // contacts hold. A failure to open and an empty file give the same answer.
  const ByteResult stored = OpenSkPdfForFeature(state, global_id, jobs);
  if (!stored.Failure.empty() || stored.Bytes.empty()) return Errorf("mangler kontrakt");

  if (state->syncDbs == nullptr) return Errorf("sync databases not set up");
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr db, state->syncDbs->GetSyncDb(jobs));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db->db().GetTheCollection());
  ASSIGN_OR_RETURN(const std::optional<model::DBFeature> job,
                   db->db().GetFeatureForGlobalId(global_id));
  if (col == nullptr || !job) return Errorf("no feature %v in %v", global_id, jobs);

  SilviCultureContract contract;
  ASSIGN_OR_RETURN(contract.recipients, skogkulturContractRecipients(*state, *col, job->Values));
  // Must finish before contract.doc is filled: the document takes its own copy of the tags, and
  // one added later would be missing from it.
  for (std::string& tag : skogkulturChildTags(*state, global_id)) {
    contract.recipients.AddTags(std::move(tag));
  }
  contract.doc = {.FileName = silviCultureContractFilename(env, state, *col, job->Values),
                  .PDF = stored.Bytes,
                  .Tags = contract.recipients.Tags()};
  return contract;
}

StringResult SendSkogkulturContractToVerified(PlannerEnv& env, const PlannerStatePtr& state,
                                              std::string_view global_id, bool dry_run) {
  const Result<SilviCultureContract> contract = SilviCultureContractContract(env, state, global_id);
  if (!contract) {
    return NewStringResultErr(contract.error(), "Kunne ikke klargjøre kontrakten for Verified");
  }
  // Placed after the contract is built and before the client is fetched, so a dry run reports
  // contact problems but causes no login.
  if (dry_run) {
    return NewStringResultMsg("Kjøper: %v\n\nSelger: %v\n\nFilnavn: %v",
                              contract->recipients.Buyer.String(),
                              contract->recipients.Seller.String(), contract->doc.FileName);
  }
  const Result<std::shared_ptr<esigning::Verified>> client = verified(env, state);
  if (!client) return NewStringResultErr(client.error(), "Tilkobling til Verified feilet");
  const Result<std::optional<std::string>> sent =
      (*client)->CreateSignDoc(OrgName(env, state), contract->recipients.List(), {contract->doc});
  if (!sent) return NewStringResultErr(sent.error(), "Kunne ikke sende kontrakten til Verified");
  // When the service accepts the document but gives no id, both Success and Failure are empty.
  return {.Success = sent->value_or("")};
}

StringResult SilviCultureContractFilename(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view global_id) {
  const Result<SilviCultureContract> contract = SilviCultureContractContract(env, state, global_id);
  // Passes the reason on as it is, without the introduction that sending puts before it.
  if (!contract) return {.Failure = contract.error().text()};
  return {.Success = contract->doc.FileName};
}

}  // namespace ovra::planner
