/*
 * Checks the texts, colours and timestamps that the computed job columns give. The fixture holds
 * an app and a jobs collection. Each test builds a table on that collection, makes a CustomValues
 * from the app and the table, and then asks it for one cell at a time. End reports have to be put
 * in the app before that object is made, because its constructor is what reads them.
 */
#include "zedavudav/tables/custom_values.h"

#include <gtest/gtest.h>

#include "testing/app/app.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::tables {
namespace {

// 22:13:20 UTC on that day, so the date is the same an hour further east.
constexpr double kNov14th2023 = 1'700'000'000;
constexpr double kSep13th2020 = 1'600'000'000;

class CustomValuesTest : public ::testing::Test {
 protected:
  // The rows, in the given columns.
  allFeatures Jobs(std::vector<TableConfigField> columns, const std::vector<ValueMap>& rows) const {
    // The table shares the fixture's collection, so that the values made from it and the fields
    // looked up in it agree.
    allFeatures table{.col = jobs, .config = {"Skogkultur", "", std::move(columns)}};
    for (const ValueMap& row : rows) {
      table.features.push_back({.feature = {.Values = fixture::ValuesOf(*jobs, row)}});
    }
    return table;
  }

  pb::PBValues Job(const ValueMap& attributes) const {
    return fixture::ValuesOf(*jobs, attributes);
  }

  fixture::App app{{.app_name = "Zedavudav"}};
  // The signed flag is an integer and the dates are numbers of seconds, which is why the cases
  // below give 1 and 0 for the flag.
  const model::CollectionPtr jobs = fixture::CollectionWith({{"_manualSigned_Date", "Double"},
                                                             {"_verifiedSigned_Boolean", "Integer"},
                                                             {"_manualSent_Date", "Double"},
                                                             {"_verifiedSent_Date", "Double"},
                                                             {"nickName"}},
                                                            "UMRAravadaded");
};

// Signed wins over sent, whichever of the two signing attributes says so: the third case has both
// dates and is green. A flag of 0 and a date of 0 count as not set, so the last case falls through
// to red.
TEST_F(CustomValuesTest, TheContractCellShowsHowFarTheSigningHasCome) {
  const struct {
    ValueMap job;
    std::string text;
    svc::TableCell::StateColor color;
  } cases[] = {
      {{}, "Ikke sendt", svc::TableCell::RED},
      {{{"_verifiedSigned_Boolean", 1}}, "Signert", svc::TableCell::GREEN},
      {{{"_manualSigned_Date", kNov14th2023}, {"_verifiedSent_Date", kSep13th2020}},
       "Signert",
       svc::TableCell::GREEN},
      {{{"_verifiedSent_Date", kNov14th2023}}, "Sent, ikke signert", svc::TableCell::GRAY},
      {{{"_manualSent_Date", kNov14th2023}, {"_verifiedSigned_Boolean", 0}},
       "Sent, ikke signert",
       svc::TableCell::GRAY},
      {{{"_manualSent_Date", 0.0}, {"_verifiedSent_Date", "not a date"}},
       "Ikke sendt",
       svc::TableCell::RED},
  };
  // No rows are needed here, as each job is handed to CustomValueForField() directly.
  const CustomValues values({}, app, Jobs({{.Name = "_verifiedSent_Date", .Custom = true}}, {}));
  const fixture::LogCapture log;  // An unreadable value counts as none.
  for (const auto& [job, text, color] : cases) {
    const CustomValue value = values.CustomValueForField("_verifiedSent_Date", Job(job));
    EXPECT_EQ(value.text, text) << text;
    EXPECT_EQ(value.color, color) << text;
  }
  // The job does have a nickname, yet the answer is empty: an ordinary attribute is not passed
  // through.
  const CustomValue other = values.CustomValueForField("nickName", Job({{"nickName", "Bu"}}));
  EXPECT_EQ(other.text, "");
  EXPECT_EQ(other.color, svc::TableCell::NONE);
}

// A job may have a record in several end-report collections. A date comes from the first that has
// one; any other attribute from the first record of the job, even when it is empty there.
TEST_F(CustomValuesTest, EndReportCellsReadTheJobsRecordsInTheOrderOfTheSyncConfiguration) {
  // The date of 0 and the empty status are both deliberate. The date must be passed over in favour
  // of the next collection, while the empty status must stand.
  app.Put("UMSluttrapport", "job-1", {{"_modified_Date", 0.0}, {"workStatus", ""}});
  app.Put("UMSluttrapportPlanting", "job-1",
          {{"_modified_Date", kNov14th2023},
           {"_created_Date", kSep13th2020},
           {"workStatus", "Completed"}});
  // This job has no record in the first collection, so its status has to come from the second.
  app.Put("UMSluttrapportPlanting", "job-2", {{"workStatus", "Started"}});
  // The third job has no end report at all.
  const allFeatures table =
      Jobs({{.Name = "__sluttrapport_modified_Date", .Custom = true},
            {.Name = "__sluttrapportworkStatus", .Custom = true}},
           {{{"_globalId", "job-1"}}, {{"_globalId", "job-2"}}, {{"_globalId", "job-3"}}});
  const CustomValues values({}, app, table);
  const pb::PBValues& first = table.features[0].feature.Values;
  const pb::PBValues& second = table.features[1].feature.Values;
  const pb::PBValues& without = table.features[2].feature.Values;

  EXPECT_EQ(values.CustomValueForField("__sluttrapport_modified_Date", first).text, "14.11.2023");
  // This attribute is not among the table's columns, but it lies in a record that they caused to
  // be read.
  EXPECT_EQ(values.CustomValueForField("__sluttrapport_created_Date", first).text, "13.09.2020");
  // Not "Completed", which stands in the job's second record.
  EXPECT_EQ(values.CustomValueForField("__sluttrapportworkStatus", first).text, "");
  EXPECT_EQ(values.CustomValueForField("__sluttrapportworkStatus", second).text, "Started");
  EXPECT_EQ(values.CustomValueForField("__sluttrapport_modified_Date", without).text, "");
  EXPECT_EQ(values.CustomValueForField("__sluttrapportworkStatus", without).text, "");

  // The timestamp of a date column takes the attribute with or without the underscore.
  EXPECT_EQ(values.getSluttrapportDateAsTimestamp(first, "__sluttrapport_modified_Date"),
            kNov14th2023);
  EXPECT_EQ(values.getSluttrapportDateAsTimestamp(first, "__sluttrapportmodified_Date"),
            kNov14th2023);
  // The job has a record here, but one without the date, which gives the same 0 as having no
  // record.
  EXPECT_EQ(values.getSluttrapportDateAsTimestamp(second, "__sluttrapport_modified_Date"), 0);
  EXPECT_EQ(values.getSluttrapportDateAsTimestamp(without, "__sluttrapport_created_Date"), 0);
}

}  // namespace
}  // namespace ovra::tables
