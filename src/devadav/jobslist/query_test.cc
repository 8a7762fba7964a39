/*
 * Checks the query functions from the stored JSON state to the filtered rows. Most tests build
 * small values by hand or through WithQuery and Cell and call the functions directly; two run
 * tables of cases. Only the organisation status test needs the application fixture, because that
 * filter reads a configuration.
 */
#include "devadav/jobslist/query.h"

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::jobslist {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A failed parse is reported but does not stop the test, which then goes on with whatever was read
// into the query.
appdoc::ViewModel WithQuery(std::string_view json) {
  appdoc::ViewModel view_model;
  appdoc::JobsListQuery query;
  EXPECT_OK(ReadJson(json, query));
  view_model.Query = std::move(query);
  return view_model;
}

TEST(QueryState, ReadsOnlyWhatTheControlsAllow) {
  EXPECT_EQ(newJobsListQueryState(nullptr).sort, "priority");
  // Each entry tries one rule: the text is trimmed, the blank sort falls back to the default,
  // "showActive" lacks its control, "Completed" is not among the offered statuses, the blank job
  // type is dropped, and "Nes" as a bare text is no list.
  auto view_model = WithQuery(R"({
      "state": {"text": "  Nes  ", "sort": " ", "showActive": true, "showCompleted": true,
                "workStatuses": ["Started", "Completed"], "jobTypes": ["Planting", " "],
                "municipalities": "Nes"},
      "controls": [{"id": "workStatuses", "type": "m",
                    "options": [{"id": "Started", "title": ""}, {"id": "Paused", "title": ""}]}]})");
  jobsListQueryState state = newJobsListQueryState(&view_model);
  EXPECT_EQ(state.text, "Nes");
  EXPECT_EQ(state.sort, "priority");
  EXPECT_FALSE(state.showActive);  // No control for it.
  EXPECT_TRUE(state.showCompleted);
  EXPECT_TRUE(state.hasWorkStatusFilter);
  EXPECT_THAT(state.workStatuses, ElementsAre("Started"));
  EXPECT_THAT(state.jobTypes, ElementsAre("Planting"));
  EXPECT_THAT(state.municipalities, IsEmpty());

  // The reverse case: now the control for "showActive" exists and the one for work statuses does
  // not. The number stored as text must read as empty.
  view_model = WithQuery(R"({"state": {"showActive": true, "sort": "distance", "text": 3},
                             "controls": [{"id": "showActive", "type": "t"}]})");
  state = newJobsListQueryState(&view_model);
  EXPECT_TRUE(state.showActive);
  EXPECT_EQ(state.sort, "distance");
  EXPECT_EQ(state.text, "");
  EXPECT_FALSE(state.hasWorkStatusFilter);
}

TEST(QueryState, StringsOfMixedLists) {
  // Within a mixed list the number is skipped and blank texts go; a TextList keeps its spaces and
  // its empty entry.
  EXPECT_THAT(queryStateStrings(ValueList{" a ", 1, "", "b"}), ElementsAre("a", "b"));
  EXPECT_THAT(queryStateStrings(TextList{" a ", ""}), ElementsAre(" a ", ""));
  EXPECT_THAT(queryStateStrings("a"), IsEmpty());
}

TEST(WorkStatusFilter, WhatEachQueryShows) {
  // These states must outlive the table below, which holds references to them.
  jobsListQueryState plain;
  jobsListQueryState completed{.showCompleted = true};
  jobsListQueryState chosen{.hasWorkStatusFilter = true, .workStatuses = {"Started", "NotStarted"}};
  // The control is there but nothing is ticked, which must hide everything, unlike a query without
  // the control.
  jobsListQueryState none_chosen{.hasWorkStatusFilter = true};
  const struct {
    const jobsListQueryState& state;
    const char* status;
    bool known;
    bool shown;
  } kCases[] = {
      {plain, "Started", true, true},       {plain, "Completed", true, false},
      {plain, "Rejected", true, false},     {plain, "", false, true},
      {completed, "Completed", true, true}, {completed, "Rejected", true, false},
      {chosen, " Started ", true, true},    {chosen, "Paused", true, false},
      {chosen, "Paused", false, true},      {chosen, "", true, true},
      {none_chosen, "", false, false},      {none_chosen, "Started", true, false},
  };
  // The filter is built anew for each case, so the path from state to decision is tested as a
  // whole. "Paused" appears twice for the same choice: known it is hidden, unknown it counts as
  // "NotStarted" and is shown.
  for (const auto& c : kCases) {
    EXPECT_EQ(newJobsListWorkStatusFilter(c.state).allows(c.status, c.known), c.shown)
        << c.status << " " << c.known << " " << c.state.showCompleted;
  }
}

// The texts mix cases, Norwegian letters and surrounding spaces, so that trimming and lower-casing
// have something to work on.
appdoc::JobsListCell Cell() {
  appdoc::JobsListCell cell{.Title = "Planting Søndre", .OrderPrioNum = "7"};
  cell.Status = appdoc::TextStatus{.Text = "Påbegynt"};
  cell.DetailsList = std::vector<appdoc::KeyValue>{{.Key = "Kommune", .Value = " Nes "},
                                                   {.Key = "Oppdragstype", .Value = "Planting"},
                                                   {.Key = "Eier", .Value = "ØYVIND"}};
  return cell;
}

TEST(QueryMatch, SearchMunicipalitiesAndTypes) {
  const appdoc::JobsListCell cell = Cell();
  EXPECT_EQ(cellMunicipalityFilterValue(cell), "Nes");
  EXPECT_EQ(cellJobTypeFilterValue(cell), "Planting");
  // English labels, one with a word before it and in capitals, the other an exact match.
  appdoc::JobsListCell english;
  english.DetailsList = std::vector<appdoc::KeyValue>{{.Key = "The MUNICIPALITY", .Value = "X"},
                                                      {.Key = "job type", .Value = "Y"}};
  EXPECT_EQ(cellMunicipalityFilterValue(english), "X");
  EXPECT_EQ(cellJobTypeFilterValue(english), "Y");

  // The hits come from different parts of the cell: "søndre" from the title, "7" from the
  // priority, "påbeg" from the status, "kommune" from a detail key and "øyvind" from a detail
  // value. "sondre" must fail, since ø is not folded to o.
  const struct {
    const char* search;
    bool matches;
  } kSearches[] = {{"søndre", true},   {"SØNDRE", true}, {"sondre", false},
                   {" øyvind ", true}, {"7", true},      {"påbeg", true},
                   {"kommune", true},  {"", true},       {"gran", false}};
  for (const auto& c : kSearches) {
    EXPECT_EQ(cellMatchesSearch(&cell, c.search), c.matches) << c.search;
    // With nothing but a text in the state, both functions must agree for a cell that is not null.
    EXPECT_EQ(matchesJobsListQueryState({.text = c.search}, &cell), c.matches) << c.search;
  }
  // For null they differ: the search alone lets it through, the full match does not.
  EXPECT_TRUE(cellMatchesSearch(nullptr, "x"));
  EXPECT_FALSE(matchesJobsListQueryState({}, nullptr));
  // Both conditions are met together here; the two checks after it each fail on a single one.
  EXPECT_TRUE(
      matchesJobsListQueryState({.jobTypes = {"Planting"}, .municipalities = {"Nes"}}, &cell));
  EXPECT_FALSE(matchesJobsListQueryState({.municipalities = {"Ås"}}, &cell));
  EXPECT_FALSE(matchesJobsListQueryState({.jobTypes = {"Såing"}}, &cell));
}

TEST(QueryOptions, FilledFromTheCandidatesSortedWithoutCase) {
  // Plain byte order would put "Bø" before "aurland"; comparing lower-case keys puts "aurland"
  // second.
  EXPECT_THAT(sortedQueryOptionTitles({"Ås", "Bø", "aurland", "Asker"}),
              ElementsAre("Asker", "aurland", "Bø", "Ås"));
  // The first control has an old option that must be replaced, the second has none yet, and "sort"
  // must keep its own.
  auto view_model = WithQuery(R"({"controls": [
      {"id": "jobTypes", "type": "m", "options": [{"id": "old", "title": "old"}]},
      {"id": "municipalities", "type": "m"}, {"id": "sort", "type": "s",
       "options": [{"id": "distance", "title": "Avstand"}]}]})");
  const appstate::IdSet municipalities = {"Nes", "asker"};
  const appstate::IdSet types = {"Planting"};
  populateJobsListQueryOptions(&view_model, &municipalities, &types);
  // Must simply return; the controls filled by the call before are checked below.
  populateJobsListQueryOptions(nullptr, &municipalities, &types);
  const auto& controls = view_model.Query->Controls;
  // Asserted rather than expected, because the indexing below would be out of range otherwise.
  ASSERT_EQ(controls.size(), 3);
  ASSERT_EQ(controls[0].Options.size(), 1);
  EXPECT_EQ(controls[0].Options[0].ID, "Planting");
  EXPECT_EQ(controls[0].Options[0].Title, "Planting");
  ASSERT_EQ(controls[1].Options.size(), 2);
  EXPECT_EQ(controls[1].Options[0].ID, "asker");
  EXPECT_EQ(controls[2].Options[0].ID, "distance");
}

TEST(FilterJobsByStatus, TheOrganisationsStatusesInAnyCase) {
  fixture::App app;
  app.servers().PutOrgConfig("UM", R"({"customConfigObjects": {
      "ConfigCustomSkogkulturGeomStatusToIncludeInVozuVaroraJobsList": ["Aktiv"]}})");
  // The status attribute carries the name of the sub-collection, which is how the filter looks it
  // up.
  const auto row = [](std::string status) {
    return std::make_shared<const appstate::ColAttrs>(appstate::ColAttrs{
        .collection = "UMRAravadaded",
        .subCollection = "UMPPlantingGeom",
        .attributes = {{"_UMPPlantingGeom_status", std::move(status)}, {"_globalId", "g"}}});
  };
  // The configuration lists "Aktiv" and the rows spell it "AKTIV" and "aktiv": both stay, in their
  // order, while the empty status and "Ferdig" go. The configuration stored under "UM" serves the
  // collection "UMRAravadaded".
  ASSERT_OK_AND_ASSIGN(
      const appstate::Rows kept,
      filterJobsByStatus(app, {row("AKTIV"), row(""), row("Ferdig"), row("aktiv")}));
  ASSERT_EQ(kept.size(), 2);
  EXPECT_EQ(kept[0]->Attribute("_UMPPlantingGeom_status"), "AKTIV");
  EXPECT_EQ(kept[1]->Attribute("_UMPPlantingGeom_status"), "aktiv");

  // A company without a configuration fails the whole filter.
  auto other = std::make_shared<const appstate::ColAttrs>(appstate::ColAttrs{.collection = "XX"});
  EXPECT_FALSE(filterJobsByStatus(app, {row("Aktiv"), other}).has_value());
}

}  // namespace
}  // namespace ovra::jobslist
