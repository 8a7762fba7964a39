// The contract's responsibility and remaining-field sections, read from its data map.
#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/settings/settings.h"
#include "planner/reportsections/order_form.h"
#include "planner/reportsections/remaining_fields.h"
#include "planner/reportsections/reportsections_test.h"
#include "planner/reportsections/responsibility.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr double kInstant = 1717200000;  // 1 June 2024, 00:00 UTC.

class SectionsTest : public ContractFormsTest {
 protected:
  std::string DaysFromToday(int days) {
    const Time now = DocumentTime(*state());
    const oqtime::Zone zone = oqtime::DeviceLocation();
    return oqtime::Format(oqtime::AddDate(now, 0, 0, days, zone), "02.01.2006", zone);
  }
  std::vector<ResponsibilitySection> Responsibilities(const ValueMap& data) {
    return generateResponsibilitySections(env(), state(), data);
  }
};

std::vector<std::string> Titles(const std::vector<ResponsibilitySection>& sections) {
  std::vector<std::string> titles;
  for (const ResponsibilitySection& section : sections) titles.push_back(section.Title);
  return titles;
}

TEST_F(SectionsTest, ResponsibilitiesWithoutAFormUseTheFallbackTitlesAndTheAdditionalFields) {
  const ValueMap data = {
      {"snowPlowingResponsible", "Kjøper"},
      {"trenchClearingResponsible", "Ikke relevant"},
      {"trenchClearingBilling", "Kjøper"},
      {"productionResponsible", "Skogeier"},
      {"woodMarkingDeadline", 14.0},  // Neither responsible nor billed.
      {"signPlanResponsible", ""},
      {"signPlanBilling", "Selger"},
      {"powerplantCoordinationBilling", "Selger"},  // No "Responsible" key: no task.
      {"signPlanDeadline_Date", kInstant},
      {"roadTrackDamageResponsible", "Kjøper"},
      {"roadTrackDamageDeadline", 14.0},
      {"terrainTrackDamageResponsible", "Kjøper"},
      {"terrainTrackDamageDeadline", 1.0},
      {"forwardNoticeResponsible", "Kjøper"},
      {"forwardNoticeDeadline", 0.5},
      {"forwardNoticeDeadline_Date", "2024-06-03T10:00:00Z"},
      {"zzzResponsible", "Kjøper"},
      {"additionalFields", ValueMap{{"neighborCoordinationResponsible", "Selger"},
                                    {"neighborCoordinationContact", "Kari"}}},
  };
  const std::vector<ResponsibilitySection> sections = Responsibilities(data);
  // Without form places, by title.
  EXPECT_THAT(Titles(sections),
              ElementsAre("Arbeidsvarsling/skiltplan", "Fremkjørtmelding",
                          "Kontakt med naboer vedrørende forhold som må avklares",
                          "Oppretting av sporskader terreng", "Oppretting av sporskader vei",
                          "Snøbrøyting/grusing", "zzz"));
  struct Want {
    std::string responsible, billing, deadline, contact;
  };
  const std::vector<Want> want = {
      {"", "Selger", ContractDate(kInstant), ""},
      {"Kjøper", "", "2024-06-03", ""},  // 0.5 gives nothing; the next key is tried.
      {"Selger", "", "", "Kari"},
      {"Kjøper", "", DaysFromToday(0), ""},
      {"Kjøper", "", DaysFromToday(14), ""},
      {"Kjøper", "", "", ""},
      {"Kjøper", "", "", ""},
  };
  ASSERT_EQ(sections.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(sections[i].Responsible, want[i].responsible) << sections[i].Title;
    EXPECT_EQ(sections[i].Billing, want[i].billing) << sections[i].Title;
    EXPECT_EQ(sections[i].Deadline, want[i].deadline) << sections[i].Title;
    EXPECT_EQ(sections[i].Contact, want[i].contact) << sections[i].Title;
    EXPECT_EQ(sections[i].Phone, "") << sections[i].Title;
  }
}

TEST_F(SectionsTest, CountsDeadlinesFromTheDayTheUserSees) {
  // The system names no zone; the host has reported Norway's, where it is 01:30 on 1 July.
  setenv("TZ", "UTC", 1);
  tzset();
  const oqtime::ScopedDeviceLocation host(oqtime::NorwayZone());
  app_.app().clock().Set(oqtime::Date(2024, 6, 30, 23, 30, 0, oqtime::Zone::Utc()));
  const std::vector<ResponsibilitySection> sections =
      Responsibilities({{"roadTrackDamageResponsible", "Kjøper"},
                        {"roadTrackDamageDeadline", 14.0},
                        {"signPlanResponsible", "Kjøper"},
                        {"signPlanDeadline_Date", 1719790200.0}});  // The same instant.
  ASSERT_THAT(Titles(sections),
              ElementsAre("Arbeidsvarsling/skiltplan", "Oppretting av sporskader vei"));
  EXPECT_EQ(sections[0].Deadline, "01.07.2024");
  EXPECT_EQ(sections[1].Deadline, "15.07.2024");
}

TEST_F(SectionsTest, AFormWithSectionsOrdersAndTitlesResponsibilities) {
  Form(kOrderForm,
       {{"signPlanResponsible", "String", "", 2},
        {"snowPlowingResponsible", "String", "", 5},
        {"woodMarkingResponsible", "String", "", 1}},
       {{.Id = 1, .Title = ""}, {.Id = 2, .Title = "Skilting"}, {.Id = 5, .Title = "Brøyting"}});
  const ValueMap data = {
      {"snowPlowingResponsible", "Kjøper"},
      {"signPlanResponsible", "Selger"},
      {"woodMarkingResponsible", "Kjøper"},
      {"aaaResponsible", "Kjøper"},
      {"trenchClearingResponsible", "Kjøper"},
      {"additionalFields",
       ValueMap{{"roadTrackDamageResponsible", "Kjøper"}, {"snowPlowingContact", "Ola"}}},
  };
  const std::vector<ResponsibilitySection> sections = Responsibilities(data);
  // Form places first; then, by title, those that the form does not place.
  EXPECT_THAT(Titles(sections),
              ElementsAre("Merking av virke", "Skilting", "Brøyting", "Grøfterensk", "aaa"));
  EXPECT_EQ(sections[2].Contact, "");  // The additional fields are not read.
}

class RemainingTest : public ContractFormsTest {
 protected:
  RemainingTest() {
    Form(kOrderForm,
         {{"a", "String", "A", 1},
          {"b", "String", "", 1},
          {"c", "String", "C", 2},
          {"d", "String", "D", 3},
          {"e", "String", "E", 4},
          {"f", "String", "F", 5},
          {"g", "Integer", "G"},
          {"h", "String", "H"},
          {"inspected_Date", "Double", "Inspisert"},
          {"operationStartDate_Date", "Double"},
          {"sellerPhone"},
          {"contractIndex_Decimal2", "String", "Indeks"},
          {"empty", "String", "Tom", 2}},
         {{.Id = 1, .Title = "Hogst"},
          {.Id = 2, .Title = "Vei"},
          {.Id = 3, .Title = "Manuell felling"},
          {.Id = 4, .Title = "Innmelding"},
          {.Id = 5, .Title = "Innmelding"}});
  }
  RemainingFieldSections Remaining() {
    return generateRemainingFieldSections(env(), state(),
                                          {{"a", "x"},
                                           {"b", 0.0},
                                           {"c", "y"},
                                           {"d", "Ja"},
                                           {"e", "1"},
                                           {"f", "z"},
                                           {"g", 1.0},
                                           {"h", "false"},
                                           {"inspected_Date", kInstant},
                                           {"operationStartDate_Date", kInstant},
                                           {"sellerPhone", "99999999"},
                                           {"contractIndex_Decimal2", "1.5"},
                                           {"empty", nullptr},
                                           {"_headId", "h-1"}});
  }
};

std::vector<std::pair<std::string, std::string>> Items(const RemainingFieldSection& section) {
  std::vector<std::pair<std::string, std::string>> items;
  for (const RemainingFieldItem& item : section.Fields) items.emplace_back(item.Label, item.Value);
  return items;
}
using Item = std::pair<std::string, std::string>;

TEST_F(RemainingTest, FieldsGoToTheirSectionsExtraWorkAndRegistration) {
  const RemainingFieldSections out = Remaining();
  ASSERT_EQ(out.remaining.size(), 2u);
  EXPECT_EQ(out.remaining[0].Title, "Andre opplysninger");
  // Groups by section id: the fields without a section, then section 2's single item.
  EXPECT_THAT(Items(out.remaining[0]), ElementsAre(Item{"G", "Ja"}, Item{"H", "Nei"},
                                                   Item{"Inspisert", ContractDate(kInstant)},
                                                   Item{"Indeks", "1.5"}, Item{"C", "y"}));
  EXPECT_EQ(out.remaining[1].Title, "Hogst");
  EXPECT_THAT(Items(out.remaining[1]), ElementsAre(Item{"A", "x"}, Item{"b", "Nei"}));
  ASSERT_EQ(out.extraWork.size(), 1u);
  EXPECT_EQ(out.extraWork[0].Title, "Manuell felling");
  EXPECT_THAT(Items(out.extraWork[0]), ElementsAre(Item{"D", "Ja"}));
  ASSERT_EQ(out.innmelding.size(), 1u);
  EXPECT_EQ(out.innmelding[0].Title, "Innmelding");
  EXPECT_THAT(Items(out.innmelding[0]), UnorderedElementsAre(Item{"E", "Ja"}, Item{"F", "z"}));
}

TEST_F(RemainingTest, TheLauvheiCompanyNeverListsTheContractIndex) {
  const ScopedSettings settings(
      [&](Settings& s) { s.Organisations.LauvheiOrgNum = state()->orgNum; });
  const RemainingFieldSections out = Remaining();
  ASSERT_FALSE(out.remaining.empty());
  for (const RemainingFieldItem& item : out.remaining[0].Fields) EXPECT_NE(item.Label, "Indeks");
}

TEST_F(SectionsTest, WithoutAnOrderFormThereAreNoRemainingFields) {
  const RemainingFieldSections out = generateRemainingFieldSections(env(), state(), {{"a", "x"}});
  EXPECT_THAT(out.remaining, IsEmpty());
  EXPECT_THAT(out.extraWork, IsEmpty());
  EXPECT_THAT(out.innmelding, IsEmpty());
}

}  // namespace
}  // namespace ovra::planner
