#include "base/pdf/pdf.h"

#include <vector>

#include "base/pdf/qpdf_calls.h"

namespace ovra::pdf {

Result<int> PageCount(std::string_view document) {
  const qpdf_calls::Outcome outcome = qpdf_calls::CountPages(document);
  if (!outcome.ok) return Errorf("failed to read pdf: %v", outcome.error);
  return outcome.pages;
}

Result<std::string> Merge(std::string_view first, std::span<const std::string_view> rest) {
  qpdf_calls::Outcome outcome =
      qpdf_calls::Merge(first, std::vector<std::string_view>(rest.begin(), rest.end()));
  if (!outcome.ok) return Errorf("failed to merge pdf: %v", outcome.error);
  return std::move(outcome.bytes);
}

}  // namespace ovra::pdf
