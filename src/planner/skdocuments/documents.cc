/*
 * Finds the template of a collection, adds the organisation's appendix to a finished PDF and names
 * the contract file. Template and appendix addresses come from the configurations in the planner
 * state that is passed in, and both are fetched through the planner's HTTP client. A missing
 * template is an error because nothing can be built without it, while a missing appendix leaves
 * the document as it was.
 */
#include "planner/skdocuments/documents.h"

#include <chrono>
#include <vector>

#include "base/localconfig/localconfig.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/pdf/pdf.h"
#include "base/text/oqstring.h"
#include "model/collection/read_values.h"
#include "planner/planner/http_client.h"

namespace ovra::planner {
namespace {

using namespace std::chrono_literals;

constexpr Duration kAppendixTimeout = 60s;

// An app feature that the organisation leaves out has the empty name, which no entry answers for:
// one that names no collection would give its documents the template of another.
const pb::ConfigReport* ReportFor(const pb::Config& config, std::string_view collection) {
  if (collection.empty()) return nullptr;
  // The first match wins, so the order of the entries in the configuration matters when two name
  // the same collection.
  for (const pb::ConfigReport& report : config.reports()) {
    if (report.collection() == collection) return &report;
  }
  return nullptr;
}

}  // namespace

Result<std::string> reportTemplate(PlannerEnv&, const PlannerStatePtr& state,
                                   std::string_view collection) {
  // No configuration and no entry end in the same error. The pointer leads into the configuration
  // held by the state, so it is valid only as long as that state is.
  const pb::ConfigReport* report =
      state->orgConfig != nullptr ? ReportFor(*state->orgConfig, collection) : nullptr;
  if (report == nullptr) return Errorf("Mangler rapportgrunnlag for %s", collection);
  const std::string& url = report->template_();
  log::Infof("Loading report template for collection %v, configured URL: %v", collection, url);
  // Asked first, so that a local copy is used without any request to the configured address.
  if (std::optional<std::string> local = localconfig::ReadReportFromLocal(url)) {
    log::Infof("Loaded report template from LOCAL CONFIG SERVER (not remote): %v (%d bytes)", url,
               local->size());
    return *std::move(local);
  }
  log::Infof("Fetching report template from REMOTE: %v", url);
  ASSIGN_OR_RETURN(http::Response response, PlannerHttpClient()->Do({.url = url}));
  if (response.status != 200) {
    return Errorf("klarte ikke laste rapportgrunnlag fra %v, fikk %v", url, response.status);
  }
  log::Infof("Loaded report template from REMOTE: %v (%d bytes)", url, response.body.size());
  return std::move(response.body);
}

Result<std::string> appendReportAppendix(PlannerEnv&, const PlannerStatePtr& state,
                                         std::string_view key, std::string pdf) {
  const std::string base = state->appConfig != nullptr ? state->appConfig->ReportAppendixURL : "";
  // Checked before any request, so an organisation without appendices costs no network call.
  if (base.empty() || pdf.empty() || key.empty()) return pdf;
  const std::string url = Sprintf("%s/%s.pdf", base, key);
  log::Debugf("Checking appendix %v", url);
  const CancelContext limit = Context().WithTimeout(kAppendixTimeout);
  ASSIGN_OR_RETURN(const http::Response response,
                   PlannerHttpClient()->Do({.url = url, .context = limit}));
  // Must come before the general status check: 404 means that this key has no appendix, which is
  // normal, while other statuses fail the document.
  if (response.status == 404) {
    log::Debugf("No appendix found at %v", url);
    return pdf;
  }
  if (response.status != 200) {
    return Errorf("failed to fetch appendix PDF: status %d", response.status);
  }
  // A view into the response body, which therefore has to live until the merge is done.
  const std::vector<std::string_view> rest = {response.body};
  return pdf::Merge(pdf, rest);
}

std::string silviCultureContractFilename(PlannerEnv&, const PlannerStatePtr& state,
                                         const model::Collection& col,
                                         const pb::PBValues& job_values) {
  std::string name = "AVTALE_SK";
  const Result<std::optional<std::string>> owner =
      model::StringValueForAttrName(col, job_values, "forestOwnerName");
  // A name of blanks alone still gives its (empty) piece, as the harvest contract's seller does.
  if (owner && *owner && !(*owner)->empty()) name += "__" + text::NameInFilename(**owner);
  // The day is taken in the device's time zone, so around midnight it can differ from the day in
  // UTC.
  name += "__" + oqtime::Format(DocumentTime(*state), "20060102", oqtime::DeviceLocation());
  return name + ".pdf";
}

}  // namespace ovra::planner
