/*
 * Shortens stand titles to one telling word each and puts the shortfalls into a single line. The
 * common prefix of the titles gives the byte where they part, and the word around that byte
 * becomes the identifier. The caller pairs these identifiers with its tallies before the message
 * is built.
 */
#include "devadav/completion/count_message.h"

#include <algorithm>

#include "base/format/format.h"
#include "base/text/strings.h"
#include "model/presentation/titles.h"

namespace ovra::completion {
namespace {

size_t CommonPrefixLength(const std::vector<std::string>& titles) {
  std::string_view common = titles.front();
  // `common` stays a view into the first title and can only shrink, down to empty when the titles
  // share no beginning.
  for (const std::string& title : titles) {
    common = std::string_view(common.begin(), std::ranges::mismatch(common, title).in1);
  }
  return common.size();
}

}  // namespace

std::map<std::string, std::string> generateUniqueStandIdentifiers(const model::Collection& col,
                                                                  const pb::PBFeatures& stands) {
  if (stands.features().empty()) return {};
  const model::FeatureTitles namer(col, /*language=*/"");
  std::vector<std::string> titles;
  for (const pb::PBSlimFeature& stand : stands.features())
    titles.push_back(namer.Title(stand.values()));

  // A lone title has all of itself in common, and so stays whole.
  const size_t common = CommonPrefixLength(titles);
  std::map<std::string, std::string> identifiers;
  // `title` moves in step with the stands, which are walked in the order in which the titles were
  // built.
  for (auto title = titles.begin(); const pb::PBSlimFeature& stand : stands.features()) {
    identifiers[stand.geometry().globalid()] = extractIdentifierAfterPosition(*title++, common);
  }
  return identifiers;
}

std::string_view extractIdentifierAfterPosition(std::string_view title, size_t position) {
  constexpr std::string_view kSeparators = " ;,:-()";
  constexpr size_t kNone = std::string_view::npos;
  if (position >= title.size()) return title;
  // Backs up to the start of the word. For "Bestand 12" and "Bestand 14" the position is 9, past
  // the shared 1; the last separator before it is at 7, so the result is 12 and not 2.
  const size_t separator = title.substr(0, position).find_last_of(kSeparators);
  const size_t start = title.find_first_not_of(kSeparators, separator == kNone ? 0 : separator);
  if (start == kNone) return title.substr(position);
  const std::string_view rest = title.substr(start);
  return rest.substr(0, rest.find_first_of(kSeparators));
}

std::string buildDetailedCountMessage(std::vector<StandCountInfo> stands, int64_t num_counts) {
  // Stands with a surplus go too, so the differences below are above zero.
  std::erase_if(stands, [](const StandCountInfo& stand) { return stand.have >= stand.want; });
  if (stands.empty()) return Sprintf("%v TR(registreringer) (OK!)", num_counts);

  // Sorts as text, so 10 comes before 2; stands with equal identifiers keep their order.
  std::ranges::stable_sort(stands, {}, &StandCountInfo::standStr);
  std::vector<std::string> parts;
  for (const auto& [identifier, have, want] : stands) {
    parts.push_back(identifier.empty() ? Sprintf("%d", want - have)
                                       : Sprintf("%s:%d", identifier, want - have));
  }
  return Sprintf("TR(Mangler tellinger): %s", text::Join(parts, ", "));
}

}  // namespace ovra::completion
