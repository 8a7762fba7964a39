/*
 * Turns a job's "_job_nrs" into label text by steps that callers chain: take the first number, add
 * or remove the company prefix, put the priority in front, and wrap the result in colour markup.
 * Blank input gives empty text in each step, so no label consists of a prefix or priority alone.
 * Whether prefixes are shown depends on how many companies have jobs in the local databases.
 */
#include "devadav/joblayer/labels.h"

#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "devadav/joblayer/measures.h"
#include "org/companies/registry.h"

namespace ovra::joblayer {
namespace {

// A company without a prefix is left out, as an empty prefix would match the start of any number.
bool HasFieldApp(const companies::Company& company) {
  return !company.prefix().empty() && companies::HasFeature(&company, companypb::VOZUVARORA);
}

// A missing database and a failed count both give 0, so such a company counts as having no jobs.
int64_t CountOrZero(const syncdbs::SyncDbs& dbs, std::string_view collection) {
  const syncdbs::SyncClientDatabasePtr client = dbs.GetSyncDbMaybe(collection).value_or(nullptr);
  return client ? client->db().GetGeometryCount().value_or(0) : 0;
}

}  // namespace

std::vector<std::string> FieldAppPrefixes() {
  std::vector<std::string> prefixes;
  for (const companies::Company& company : companies::CompanyRegistry().companies()) {
    if (HasFieldApp(company)) prefixes.push_back(company.prefix());
  }
  // Companies may share a prefix. Counted twice, one collection would look like the jobs of two
  // companies.
  return text::Unique(prefixes);
}

bool vozuvaroraHasJobsFromMultipleCompanies(const syncdbs::SyncDbs* dbs) {
  if (dbs == nullptr) return false;
  int companies_with_jobs = 0;
  for (const std::string& prefix : FieldAppPrefixes()) {
    const std::string collection = prefix + kJobsSuffix;
    const int64_t count = CountOrZero(*dbs, collection);
    if (count == 0) continue;
    log::Debugf("RAravadaded multipleCompanies: %v has %v features", collection, count);
    if (++companies_with_jobs == 2) return true;
  }
  return false;
}

// Cuts at the comma first and then at " (", so " 12 (Planting), 13 (Såing)" gives "12", and " ,
// 13" gives nothing rather than 13. The result points into `job_nrs`, which must outlive it.
std::string_view jobNrsShort(std::string_view job_nrs) {
  const std::string_view first = text::TrimSpace(text::Cut(job_nrs, ",").before);
  return text::TrimSpace(text::Cut(first, " (").before);
}

std::string_view forestCompanyPrefixInJobNumber(std::string_view job_nr) {
  job_nr = text::TrimSpace(job_nr);
  for (const companies::Company& company : companies::CompanyRegistry().companies()) {
    const std::string_view rest = text::CutPrefix(job_nr, company.prefix()).value_or("");
    // The digit keeps a longer word from passing as a prefix: with the prefix "UM", "UM12" matches
    // but "UMA1" does not.
    if (!rest.empty() && text::IsAsciiDigit(rest.front()) && HasFieldApp(company)) {
      return company.prefix();
    }
  }
  return {};
}

std::string normalizeJobNumberCompanyPrefix(std::string_view job_nr,
                                            std::string_view company_prefix,
                                            bool several_companies) {
  job_nr = text::TrimSpace(job_nr);
  if (job_nr.empty()) return "";
  const std::string_view own_prefix = forestCompanyPrefixInJobNumber(job_nr);
  // The number's own prefix is removed even when it differs from `company_prefix`; without one,
  // nothing is cut.
  if (!several_companies) return std::string(job_nr.substr(own_prefix.size()));
  // With the company prefix "XX", "12" becomes "XX12", while "UM12" keeps its own prefix if UM has
  // the field app.
  return text::Concat({own_prefix.empty() ? company_prefix : "", job_nr});
}

std::string OrderPrioNumField(const geomjobtypes::GeomJobType& type) {
  return "orderPrioNum" + type.TwoLetterShortForm;
}

std::string orderPrioNumForJobType(std::string_view job_type,
                                   const featurelayer::FeatureAttributes& job) {
  // Accepts a type's Norwegian name or its collection; an unknown type has no priority.
  const geomjobtypes::GeomJobType* type = jobTypeForRaw(job_type);
  if (type == nullptr) return "";
  const std::string stored = featurelayer::GetStringValue(job, OrderPrioNumField(*type));
  const std::string_view priority = text::TrimSpace(stored);
  return priority == "0" ? "" : std::string(priority);
}

std::string jobLabelNumber(std::string_view job_nr, std::string_view job_type,
                           const featurelayer::FeatureAttributes& job) {
  job_nr = text::TrimSpace(job_nr);
  if (job_nr.empty()) return "";
  const std::string priority = orderPrioNumForJobType(job_type, job);
  return priority.empty() ? std::string(job_nr) : text::Concat({priority, "/", job_nr});
}

std::string formattedJobLabelText(std::string_view label, std::optional<JobState> state) {
  label = text::TrimSpace(label);
  if (label.empty()) return "";
  // A started job numbered 1001 gives "<CLR red='219' green='197' blue='149'>1001</CLR>"; alpha is
  // not written.
  const image::Rgba colour = state ? StyleOf(*state).label : kWhite;
  return Sprintf("<CLR red='%d' green='%d' blue='%d'>%s</CLR>", colour.r, colour.g, colour.b,
                 label);
}

}  // namespace ovra::joblayer
