// The language of the job search.
//
//   gran & !"ola nordmann" | furu
//
// A term is looked for anywhere in the text, whatever its case. "|" binds weaker than "&", "!"
// negates one term, and quotes keep a term's blanks but do not protect "|" or "&". An empty term
// matches everything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovra::jobsearch {

// Every text is a valid query. Threads may share one.
class Query {
 public:
  explicit Query(std::string_view query);

  bool matchesVozuVaroraJobSearchQuery(std::string_view lower_case_text) const;

 private:
  struct Term {
    std::string text;
    bool negated = false;
  };

  static Term ParseTerm(std::string_view term);

  std::vector<std::vector<Term>> alternatives_;
};

}  // namespace ovra::jobsearch
