/*
 * Works out which parties have signed an envelope and whether that is enough for a contract. Role
 * names and labels are reduced to a role word and then to a party code; the mail domain is asked
 * only when no recipient has a role that says something. WhoSigned lists the codes by date, and
 * HasRequiredContractSignatures judges such a list, so a word like "aborted" or "unknown" in it
 * makes the contract incomplete. CustomerSignatureByEmailHash goes a separate way: it finds one
 * customer by the hash of an address and folds the decisions into one status.
 */
#include "documents/esigning/signers.h"

#include <algorithm>
#include <set>

#include "base/crypto/hash.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::esigning {
namespace {

// Lowers ASCII letters alone, which is enough for roles and statuses, as they are compared with
// ASCII words. Addresses need the next function.
std::string LowerTrimmed(std::string_view text) {
  return text::ToLowerAscii(text::TrimSpace(text));
}

// An address as it is compared and hashed: letters of every script lowered, as a mail service
// would, so that "ÅSE@ØYA.NO" is the same address as "åse@øya.no".
std::string LowerTrimmedAddress(std::string_view address) {
  return text::ToLower(text::TrimSpace(address));
}

bool IsAtomChar(char c) {
  // The cast matters: where char is signed, a byte of "ø" is negative and would fail the
  // comparison. Such bytes are let through so that addresses with letters beyond ASCII count as
  // plain.
  return text::IsAsciiAlnum(c) || static_cast<unsigned char>(c) >= 0x80 ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").contains(c);
}

// Atoms joined by single dots.
bool IsDotAtom(std::string_view text) {
  if (text.empty()) return false;
  for (const std::string_view atom : text::SplitViews(text, ".")) {
    // An empty atom means a dot at the start, at the end or next to another, so "a..b" is refused.
    if (atom.empty() || !std::ranges::all_of(atom, IsAtomChar)) return false;
  }
  return true;
}

bool IsQuotedString(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      // A backslash takes the next character with it, and that may not be the closing quote. In
      // the four characters "a\" the escape would use up the last one, so the text is not closed
      // and is refused.
      if (++i + 1 >= text.size()) return false;
    } else if (c == '"' || c == '\r' || c == '\n') {
      return false;
    }
  }
  return true;
}

// The length is tested first, as the size minus 2 would wrap round for a shorter text.
bool IsDomainLiteral(std::string_view text) {
  return text.size() >= 2 && text.front() == '[' && text.back() == ']' &&
         !text.substr(1, text.size() - 2).contains('[') &&
         !text.substr(1, text.size() - 2).contains(']') &&
         !text.substr(1, text.size() - 2).contains('\\');
}

// Whether the text is one address and nothing else: no display name, no comment, no blanks.
bool IsPlainAddress(std::string_view text) {
  // The last @ is the one that divides, since a quoted local part may hold others: "a@b"@c.no has
  // the domain c.no.
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view local = text.substr(0, at);
  const std::string_view domain = text.substr(at + 1);
  return (IsDotAtom(local) || IsQuotedString(local)) &&
         (IsDotAtom(domain) || IsDomainLiteral(domain));
}

// The domain must come in already lowered; just the setting is lowered here. An empty setting
// matches nothing, and a subdomain does not match its parent.
bool MatchesDomain(std::string_view domain, std::string_view setting) {
  return !setting.empty() && domain == LowerTrimmedAddress(setting);
}

struct Counted {
  std::string code;
  Time date;
};

// The recipients that share one uid and so are one person. The indices point into Recipients, and
// one entry with the seller's role marks the whole group.
struct RecipientGroup {
  std::string uid;
  std::vector<size_t> indices;
  bool seller = false;
};

// An empty address passes, because it does not speak against the customer. The caller must then
// tie the signature to the customer in another way, by the recipient it stands under or by its
// uid.
bool HashMatches(std::string_view email, std::string_view hash) {
  return email.empty() || verifiedEmailHash(email) == hash;
}

}  // namespace

std::string verifiedRoleCode(std::string_view role) {
  const std::string name = LowerTrimmed(role);
  if (name == "buyer") return kBuyerCode;
  if (name == "seller") return kSellerCode;
  if (name == "cosigner") return kCoSignerCode;
  // "cosigner12" gives "MU12". The digits are not judged here, so "cosigner01" gives "MU01", which
  // validCoSignerCode refuses later.
  if (const auto digits = text::CutPrefix(name, "cosigner"); digits && text::IsDigits(*digits)) {
    return std::string(kCoSignerCode) + std::string(*digits);
  }
  return "";
}

std::string verifiedLabelRole(std::string_view label) {
  const std::string_view trimmed = text::TrimSpace(label);
  if (trimmed.empty()) return "";
  const std::string upper = text::ToUpperAscii(trimmed);
  if (upper == kBuyerCode) return "buyer";
  if (upper == kSellerCode) return "seller";
  if (upper == kCoSignerCode) return "cosigner";
  if (const auto rest = text::CutPrefix(upper, kCoSignerCode)) {
    // Building the role word and asking for its code leaves the test of the digits in one place.
    // "MU1x" becomes "cosigner1x", has no code and falls through to the role words below, where it
    // fails as well.
    const std::string role = "cosigner" + std::string(*rest);
    if (!verifiedRoleCode(role).empty()) return role;
  }
  const std::string lower = text::ToLowerAscii(trimmed);
  return verifiedRoleCode(lower).empty() ? "" : lower;
}

std::string verifiedSemanticRole(std::string_view role) {
  std::string name = LowerTrimmed(role);
  return name == "signer" ? "" : name;
}

// A role name with a party code wins over the label. If neither gives a party, the name is
// returned as it is: a word such as "witness" then still counts as a role and keeps the mail
// domains from being used.
std::string VerifiedRecipient::EffectiveRole() const {
  const std::string semantic = verifiedSemanticRole(Role.Name);
  if (!semantic.empty() && !verifiedRoleCode(semantic).empty()) return semantic;
  if (std::string from_label = verifiedLabelRole(Role.Label); !from_label.empty()) {
    return from_label;
  }
  return LowerTrimmed(Role.Name);
}

std::string verifiedSignerCode(std::string_view role, std::string_view email, bool by_domain) {
  const std::string semantic = verifiedSemanticRole(role);
  if (std::string code = verifiedRoleCode(semantic); !code.empty()) return code;
  // A role that is set but has no code is "unknown" and is not overruled by the domain.
  if (!semantic.empty() || !by_domain) return kUnknownCode;
  const std::string address = LowerTrimmedAddress(email);
  if (!IsPlainAddress(address)) return kUnknownCode;
  const std::string_view domain = std::string_view(address).substr(address.rfind('@') + 1);
  const settings::Documents& settings = GetSettings().Documents;
  // The buyer's domains are tried before the neutral one, and whatever is left is the seller. With
  // empty settings each plain address is therefore the seller's.
  for (const std::string& buyer : settings.EsigningBuyerMailDomains) {
    if (MatchesDomain(domain, buyer)) return kBuyerCode;
  }
  if (MatchesDomain(domain, settings.EsigningNeutralMailDomain.value())) return kUnknownCode;
  return kSellerCode;
}

// Gives a key that is the same for the same signer, by which WhoSigned drops repeats, and the
// party code. A known uid decides first, then the address.
std::pair<std::string, std::string> VerifiedEnvelopeResponse::signatureSigner(
    std::string_view recipient_uid, std::string_view email) const {
  // Also true for an envelope without recipients, where the domain is all there is to go by.
  const bool by_domain = std::ranges::all_of(Recipients, [](const VerifiedRecipient& r) {
    return verifiedSemanticRole(r.EffectiveRole()).empty();
  });
  if (!recipient_uid.empty()) {
    const auto found = std::ranges::find(Recipients, recipient_uid, &VerifiedRecipient::Uid);
    if (found != Recipients.end()) {
      return {"recipient:" + std::string(recipient_uid),
              verifiedSignerCode(found->EffectiveRole(), email.empty() ? found->Email : email,
                                 by_domain)};
    }
    // A uid that no recipient has is still a key of its own; with an address the search goes on
    // below.
    if (email.empty()) return {"recipient:" + std::string(recipient_uid), kUnknownCode};
  }
  const std::string address = LowerTrimmedAddress(email);
  // A signature without an address is nobody's, not that of a recipient whose address is blank.
  std::vector<const VerifiedRecipient*> matches;
  if (!address.empty()) {
    for (const VerifiedRecipient& recipient : Recipients) {
      if (text::EqualFold(text::TrimSpace(recipient.Email), address)) matches.push_back(&recipient);
    }
  }
  // Signatures with neither uid nor address all get the key "email:" and so count as one unknown
  // signer.
  std::string key =
      recipient_uid.empty() ? "email:" + address : "recipient:" + std::string(recipient_uid);
  // With no match or several, no recipient's role may be borrowed.
  if (matches.size() != 1) return {key, verifiedSignerCode("", email, by_domain)};
  // Switches to the recipient's uid, so that one signature found by address and another by uid
  // count as the same signer.
  if (!matches[0]->Uid.empty()) key = "recipient:" + matches[0]->Uid;
  return {key, verifiedSignerCode(matches[0]->EffectiveRole(), email, by_domain)};
}

// Aborted or outdated comes before bounced, and bounced before rejected. Each gives a single word
// in place of the signers, which no contract check accepts.
std::vector<std::string> VerifiedEnvelopeResponse::WhoSigned() const {
  if (Aborted) return {"aborted"};
  if (std::ranges::any_of(Documents,
                          [](const VerifiedDocument& d) { return d.HasTag(kOutdatedTag); })) {
    return {"aborted"};
  }
  if (Bounced()) return {"bounced"};
  if (Rejected()) return {"rejected"};
  std::vector<Counted> counted;
  std::set<std::string> keys;
  for (const VerifiedDocument& document : Documents) {
    for (const VerifiedDocumentSignature& signature : document.Signatures) {
      if (!text::EqualFold(text::TrimSpace(signature.Status), "signed")) continue;
      auto [key, code] = signatureSigner(signature.Recipient.Uid, signature.Email);
      // The first signature of a signer in document order counts and gives the date; a repeat, say
      // in a second document, is dropped.
      if (!keys.insert(std::move(key)).second) continue;
      counted.push_back({std::move(code), signature.Date});
    }
  }
  // Stable, so that signatures with equal dates stay in document order.
  std::ranges::stable_sort(counted,
                           [](const Counted& a, const Counted& b) { return a.date < b.date; });
  std::vector<std::string> codes;
  for (Counted& signer : counted) codes.push_back(std::move(signer.code));
  return codes;
}

bool validCoSignerCode(std::string_view code) {
  const std::optional<std::string_view> number = text::CutPrefix(code, kCoSignerCode);
  return number && text::IsDigits(*number) && !number->empty() && number->front() != '0';
}

bool HasRequiredContractSignatures(const std::vector<std::string>& signers, int64_t co_signers) {
  if (co_signers < 0) return false;
  bool buyer = false, seller = false;
  int64_t unnumbered = 0;
  std::set<std::string> numbered;
  for (const std::string& code : signers) {
    if (code == kBuyerCode) {
      buyer = true;
    } else if (code == kSellerCode) {
      seller = true;
    } else if (code == kCoSignerCode) {
      ++unnumbered;
    } else if (validCoSignerCode(code)) {
      // A set, so "MU1" given twice counts once.
      numbered.insert(code);
    } else {
      return false;
    }
  }
  if (!buyer || !seller) return false;
  if (numbered.empty()) return unnumbered == co_signers;
  if (unnumbered > 0 || static_cast<int64_t>(numbered.size()) != co_signers) return false;
  // The count alone is not enough: {"MU2"} has the right size for one co-signer, but "MU1" is
  // missing.
  for (int64_t n = 1; n <= co_signers; ++n) {
    if (!numbered.contains(Sprintf("%s%d", kCoSignerCode, n))) return false;
  }
  return true;
}

std::string verifiedEmailHash(std::string_view email) {
  const std::string address = LowerTrimmedAddress(email);
  return address.empty() ? "" : crypto::Sha256Hex(address);
}

// Folds one decision into the result. A rejection is final; any other status than "signed" or
// "rejected" changes nothing.
void applyCustomerSignatureDecision(CustomerSignatureResult& result, std::string_view status,
                                    Time date) {
  const std::string decision = LowerTrimmed(status);
  const auto take_later = [&] {
    // An unset date never replaces a known one, and a known one moves only forward.
    if (!oqtime::IsZero(date) && (!result.SigningAt || date > *result.SigningAt))
      result.SigningAt = date;
  };
  if (decision == "signed") {
    if (result.Status == "rejected") return;
    result.Status = "signed";
    take_later();
  } else if (decision == "rejected") {
    if (result.Status != "rejected") {
      // The first rejection drops the date of an earlier signature even if it has none itself, so
      // SigningAt always belongs to the status beside it.
      result.SigningAt = oqtime::IsZero(date) ? std::nullopt : std::optional<Time>(date);
    } else {
      take_later();
    }
    result.Status = "rejected";
  }
}

CustomerSignatureResult VerifiedEnvelopeResponse::CustomerSignatureByEmailHash(
    std::string_view hash) const {
  CustomerSignatureResult result;
  // Needed because blank addresses hash to "" too and would all match an empty hash.
  if (hash.empty()) return result;
  std::vector<RecipientGroup> groups;
  for (size_t i = 0; i < Recipients.size(); ++i) {
    const VerifiedRecipient& recipient = Recipients[i];
    if (verifiedEmailHash(recipient.Email) != hash) continue;
    // Recipients without a uid cannot be shown to be the same person, so each gets a group of its
    // own.
    auto group = recipient.Uid.empty()
                     ? groups.end()
                     : std::ranges::find(groups, recipient.Uid, &RecipientGroup::uid);
    if (group == groups.end()) {
      groups.push_back({.uid = recipient.Uid});
      // Adding to the vector may move its elements, so the iterator is taken anew.
      group = groups.end() - 1;
    }
    group->indices.push_back(i);
    group->seller = group->seller || recipient.EffectiveRole() == "seller";
  }
  const RecipientGroup* chosen = nullptr;
  if (groups.size() == 1) {
    chosen = &groups[0];
  } else if (groups.size() > 1) {
    const auto sellers = std::ranges::count_if(groups, &RecipientGroup::seller);
    // With several people at one address, only a single seller among them can be picked as the
    // customer.
    if (sellers != 1) return {.Matched = true, .Status = "unknown"};
    chosen = &*std::ranges::find_if(groups, &RecipientGroup::seller);
  }
  std::string chosen_uid;
  if (chosen != nullptr) {
    result.Matched = true;
    result.Status = "pending";
    chosen_uid = chosen->uid;
    for (const size_t i : chosen->indices) {
      for (const VerifiedRecipientSignature& signature : Recipients[i].Signatures) {
        if (HashMatches(signature.Email, hash)) {
          applyCustomerSignatureDecision(result, signature.Status, signature.Date);
        }
      }
    }
  }
  const auto is_recipient = [&](std::string_view uid) {
    return !uid.empty() &&
           std::ranges::find(Recipients, uid, &VerifiedRecipient::Uid) != Recipients.end();
  };
  bool ambiguous = false;
  for (const VerifiedDocument& document : Documents) {
    for (const VerifiedDocumentSignature& signature : document.Signatures) {
      if (!HashMatches(signature.Email, hash)) continue;
      const std::string& uid = signature.Recipient.Uid;
      const bool own = !chosen_uid.empty() && uid == chosen_uid;
      // A signature that names another known recipient is that person's, even if it carries the
      // customer's address.
      if (is_recipient(uid) && !own) continue;
      // Several people share the address and the signature does not name the chosen one, so it is
      // not counted; it is just noted that it could have been the customer's.
      if (groups.size() > 1 && !own) {
        ambiguous = ambiguous || !signature.Email.empty();
        continue;
      }
      if (signature.Email.empty() && !own) continue;
      result.Matched = true;
      // Reached without a matching recipient when the document signature alone carries the
      // address; a status that decides nothing then ends as "pending".
      if (result.Status == "unknown") result.Status = "pending";
      applyCustomerSignatureDecision(result, signature.Status, signature.Date);
    }
  }
  // A decision that is certain stands; the doubt matters just as long as nothing else was found.
  if (ambiguous && result.Status == "pending") result.Status = "unknown";
  return result;
}

}  // namespace ovra::esigning
