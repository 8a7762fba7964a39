/*
 * Checks how a job's attributes, end reports and child features become the texts of a list cell.
 * The plain tests pass jobs built in memory straight to the helpers and need no app. The CellsTest
 * cases use an app holding a job with a child, fill prototype text for it, and compare the
 * resulting cell or rows. The current language is set outside the calls, so a check on a
 * translated text depends on the language in force before it.
 */
#include "devadav/jobslist/cells.h"

#include <gmock/gmock.h>

#include "base/language/language.h"
#include "testing/app/app.h"
#include "testing/app/layers.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::jobslist {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;

appstate::ColAttrs Job(model::AttributeTexts more = {}) {
  more.emplace("_globalId", kJobId);
  return {.collection = kJobs, .subCollection = kStands, .attributes = std::move(more)};
}

// The number of decimals follows the value before rounding: 19.96 is under 20 and keeps one
// decimal, giving 20.0daa, while 20 itself gives 20daa. Zero, negative, infinite, empty and
// non-numeric areas give an empty text.
TEST(Cells, AreaAndPriority) {
  const struct {
    const char* area;
    const char* shown;
  } kAreas[] = {{"12.34", "12.3daa"},
                {"19.96", "20.0daa"},
                {"20", "20daa"},
                {"125.4", "125daa"},
                {"0", ""},
                {"-3", ""},
                {"mye", ""},
                {"inf", ""},
                {"", ""}};
  for (const auto& c : kAreas) EXPECT_EQ(sumArea(Job({{"sumArea", c.area}})), c.shown) << c.area;
  // The attribute ending in PL wins over the plain one for this planting job, so 4 is shown and 9
  // ignored.
  EXPECT_EQ(orderPrioNum(Job({{"orderPrioNumPL", "4"}, {"orderPrioNum", "9"}})), "4");
  EXPECT_EQ(orderPrioNum(Job({{"orderPrioNumPL", "0"}})), "");
}

TEST(Cells, WorkStatusAndPickerFallback) {
  // A report is found by global id and sub-collection joined by an underscore; under a key of
  // another form the job would count as having none.
  const assignment::Assignments paused = {{"job-1_UMPPlantingGeom", {.WorkStatus = "Paused"}}};
  language::SetCurrent(language::kNorwegian);
  WorkStatus status = workStatus(Job(), {}, paused);
  EXPECT_EQ(status.color, "Danger");
  EXPECT_EQ(status.text, "Oppdrag pauset");
  EXPECT_EQ(status.status, "Paused");
  language::SetCurrent(language::kEnglish);
  EXPECT_EQ(workStatus(Job(), {}, paused).text, "Job paused");

  // The picker's id sets use another key than the reports: collection, sub-collection and global
  // id, joined by bars.
  const std::string key = "UMRAravadaded|UMPPlantingGeom|job-1";
  const jobsListStatusContext available{.mode = "addNewJobPicker", .activated = appstate::IdSet{}};
  const jobsListStatusContext added{.mode = "addNewJobPicker", .activated = appstate::IdSet{key}};
  const jobsListStatusContext completed{.mode = "addNewJobPicker",
                                        .activated = appstate::IdSet{key},
                                        .completed = appstate::IdSet{key}};
  EXPECT_EQ(workStatus(Job(), available, {}).text, "Available");
  language::SetCurrent(language::kNorwegian);
  status = workStatus(Job(), available, {});
  EXPECT_EQ(status.color, "Alternative");
  EXPECT_EQ(status.text, "Tilgjengelig");
  EXPECT_EQ(workStatus(Job(), added, {}).text, "Lagt til");
  // The key is in both sets here, which fixes the order of the tests: completed goes before added.
  status = workStatus(Job(), completed, {});
  EXPECT_EQ(status.color, "Success");
  EXPECT_EQ(status.text, "Oppdrag ferdig");
  EXPECT_EQ(status.status, "");
  // An end report goes before the picker's sets: the job is in the completed set, yet the paused
  // report decides the text.
  EXPECT_EQ(workStatus(Job(), completed, paused).text, "Oppdrag pauset");
  EXPECT_EQ(workStatus(Job(), {.mode = "jobs"}, {}).text, "Ikke påbegynt");
  EXPECT_FALSE(jobsListStatusFallback(nullptr, available));
}

TEST(Cells, Distance) {
  EXPECT_FALSE(distanceMetersToJob(geometry::Point{0, 0}, nullptr));
  appstate::ColAttrs job = Job();
  // A job without a geometry gives no distance at all, which a caller can tell from a distance of
  // zero.
  EXPECT_FALSE(distanceMetersToJob(geometry::Point{0, 0}, &job));
  // The given point is the lower corner, so the centre is (350, 450), and from (350, 50) the
  // distance is 450 - 50 = 400.
  const geometry::Geometry square = fixture::Rectangle({300, 400}, 100, 100);
  EXPECT_DOUBLE_EQ(*distanceMetersToGeometryBoundsCenter(geometry::Point{350, 50}, &square), 400);
  EXPECT_FALSE(distanceMetersToGeometryBoundsCenter(std::nullopt, &square));
}

class CellsTest : public ::testing::Test {
 protected:
  CellsTest() { app.AddJob(); }

  // Passes true for several companies, so that the tag for that case is filled. A parse error
  // returns before rendering, so one call lets a test check both kinds of failure.
  Result<appdoc::JobsListCell> Render(std::string prototype, const appstate::ColAttrs& job,
                                      const assignment::Assignments& reports = {}) {
    ASSIGN_OR_RETURN(const CellPrototype parsed, ParseCellPrototype(std::move(prototype)));
    return renderJobsListCell(app, parsed, job, true, {}, reports);
  }

  fixture::App app;
};

TEST_F(CellsTest, ThePrototypeFilledForTheJob) {
  constexpr char kCell[] = R"({"cellId": "{{_globalId}}",
      "title": "{{jobTypeTitle}} {{customJobIcon}} {{forestCompany}} {{forestCompanyIfMultiple}} {{jobType}}",
      "status": {"text": "{{workStatus_CurrentValue}}", "statusColor": "{{customWorkStatusColor}}"},
      "detailsList": [{"key": "Areal", "value": "{{sumArea}} {{orderPrioNum}} {{forestOwnerName}}"}],
      "childDetails": []})";
  // The quotes in the owner's name must be escaped on the way into the JSON text, or the filled
  // cell could not be parsed; they are expected back unchanged.
  ASSERT_OK_AND_ASSIGN(appdoc::JobsListCell cell,
                       Render(kCell, Job({{"sumArea", "12"},
                                          {"orderPrioNumPL", "3"},
                                          {"forestOwnerName", "Per \"P\" Skogeier"}})));
  EXPECT_EQ(cell.CellID, kJobId);
  EXPECT_EQ(cell.Title, "Planting Planting UM UM Planting");
  ASSERT_TRUE(cell.Status && cell.DetailsList);
  EXPECT_EQ(cell.Status->Text, "Ikke påbegynt");
  EXPECT_EQ(cell.Status->Icon, "");
  EXPECT_EQ((*cell.DetailsList)[0].Value, "12.0daa 3 Per \"P\" Skogeier");

  const assignment::Assignments completed = {
      {"job-1_UMPPlantingGeom", {.WorkStatus = "Completed"}}};
  // The lock has two sources, tested apart: a completed report here, and further down a readonly
  // flag in the intent with no report.
  EXPECT_EQ(Render(kCell, Job(), completed)->Status->Icon, kLockIcon);
  constexpr char kReadOnly[] = R"({"cellId": "", "title": "",
      "intent": {"destination": {"targetType": "jobMenu", "viewModelName": "menu",
                 "clearStack": false, "_parentGlobalId": "", "flags": ["readonly"],
                 "newFeatureDefaults": null}},
      "status": {"text": "", "statusColor": ""}, "detailsList": [], "childDetails": []})";
  EXPECT_EQ(Render(kReadOnly, Job())->Status->Icon, kLockIcon);
  constexpr char kNoStatus[] =
      R"({"cellId": "", "title": "", "detailsList": [], "childDetails": []})";
  EXPECT_FALSE(Render(kNoStatus, Job(), completed)->Status);

  EXPECT_THAT(Render("{{#a}}", Job()), FailsWith("unable to render values for {{#a}}"));
  EXPECT_THAT(Render(R"({"cellId": 3})", Job()), FailsWith(""));

  // A prototype that the job's values fill into JSON that cannot be read.
  const auto broken = Render(R"({"cellId": "{{forestOwnerName}}", "area": {{none}}})",
                             Job({{"forestOwnerName", "Åse Skogeier"}}));
  // The unknown tag renders as nothing, which leaves the area without a value and the JSON
  // invalid. The error must not quote the filled text, since that holds the owner's name.
  EXPECT_THAT(broken, FailsWith("unable to routify the cell of"));
  EXPECT_THAT(broken.error().text(), testing::Not(testing::HasSubstr("Skogeier")));
}

TEST_F(CellsTest, RowsFromTheChildren) {
  app.Put(kStands, "stand-2", {{"_parentGlobalId", kJobId}, {"bestand_str", "13"}},
          fixture::Rectangle({301'000, 6'700'000}, 10, 10));
  app.Put(kStands, "stand-3", {{"_parentGlobalId", kJobId}, {"bestand_str", ""}},
          fixture::Rectangle({302'000, 6'700'000}, 10, 10));
  // The TR() around a key is resolved, leaving Bestand. A suffix limits a detail to child
  // collections ending in it: UMPPlantingGeom does not end in Telling, so the last detail gives no
  // row although its value is a constant.
  const std::vector<appdoc::ChildDetail> details = {
      {.Key = "TR(Bestand)", .Value = "{{bestand_str}}", .Multiline = true},
      {.Key = "Type", .Value = "{{_type}}", .CollectionSuffix = "Geom"},
      {.Key = "Aldri", .Value = "x", .CollectionSuffix = "Telling"}};
  std::vector<std::string> rows;
  for (const auto& row : additionalChildCells(app, kJobId, kJobs, kStands, details)) {
    rows.push_back(Sprintf("%v=%v%v", row.Key, row.Value, row.Multiline ? "+" : ""));
  }
  EXPECT_THAT(rows, testing::UnorderedElementsAre("Bestand=12+", "Bestand=13+", "Type=Planting"));
  // The order among the children is left open, but the first detail's rows must come before the
  // second's.
  EXPECT_EQ(rows.front().substr(0, 7), "Bestand");
  EXPECT_EQ(rows.back(), "Type=Planting");
  EXPECT_TRUE(additionalChildCells(app, kJobId, kJobs, kStands, {}).empty());
  EXPECT_TRUE(additionalChildCells(app, kJobId, kJobs, "UMNone", details).empty());
}

TEST_F(CellsTest, AChildThatDoesNotRenderGivesNoRowAndNoValuesInTheLog) {
  app.Put(kStands, "stand-2", {{"_parentGlobalId", kJobId}, {"bestand_str", "Åse Skogeier"}},
          fixture::Rectangle({301'000, 6'700'000}, 10, 10));
  const fixture::LogCapture log;
  // The section is not closed, so the template fails for a child whose attribute holds a name,
  // which the logged line must leave out.
  const std::vector<appdoc::ChildDetail> broken = {{.Key = "Eier", .Value = "{{#bestand_str}}"}};
  EXPECT_TRUE(additionalChildCells(app, kJobId, kJobs, kStands, broken).empty());
  EXPECT_THAT(log.Text(), testing::HasSubstr("Unable to render"));
  EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr("Skogeier")));
}

}  // namespace
}  // namespace ovra::jobslist
