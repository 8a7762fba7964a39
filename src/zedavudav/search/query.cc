/*
 * Parses a query into alternatives that each hold a list of terms, and accepts a text when all
 * terms of at least one alternative hold. Terms are lower-cased on parsing, so the text must
 * already be in lower case.
 */
#include "zedavudav/search/query.h"

#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::jobsearch {

Query::Query(std::string_view query) {
  for (const std::string_view alternative : text::SplitViews(query, "|")) {
    std::vector<Term>& terms = alternatives_.emplace_back();
    for (const std::string_view term : text::SplitViews(alternative, "&")) {
      terms.push_back(ParseTerm(term));
    }
  }
}

Query::Term Query::ParseTerm(std::string_view term) {
  term = text::TrimSpace(term);
  const bool negated = term.starts_with('!');
  if (negated) term = text::TrimSpace(term.substr(1));
  // A bare "!" drops its negation here, so it matches every text instead of none.
  if (term.empty()) return {};
  // The size check keeps a lone quote mark as a term to look for.
  if (term.size() >= 2 && term.starts_with('"') && term.ends_with('"')) {
    term = term.substr(1, term.size() - 2);
  }
  return {text::ToLower(term), negated};
}

bool Query::matchesVozuVaroraJobSearchQuery(std::string_view lower_case_text) const {
  const auto holds = [&](const Term& term) {
    return lower_case_text.contains(term.text) != term.negated;
  };
  return std::ranges::any_of(alternatives_, [&](const std::vector<Term>& terms) {
    return std::ranges::all_of(terms, holds);
  });
}

}  // namespace ovra::jobsearch
