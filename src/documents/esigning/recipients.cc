/*
 * Turns a caller's contact data into recipients, and checks their labels before they are used
 * together. A full name is split into given and family name by trying word boundaries first and
 * cutting inside a word only when that word alone is too long. Sizes are counted in bytes, so
 * letters such as "ø" take two. The functions hold no shared state and return new values, apart
 * from the tag merge, which changes its own list.
 */
#include "documents/esigning/recipients.h"

#include <algorithm>
#include <span>

#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "documents/esigning/signers.h"

namespace ovra::esigning {
namespace {

// Stands for an address in errors and logs.
constexpr std::string_view kRedacted = "<redacted>";

std::string JoinWords(std::span<const std::string> words) { return text::Join(words, " "); }

// The longest run of words from the start whose joined form fits the limit.
std::string wordsWithinLimitFromStart(std::span<const std::string> words) {
  // Stays 0 when the first word alone is over the limit, and the result is then empty;
  // splitVerifiedRecipientName relies on that to fall back to cutting the word.
  size_t count = 0;
  while (count < words.size() && JoinWords(words.first(count + 1)).size() <= kRecipientNameLimit) {
    ++count;
  }
  return JoinWords(words.first(count));
}

// The same from the end, in the name's order.
std::string wordsWithinLimitFromEnd(std::span<const std::string> words) {
  size_t count = 0;
  while (count < words.size() && JoinWords(words.last(count + 1)).size() <= kRecipientNameLimit) {
    ++count;
  }
  return JoinWords(words.last(count));
}

}  // namespace

std::string truncateVerifiedRecipientName(std::string_view name) {
  const std::string_view trimmed = text::TrimSpace(name);
  if (trimmed.size() <= kRecipientNameLimit) return std::string(trimmed);
  // Trimmed again because the cut may fall just after a space.
  return std::string(text::TrimSpace(text::TruncateUtf8(trimmed, kRecipientNameLimit)));
}

std::pair<std::string, std::string> splitVerifiedRecipientName(std::string_view name) {
  const std::vector<std::string> words = text::Fields(text::TrimSpace(name));
  if (words.empty()) return {"", ""};
  // A single word serves as both names, so neither is left empty.
  if (words.size() == 1) {
    const std::string only = truncateVerifiedRecipientName(words[0]);
    return {only, only};
  }
  const std::span<const std::string> all(words);
  // The default if even the last word is too long. Otherwise the first fitting position wins,
  // giving the longest family name, and starting at 1 leaves a word for the given name: "Ola
  // Nordmann Hansen" splits into "Ola" and "Nordmann Hansen".
  size_t split = words.size() - 1;
  for (size_t i = 1; i < words.size(); ++i) {
    if (JoinWords(all.subspan(i)).size() <= kRecipientNameLimit) {
      split = i;
      break;
    }
  }
  std::string given = JoinWords(all.first(split));
  std::string family = JoinWords(all.subspan(split));
  if (given.size() > kRecipientNameLimit) {
    given = truncateVerifiedRecipientName(wordsWithinLimitFromStart(all.first(split)));
  }
  // Happens only when the last word alone is too long. No whole word then fits, family becomes
  // empty, and the fallback below cuts that word to 50 bytes.
  if (family.size() > kRecipientNameLimit) {
    family = truncateVerifiedRecipientName(wordsWithinLimitFromEnd(all.subspan(split)));
  }
  if (given.empty()) given = truncateVerifiedRecipientName(words.front());
  if (family.empty()) family = truncateVerifiedRecipientName(words.back());
  return {std::string(text::TrimSpace(given)), std::string(text::TrimSpace(family))};
}

VerifiedRecipientsRequest NewVerifiedRecipientsRequest(std::string_view email,
                                                       std::string_view full_name,
                                                       std::string_view telephone,
                                                       std::string_view notification_method) {
  auto [given, family] = splitVerifiedRecipientName(full_name);
  return {.Email = std::string(text::TrimSpace(email)),
          .FamilyName = std::move(family),
          .GivenName = std::move(given),
          .Telephone = std::string(text::TrimSpace(telephone)),
          .NotificationMethod = std::string(notification_method)};
}

VerifiedRecipientsRequest VerifiedRecipientsRequest::WithSignerLabel(std::string_view label) const {
  VerifiedRecipientsRequest copy = *this;
  copy.Role.Label = text::TrimSpace(label);
  return copy;
}

std::string VerifiedRecipientsRequest::String() const {
  return Sprintf("%v %v, e-post: %v", GivenName, FamilyName, Email);
}

// The three names keep their places even when empty.
std::vector<std::string> VerifiedRecipientsRequests::Tags() const {
  std::vector<std::string> tags = {BuyerName, MuniName, BuyerOrgName};
  tags.insert(tags.end(), extra_tags_.begin(), extra_tags_.end());
  return tags;
}

void VerifiedTagsBody::Add(const std::vector<std::string>& tags) {
  // After this the list exists even if no tags are given, so it is written as an empty list and
  // not as null.
  if (!Tags) Tags.emplace();
  for (const std::string& tag : tags) {
    // Searches the growing list, so repeats within the new tags are dropped too.
    if (std::ranges::find(*Tags, tag) == Tags->end()) Tags->push_back(tag);
  }
}

Status validateRecipientLabels(const std::vector<VerifiedRecipientsRequest>& recipients) {
  size_t labelled = 0;
  for (const VerifiedRecipientsRequest& recipient : recipients) {
    if (recipient.Role.Label.empty()) continue;
    ++labelled;
    if (verifiedLabelRole(recipient.Role.Label).empty()) {
      return Errorf("verified recipient label %q for %v is not a party code (VK, SE, MU1…)",
                    recipient.Role.Label, kRedacted);
    }
  }
  // One label among two recipients fails; none of two, or an empty list, passes.
  if (labelled != 0 && labelled != recipients.size()) {
    return Errorf("verified recipients must all carry a party label or none: %d of %d labelled",
                  labelled, recipients.size());
  }
  return {};
}

}  // namespace ovra::esigning
