/*
 * Checks which customers get a template address and which folder it names, first under the
 * settings the test program starts with and then under changed ones. The first test looks at the
 * finished maps, the second mainly at the list they are built from.
 */
#include "documents/reports/template_urls.h"

#include <gmock/gmock.h>

#include "base/settings/settings.h"

namespace ovra::reports {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// The maps are ordered by number, so the expected pairs are too, whatever order the customers were
// listed in.
TEST(TemplateURLs, EachCustomerHasItsFolderInBothMaps) {
  const TemplateURLs urls = BuildTemplateURLs("https://config.invalid", false);
  EXPECT_THAT(
      urls.endReport,
      ElementsAre(Pair("100000002", "https://config.invalid/rapporter/collsrud/generic.html"),
                  Pair("100000003", "https://config.invalid/rapporter/kvistra/generic.html"),
                  Pair("100000004", "https://config.invalid/rapporter/grevholt/generic.html"),
                  Pair("100000005", "https://config.invalid/rapporter/zoruzoredudiza/generic.html"),
                  Pair("100000008", "https://config.invalid/rapporter/dalbraten/generic.html"),
                  Pair("100000010", "https://config.invalid/rapporter/ulvmark/generic.html"),
                  Pair("100000011", "https://config.invalid/rapporter/tarnvald/generic.html")));
  EXPECT_EQ(urls.billingReport, urls.endReport);

  const TemplateURLs test = BuildTemplateURLs("http://localhost:1", true);
  EXPECT_EQ(test.endReport.at("100000010"),
            "http://localhost:1/rapporter/ulvmark/generic-test.html");
  EXPECT_EQ(test.billingReport, test.endReport);
}

// Here the order is that of the list: the fixed folders, then the numbers from the settings. Of
// five fixed customers one loses its number, and of three configured numbers the empty one is
// skipped, so 4 + 2 = 6 remain.
TEST(TemplateURLs, FollowTheSettingsAndTheRegistryAtTheTimeOfTheCall) {
  const ScopedSettings settings([](Settings& s) {
    s.Organisations.Companies["ulvmark"].OrgNum = "";              // Not set: no entry.
    s.Organisations.Companies["estateC"].ConfigName = "nyttnavn";  // The registry renames it.
    s.Documents.RegistryNamedReportOrganisations = {"100000002", "999999999", ""};
  });
  // The number 999999999 belongs to no company in the registry, yet it keeps its entry, with the
  // folder "default".
  EXPECT_THAT(ReportOrganisations(), ElementsAre(ReportOrganisation{"100000011", "tarnvald"},
                                                 ReportOrganisation{"100000003", "kvistra"},
                                                 ReportOrganisation{"100000004", "grevholt"},
                                                 ReportOrganisation{"100000005", "zoruzoredudiza"},
                                                 ReportOrganisation{"100000002", "nyttnavn"},
                                                 ReportOrganisation{"999999999", "default"}));
  const TemplateURLs urls = BuildTemplateURLs("https://c.invalid", false);
  EXPECT_EQ(urls.endReport.size(), 6);
  EXPECT_EQ(urls.endReport.at("999999999"), "https://c.invalid/rapporter/default/generic.html");
}

}  // namespace
}  // namespace ovra::reports
