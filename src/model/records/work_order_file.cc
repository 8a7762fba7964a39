/*
 * Reads the version out of a document's file name. UmWorkOrderFileOld() takes both forms, as it
 * hands names without the old pattern to UmWorkOrderFileNew().
 */
#include "model/records/work_order_file.h"

#include <re2/re2.h>

#include <vector>

#include "base/text/oqstring.h"
#include "base/text/parse.h"
#include "base/text/strings.h"

namespace ovra::model {

std::optional<VersionedFile> UmWorkOrderFileOld(std::string_view filename) {
  static const auto& kOldName = *new RE2(R"( Versjon \d+ \d{1,2}-\d{1,2}-\d{4}.pdf)");
  if (!RE2::PartialMatch(filename, kOldName)) return UmWorkOrderFileNew(filename);

  // Drops the last word and takes the one before it: "Versjon 03 12-4-2024.pdf" gives "03".
  const std::string_view word = text::CutLast(text::CutLast(filename, " ").before, " ").after;
  const Result<int64_t> version = text::ParseInt(word);
  if (!version) return std::nullopt;
  return VersionedFile{std::string(filename), *version, std::string(word)};
}

std::optional<VersionedFile> UmWorkOrderFileNew(std::string_view filename) {
  if (!filename.starts_with("ARBEIDSINSTRUKS")) return std::nullopt;
  std::vector<int64_t> numbers;
  for (const std::string_view piece : text::SplitViews(filename, "__")) {
    // A piece without a number, or with one too large for int64_t, counts as 0 and is skipped.
    const int64_t number = text::ParseInt(text::NumbersInString(piece)).value_or(0);
    if (number > 0) numbers.push_back(number);
  }
  if (numbers.size() < 2) return std::nullopt;
  // From 2231, 7 and 20240412 this takes 7.
  const int64_t version = numbers[numbers.size() - 2];
  return VersionedFile{std::string(filename), version, std::to_string(version)};
}

}  // namespace ovra::model
