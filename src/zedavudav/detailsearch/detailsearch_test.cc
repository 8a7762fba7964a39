#include "zedavudav/detailsearch/detailsearch.h"

#include <gmock/gmock.h>

#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/jobs_app/jobs_app.h"

namespace ovra::detailsearch {
namespace {

using fixture::kContractorOrgNum;
using fixture::kJobs;
using fixture::kOwnerOrgNum;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<std::string> Ids(const svc::DetailsSearchResponse& response) {
  std::vector<std::string> ids;
  for (const auto& result : response.results()) ids.push_back(result.id());
  return ids;
}

class DetailsSearchTest : public ::testing::Test {
 protected:
  DetailsSearchTest() { app_.AddTwoJobs(); }

  Result<svc::DetailsSearchResponse> Search(std::string_view input, svc::EditModelSearchMode mode) {
    svc::DetailsSearchRequest request;
    request.set_userinput(std::string(input));
    request.set_searchmode(mode);
    return DetailsSearch(app_, app_.pages().tables(), request);
  }

  fixture::JobsApp app_;
};

TEST_F(DetailsSearchTest, FindsContractorsByNameOrNumberLocallyThenOnline) {
  ASSERT_OK_AND_ASSIGN(svc::DetailsSearchResponse found, Search("ASKDAL", svc::Contractor));
  ASSERT_EQ(found.results_size(), 1);
  EXPECT_EQ(found.results(0).displayvalue(), "Askdal Skogsdrift (100000000)");
  EXPECT_EQ(found.results(0).id(), kContractorOrgNum);

  // Once the list is cached, a new organisation is known only to the server.
  app_.servers().auth().AddOrganisation("100000020", "Nybygg Skog");
  const struct {
    std::string query;
    std::vector<std::string> ids;
  } cases[] = {
      {"100000000", {kContractorOrgNum}},
      {"100000020", {"100000020"}},              // Asked online by number.
      {"nybygg", {"100000020"}},                 // Asked online by name.
      {"0", {kContractorOrgNum, kOwnerOrgNum}},  // A name search, over the numbers too.
      {"-5", {}},
      {"", {kContractorOrgNum, kOwnerOrgNum}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    ASSERT_OK_AND_ASSIGN(found, Search(c.query, svc::Contractor));
    EXPECT_THAT(Ids(found), ::testing::UnorderedElementsAreArray(c.ids));
  }
}

TEST_F(DetailsSearchTest, WithJobsOnlyKeepsContractorsOfOpenJobsAndNeverAsksOnline) {
  ASSERT_OK_AND_ASSIGN(svc::DetailsSearchResponse found, Search("skog", svc::ContractorWithJobs));
  EXPECT_THAT(Ids(found), ElementsAre(kContractorOrgNum));
  ASSERT_OK_AND_ASSIGN(found, Search(kOwnerOrgNum, svc::ContractorWithJobs));
  EXPECT_THAT(Ids(found), IsEmpty());
  app_.servers().auth().AddOrganisation("100000020", "Nybygg Skog");
  ASSERT_OK_AND_ASSIGN(found, Search("nybygg", svc::ContractorWithJobs));
  EXPECT_THAT(Ids(found), IsEmpty());

  // Both of the contractor's jobs are over.
  app_.Pull(kJobs, "job-1", {{"_UMPPlantingGeom_status", "Oppdrag ferdig"}});
  app_.Pull(kJobs, "job-2", {{"_UMPPlantingGeom_status", "Arkivert"}});
  EXPECT_THAT(getContractorsWithJobs(app_, app_.pages().tables()), IsEmpty());
  ASSERT_OK_AND_ASSIGN(found, Search("askdal", svc::ContractorWithJobs));
  EXPECT_THAT(Ids(found), IsEmpty());
}

TEST_F(DetailsSearchTest, FindsPlantStoragesByNicknameInAnyCase) {
  app_.Open("UMPlantelager", {{"nickname"}});
  app_.Put("UMPlantelager", "p-1", {{"nickname", "Lageret på Ås"}});
  app_.Put("UMPlantelager", "p-2", {{"nickname", ""}});
  app_.Put("UMPlantelager", "p-3", {{"nickname", "Nordre lager"}});
  const struct {
    std::string query;
    std::vector<std::string> ids;
  } cases[] = {{"PÅ ÅS", {"p-1"}}, {"lager", {"p-1", "p-3"}}, {"", {"p-1", "p-3"}}, {"x", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    ASSERT_OK_AND_ASSIGN(const svc::DetailsSearchResponse found,
                         Search(c.query, svc::PlantStorage));
    EXPECT_THAT(Ids(found), ElementsAreArray(c.ids));
  }
}

void ExpectNotLogged(const fixture::LogCapture& log, std::string_view typed) {
  const std::vector<std::string> lines = log.Lines();
  EXPECT_THAT(lines, ::testing::Not(::testing::IsEmpty()));
  EXPECT_THAT(lines, ::testing::Each(::testing::Not(::testing::HasSubstr(std::string(typed)))));
}

// A search for a contractor is often the name of its owner, and one by number may be a person's
// own company: what the user typed stays out of the log, through every path of the search.
TEST_F(DetailsSearchTest, WhatTheUserTypedStaysOutOfTheLog) {
  const struct {
    std::string query;
    svc::EditModelSearchMode mode;
  } cases[] = {
      {"Kari Nordmann", svc::Contractor},      // Neither here nor on the server.
      {"Askdal", svc::ContractorWithJobs},     // Found here.
      {"987654321", svc::Contractor},          // A number, asked online.
      {"100000000", svc::ContractorWithJobs},  // A number found here.
      {"Kari Nordmanns lager", svc::PlantStorage},
  };
  app_.Open("UMPlantelager", {{"nickname"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const fixture::LogCapture log;
    ASSERT_OK(Search(c.query, c.mode));
    ExpectNotLogged(log, c.query);
  }
}

TEST_F(DetailsSearchTest, TheTeamModeIsNotSearched) {
  EXPECT_THAT(Search("", svc::ContractorTeam), FailsWith("search mode not supported"));
}

}  // namespace
}  // namespace ovra::detailsearch
