/*
 * Checks how job names are matched and job numbers parsed, together with what is logged on the
 * way. Each test starts its log capture before the calls and compares the full list of lines, so
 * an extra, missing or reordered message fails it.
 */
#include "model/records/job_types.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::model {
namespace {

using testing::ElementsAre;

TEST(JobTypeFromString, PrefersAnExactNameAndThenTheTablesOrder) {
  // The first row needs both trimming and the exact pass, and "GJØDSLING" needs lower-casing
  // beyond ASCII.
  const std::pair<const char*, const char*> cases[] = {
      {" plantesalg ", "Plantesalg"},
      {"PlantesalgPlanting", "Planting"},
      {"Plantesalg 2024", "Plantesalg"},
      {"GJØDSLING", "Gjodsling"},
      {"Grøfterensk 2024", "Grofterensk"},
      {"markb", "Markberedning"},
      {"Hogst", ""},
      {" ", ""},
  };
  const fixture::LogCapture log;
  for (const auto& [variation, code] : cases) EXPECT_EQ(JobTypeFromString(variation).Code, code);
  EXPECT_THAT(log.Lines(), ElementsAre("WARN Unknown job type for variation Hogst",
                                       "WARN Empty variation for job type"));

  EXPECT_EQ(SkogkulturJobType{"Saaing"}.String(), "Såing");
  // String() looks up codes, so a shown name finds nothing.
  EXPECT_EQ(SkogkulturJobType{"Såing"}.String(), "");
}

TEST(JobNumbers, AreReadFromAJobsList) {
  const fixture::LogCapture log;
  // The doubled comma makes an empty item, which is skipped silently. 1003 replaces 1001 for
  // Planting, and the lower-case "(såing)" matches no name, so 1002 stays. Keys sort by code but
  // print as shown names.
  EXPECT_EQ(Sprint(GetJobTypesFromJobNrs(
                "1001 (Planting), 1002 Såing,, 1003 (PlantesalgPlanting), 1004, 1005 (såing)")),
            "map[Plantesalg:1003 Planting:1003 Såing:1002]");
  EXPECT_EQ(GetJobNr({{"_job_nrs", "1 (Planting), 2 (Plantesalg)"}}, "Plantesalg", "UMJobs"), "2");
  EXPECT_EQ(GetJobNrFromStr("1 (Planting)", "Såing"), "");
  // The other attributes name the forest owner, so they stay out of the warning.
  EXPECT_EQ(GetJobNr({{"_globalId", "g1"}, {"forestOwnerName", "Ola Nordmann"}}, "Såing", "UMJobs"),
            "");
  EXPECT_EQ(GetJobNr({{"forestOwnerName", "Ola Nordmann"}}, "Såing", "UMJobs"), "");
  EXPECT_THAT(
      log.Lines(),
      ElementsAre("ERROR Unable to parse jobNr '1004'",
                  "WARN Unable to find job number for Såing in '1 (Planting)'",
                  "WARN Unable to find job number for Såing in job g1 of UMJobs",
                  "WARN Unable to find job number for Såing in job without _globalId of UMJobs"));
}

}  // namespace
}  // namespace ovra::model
