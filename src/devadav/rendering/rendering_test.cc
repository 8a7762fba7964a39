/*
 * Tests for filling JSON templates, the table of screens, the lookup of a job's record, the end
 * report and the choices kept during a login. A test that needs the app makes its own fixture::App
 * and adds just the records it uses, so the order of the tests doesn't matter. The template tests
 * need no app: they pass contexts straight to the renderer and compare the text that comes out.
 */
#include "base/value/json.h"
#include "devadav/rendering/end_report.h"
#include "devadav/rendering/json_template.h"
#include "devadav/rendering/populated.h"
#include "devadav/rendering/screen_table.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::rendering {
namespace {

using fixture::kJobId;
using fixture::kJobs;

TEST(JsonTemplate, AnyTextStaysValidJsonAndDecodesUnchanged) {
  // Each text would break or change the JSON if it were pasted in raw. "&amp;" must also come back
  // as those five characters, not as "&".
  for (const std::string nasty : {"say \"hi\"", "two\nlines\r", "</script><b>&amp;", "back\\slash",
                                  "tab\there", "æøå \u2028"}) {
    const Value attributes = ValueMap{{"name", nasty}};
    ASSERT_OK_AND_ASSIGN(const std::string json,
                         renderJSONTemplate(R"({"title": "{{name}}"})", {&attributes, 1}));
    // The decoded text must still hold its "<", so the renderer has to write it as a JSON escape.
    EXPECT_EQ(json.find('<'), std::string::npos) << json;
    ASSERT_OK_AND_ASSIGN(const Value decoded, ParseJson(json));
    EXPECT_EQ(decoded.Get("title").AsText(), nasty);
  }
}

TEST(JsonTemplate, TheFirstContextWinsAndDottedNamesReachIn) {
  const Value contexts[] = {
      ValueMap{{"status", "from the job"}},
      ValueMap{{"status", "fixed"}, {"sluttrapport", ValueMap{{"workStatus", "Pa\"used"}}}},
  };
  ASSERT_OK_AND_ASSIGN(const std::string json,
                       renderJSONTemplate(R"(["{{status}}", "{{sluttrapport.workStatus}}", )"
                                          R"("{{missing}}", {{count}}])",
                                          contexts));
  // The missing name gives "" only because the template has the quotes. The bare {{count}} leaves
  // nothing after the comma, and rendering still succeeds: the shape of the JSON is up to the
  // template.
  EXPECT_EQ(json, R"(["from the job", "Pa\"used", "", ])");
  EXPECT_FALSE(renderJSONTemplate("{{#open}}", contexts));

  // Numbers and lists are left as they are; only texts are escaped.
  const Value mixed = jsonTemplateContext(ValueMap{{"n", 3}, {"t", "a\"b"}});
  EXPECT_EQ(mixed.Get("n"), Value(3));
  // The escaping is done in the context's value itself: a, backslash, quote, b.
  EXPECT_EQ(mixed.Get("t").AsText(), "a\\\"b");
}

TEST(ScreenTable, AnEmptyEntryIsNotAvailable) {
  fixture::App app;
  ScreenTable table;
  EXPECT_EQ(table.FirstEmpty(), "jobsListViewModel");
  // A Status entry and a PBByteResult entry take different branches of NotAvailableAs, and both
  // must name the entry.
  EXPECT_THAT(table.SaveTransactions(app), FailsWith("not available: SaveTransactions"));
  EXPECT_EQ(table.inventoryTotalsViewModel(app).Failure, "not available: inventoryTotalsViewModel");
  table.SaveTransactions = [](const appstate::Snapshot&) { return Status(); };
  EXPECT_OK(table.SaveTransactions(app));
}

TEST(ValueForSource, ATwoPartIdNamesItsFirstPart) {
  fixture::App app;
  app.AddJob();
  // The id splits into "job-1" and "UMPPlantingGeom", and "job-1" is the record that is read.
  ASSERT_OK_AND_ASSIGN(auto source, valueForSource(app, "job-1_UMPPlantingGeom", kJobs));
  ASSERT_NE(source.Coll, nullptr);
  EXPECT_FALSE(source.Values.values().empty());
  ASSERT_OK_AND_ASSIGN(auto empty, valueForSource(app, "", kJobs));
  // An empty id is no failure: the database is there, the values are not.
  EXPECT_NE(empty.Db, nullptr);
  EXPECT_TRUE(empty.Values.values().empty());
  EXPECT_FALSE(valueForSource(app, "job-1_a_b", kJobs));  // Used whole: there is no such job.
  EXPECT_FALSE(valueForSource(app, kJobId, "UMNoSuchCollection"));
}

// The end report names the work team's workers: a screen shows them, the log does not.
TEST(Sluttrapport, ShowsTheWorkersNamesButDoesNotLogThem) {
  fixture::App app;
  app.AddJob();
  app.Put("UMSluttrapport", "job-1_UMPPlantingGeom",
          {{"workStatus", "Started"}, {"_workTeamOrgWorkers", "Kari Nordmann"}});
  const appdoc::Destination destination = {
      .Collection = kJobs, .SubCollection = fixture::kStands, .GlobalID = kJobId};
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const auto snapshot, loadSluttrapportSnapshot(app, &destination));
  ASSERT_TRUE(snapshot);
  // The second pass gives no snapshot, and the report must show the same name without one. The
  // cast gives both list elements one type, which the braces need.
  for (const SluttrapportSnapshot* held :
       {&*snapshot, static_cast<const SluttrapportSnapshot*>(nullptr)}) {
    const auto texts = sluttrapport(app, destination, held);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->at("_workTeamOrgWorkers"), "Kari Nordmann");
  }
  // One debug line for each pass shows that the capture works; with an empty log the next check
  // would prove nothing.
  EXPECT_EQ(log.Count({"DEBUG sluttrapport"}), 2) << log.Text();
  EXPECT_FALSE(log.Holds("Nordmann")) << log.Text();
}

}  // namespace
}  // namespace ovra::rendering

namespace ovra::rendering {
namespace {

TEST(InventoryChoices, EndWithTheLogin) {
  fixture::App app;
  // Both choices are set away from their resting values, so the checks below can see the reset.
  app.env().SelectedTransactionType.Store(vm::RETURN);
  app.env().SelectedWithdrawAllProductID.Store("product-1");
  app.env().clearLoggedInRuntimeState();
  EXPECT_EQ(app.env().SelectedTransactionType.Load(), vm::UNKNOWN);
  EXPECT_EQ(app.env().SelectedWithdrawAllProductID.Load(), "");
}

}  // namespace
}  // namespace ovra::rendering
