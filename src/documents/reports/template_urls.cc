/*
 * Pairs each report customer's organisation number with a folder and builds its template address
 * from the pair. Fixed folders come first, then the customers from the settings, whose folder is
 * the registry's configuration name.
 */
#include "documents/reports/template_urls.h"

#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "org/companies/registry.h"

namespace ovra::reports {
namespace {

// The customers whose folder is fixed, whatever the registry calls their configuration.
struct FixedFolder {
  // A function rather than a number, so the table can be constexpr while the number is read at
  // each call.
  const companies::Company& (*row)();
  std::string_view folder;
};

constexpr FixedFolder kFixedFolders[] = {
    {&companies::Ulvmark, "ulvmark"},
    {&companies::Tarnvald, "tarnvald"},
    {&companies::Kvistra, "kvistra"},
    {&companies::Grevholt, "grevholt"},
    {&companies::GrevholtSkoger, "zoruzoredudiza"},
};

}  // namespace

std::vector<ReportOrganisation> ReportOrganisations() {
  std::vector<ReportOrganisation> all;
  for (const auto& [row, folder] : kFixedFolders) {
    const std::string& org_num = row().orgnum();
    if (!org_num.empty()) all.push_back({org_num, std::string(folder)});
  }
  for (const std::string& org_num : GetSettings().Documents.RegistryNamedReportOrganisations) {
    if (!org_num.empty()) all.push_back({org_num, companies::ConfigFileForOrgNum(org_num)});
  }
  return all;
}

TemplateURLs BuildTemplateURLs(std::string_view config_base_url, bool test) {
  const std::string_view file = test ? "generic-test.html" : "generic.html";
  TemplateURLs urls;
  for (const ReportOrganisation& customer : ReportOrganisations()) {
    std::string url = text::Concat({config_base_url, "/rapporter/", customer.folder, "/", file});
    // For a number listed twice the later folder wins, so a customer from the settings overrides a
    // fixed one.
    urls.endReport[customer.orgNum] = url;
    // Moves `url` away, so the copy above must come first.
    urls.billingReport[customer.orgNum] = std::move(url);
  }
  return urls;
}

}  // namespace ovra::reports
