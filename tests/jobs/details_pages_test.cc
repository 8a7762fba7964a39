// The details pages as a host drives them: a job opened, edited, searched for and saved, a team
// chosen, a measure saved beside its job, a plant storage's rows added and counted, and requests
// that make no sense, all through the C entry points.
#include <gmock/gmock.h>

#include <random>
#include <thread>

#include "base/task/event.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/jobs_app/jobs_app.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// These collections form a chain. A plant row names its storage in _locationGlobalId, and a plant
// count names its plant row in _plantsGlobalId. Rows of kCounts hang off a job and one of its
// measures instead.
constexpr char kStorages[] = "UMPlantelager";
constexpr char kPlantRows[] = "UMPlantelagerPlanter";
constexpr char kPlantCounts[] = "UMPlantelagerTelling";
constexpr char kCounts[] = "UMPlantingTelling";
constexpr char kInvoiceLines[] = "UMFakturalinje";

// The bodies the tests give to Run capture nothing, so they cannot reach servers_ themselves. What
// they need to know of the servers, or to have done there, goes through host.Ask and the answers
// registered here.
class DetailsPagesTest : public JobsHostTest {
 protected:
  DetailsPagesTest() {
    servers_.PublishLayer(kPlantRows, {{"_deltasum", "Integer"}, {"_locationGlobalId"}});
    servers_.PublishLayer(kPlantCounts, {{"delta", "Integer"}, {"_plantsGlobalId"}});
    servers_.PublishLayer(
        kInvoiceLines,
        {{"description"}, {"unit"}, {"count", "Double"}, {"price", "Double"}, {"sum", "Double"}});
    servers_.sync().Put(kStorages, "store-1", {{"name", "Lia"}});
    // The plant row starts in balance with its single count, 40 and 40. The storage test depends
    // on that when it raises the total.
    servers_.sync().Put(kPlantRows, "row-1", {{"_locationGlobalId", "store-1"}, {"_deltasum", 40}});
    servers_.sync().Put(kPlantCounts, "count-1", {{"_plantsGlobalId", "row-1"}, {"delta", 40}});
    // Gives stand-1 a count under job-1. The measure's page shows it as one of the two sections
    // the tests wait for.
    servers_.sync().Put(kCounts, "tell-1",
                        {{"_parentGlobalId", "job-1"}, {"_geomGlobalId", "stand-1"}});
    // The organisation is added when a test asks, not while the fixture is built, so that a test
    // can first let the contractors be cached without it.
    Answer("a contractor only the server knows", [this] {
      servers_.auth().AddOrganisation("100000020", "Nybygg Skog");
      return std::string("ok");
    });
    // What the sync server has of a feature, for the run to ask.
    for (const auto& [collection, id, name] :
         {std::tuple(kJobs, "job-1", "_UMPPlantingGeom_status"),
          std::tuple(kJobs, "job-1", "_UMPPlantingGeom_invoice_comment"),
          std::tuple(kJobs, "job-1", "_workTeamOrgNumPL"),
          std::tuple(kJobs, "job-1", "_modifiedBy"), std::tuple(kStands, "stand-1", "tree_kind"),
          std::tuple("UMSluttrapport", "job-1_UMPPlantingGeom", "workStatus"),
          std::tuple("UMSluttrapport", "job-1_UMPPlantingGeom", "_workTeamOrgTeams")}) {
      // The question is the three parts with a space between them, such as "UMRAravadaded job-1
      // _modifiedBy", and a test has to spell it exactly so. The names are copied into the lambda
      // because the loop's bindings are gone when the answer is asked for.
      Answer(Sprintf("%v %v %v", collection, id, name), [this, collection, id, name] {
        return servers_.sync().Attribute(collection, id, name).String();
      });
    }
    // Before any edit this answers "1 rows, 40 plants".
    Answer("plant counts of row-1", [this] {
      int64_t sum = 0;
      int rows = 0;
      for (const auto& [id, row] : servers_.sync().Rows(kPlantCounts)) {
        // A count that belongs to another plant row is passed over, so rows added to the storage
        // by a test cannot disturb the sum for row-1.
        if (servers_.sync().Attribute(kPlantCounts, id, "_plantsGlobalId").String() != "row-1") {
          continue;
        }
        ++rows;
        // IfInt gives null for a delta that is not an integer. Such a row still counts as a row
        // and adds 0 to the sum.
        sum += servers_.sync().Attribute(kPlantCounts, id, "delta").IfInt() != nullptr
                   ? *servers_.sync().Attribute(kPlantCounts, id, "delta").IfInt()
                   : 0;
      }
      return Sprintf("%d rows, %d plants", rows, sum);
    });
  }
};

// The defaults name job-1 with its planting measures. The child stays empty for a page about the
// job itself; a measure's page needs both the job's id and the measure's.
svc::DetailsPageRequest Page(svc::DetailsPageType type, const std::string& id = "job-1",
                             const std::string& collection = kJobs,
                             const std::string& sub_collection = kStands,
                             const std::string& child = "") {
  svc::DetailsPageRequest request;
  request.set_tabletype(type);
  request.mutable_jobid()->set_globalid(id);
  request.mutable_jobid()->set_collection(collection);
  request.mutable_jobid()->set_subcollection(sub_collection);
  request.set_globalidchild(child);
  return request;
}

// The fields of the job id carry a storage here: its id, its collection, and the plant rows in the
// place of the measures.
svc::DetailsPageRequest StoragePage() {
  return Page(svc::SilviCulturePlantStorages, "store-1", kStorages, kPlantRows);
}

// Titles are not unique across sections; the first match in page order wins. The pointer leads
// into the page given, so it is valid only as long as that page is neither destroyed nor assigned
// anew. It is null when no row has the title.
const svc::EditModelField* Row(const svc::EditModelPage& page, std::string_view title) {
  for (const auto& section : page.sections()) {
    for (const auto& row : section.fields()) {
      if (row.title() == title) return &row;
    }
  }
  return nullptr;
}

// Sends one edit to an open page. The row's source says which attribute is meant, and set fills in
// the value of the fitting kind. With a null row the change goes out without a source, as for a
// button or a chosen contractor; a title that Row does not find has the same effect.
Result<svc::EmptyResponse> Change(Host& host, const svc::DetailsPageRequest& page,
                                  const svc::EditModelField* row,
                                  const std::function<void(svc::DetailsValueChangeRequest&)>& set) {
  svc::DetailsValueChangeRequest change;
  if (row != nullptr) *change.mutable_source() = row->source();
  *change.mutable_pagerequest() = page;
  set(change);
  return host.Call<svc::EmptyResponse>("DetailsValueChanged", change);
}

// A press is a change that has a button in place of a source and a value. The id is "new" to add a
// row, or else has to be the id of a row on the page.
Result<svc::EmptyResponse> Press(Host& host, const svc::DetailsPageRequest& page,
                                 const std::string& id) {
  return Change(host, page, nullptr, [&](auto& c) { c.mutable_button()->set_id(id); });
}

// Asks again until the answer fits or Eventually gives up, so a value that reaches the server
// after the save has returned is still seen. It shows that a value arrives, not that it stays;
// where that matters the tests ask once more with host.Ask.
bool ServerHas(Host& host, const std::string& question, const std::string& answer) {
  return Eventually([&] { return host.Ask(question) == answer; });
}

// Three edits gather on the open page and are read back through DetailsPageOngoing before
// DetailsValueDone stores them. The server, the table and the search are then checked one after
// the other.
TEST_F(DetailsPagesTest, AJobIsEditedOnItsPageAndSavedForSyncListAndSearch) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK(Jobs(host));
    ASSERT_OK_AND_ASSIGN(const auto page,
                         host.Call<svc::EditModelPage>("DetailsPage", Page(svc::SilviCultureJobs)));
    EXPECT_EQ(page.title(), "Bjørn Sæther: Bestilt (Completed)");

    svc::DetailsSearchRequest search;
    // Besides finding a known contractor by part of its name, this search gets the contractors
    // cached, which the next step builds on.
    search.set_userinput("askdal");
    search.set_searchmode(svc::Contractor);
    ASSERT_OK_AND_ASSIGN(const auto found,
                         host.Call<svc::DetailsSearchResponse>("DetailsSearch", search));
    ASSERT_GT(found.results_size(), 0);
    EXPECT_EQ(found.results(0).id(), kContractorOrgNum);
    // Once the contractors are cached, the one chosen is known only to the server, by its number.
    ASSERT_EQ(host.Ask("a contractor only the server knows"), "ok");
    search.set_userinput("100000020");
    ASSERT_OK_AND_ASSIGN(const auto online,
                         host.Call<svc::DetailsSearchResponse>("DetailsSearch", search));
    // The organisation was added after the contractors were cached, so a hit here has to come from
    // a lookup of the number on the server.
    ASSERT_EQ(online.results_size(), 1);
    const std::string contractor = online.results(0).id();
    EXPECT_EQ(contractor, "100000020");
    // No source is sent: the search mode alone says that the contractor is what changes.
    ASSERT_OK(Change(host, Page(svc::SilviCultureJobs), nullptr, [&](auto& c) {
      c.mutable_search()->set_searchmode(svc::Contractor);
      c.mutable_search()->set_currentid(contractor);
    }));
    // The row is from the page as it was first opened. Its source still names the right attribute
    // after the change above, so the page need not be read again between edits.
    ASSERT_OK(Change(host, Page(svc::SilviCultureJobs), Row(page, "Status ordre"),
                     [](auto& c) { c.mutable_dropdown()->set_chosenvalue("Kladd"); }));
    ASSERT_OK(Change(host, Page(svc::SilviCultureJobs), Row(page, "Kommentar faktura"),
                     [](auto& c) { c.mutable_longtext()->set_value("Grøftes først"); }));

    ASSERT_OK_AND_ASSIGN(
        const auto ongoing,
        host.Call<svc::EditModelPage>("DetailsPageOngoing", Page(svc::SilviCultureJobs)));
    EXPECT_EQ(Row(ongoing, "Status ordre")->dropdown().chosenvalue(), "Kladd");
    EXPECT_EQ(Row(ongoing, "Kommentar faktura")->longtext().value(), "Grøftes først");
    EXPECT_EQ(Row(ongoing, "Entreprenør")->search().currentid(), contractor);
    // Only the number was sent with the change, so the name shown here has been looked up from it.
    EXPECT_THAT(Row(ongoing, "Entreprenør")->search().currentdisplayvalue(), HasSubstr("Nybygg"));

    ASSERT_OK(
        host.Call<svc::DetailsPageSaveResponse>("DetailsValueDone", Page(svc::SilviCultureJobs)));
    EXPECT_TRUE(ServerHas(host, "UMRAravadaded job-1 _UMPPlantingGeom_status", "Kladd"));
    EXPECT_TRUE(
        ServerHas(host, "UMRAravadaded job-1 _UMPPlantingGeom_invoice_comment", "Grøftes først"));
    EXPECT_TRUE(ServerHas(host, "UMRAravadaded job-1 _workTeamOrgNumPL", contractor));

    ASSERT_OK_AND_ASSIGN(const auto table, Jobs(host));
    // A table row stands for a job together with one kind of measure, so the job's id alone could
    // match a row of another kind.
    const auto row = std::ranges::find_if(table.rows(), [](const svc::TableRow& row) {
      return row.jobid().globalid() == "job-1" && row.jobid().subcollection() == kStands;
    });
    ASSERT_NE(row, table.rows().end());
    // Cells are found by position, 3 for the status and 13 for the contractor. A column put in
    // ahead of them moves both numbers.
    EXPECT_EQ(row->cells(3).pretty(), "Kladd");
    // The planner gives the measures their job's contractor beside the save; the table has it.
    EXPECT_EQ(row->cells(13).pretty(), "Nybygg Skog (100000020)");
    // A search finds the new comment once the index has taken in the saved job.
    EXPECT_TRUE(Eventually([&] {
      // The search comes before the wait, so a round that was too early leaves the index ready for
      // the next one. A failed search has no rows to count and is simply tried again. The count
      // must be exactly 1, so a job indexed twice would fail.
      const auto searched = Jobs(host, "grøftes");
      AwaitIndex(host);
      return searched && std::ranges::count(RowIds(*searched), "job-1/UMPPlantingGeom") == 1;
    }));
  }));
}

// No call to DetailsValueDone is made here. The choice alone has to reach the server, in the
// UMSluttrapport row whose id joins the job's id and the measures' collection.
TEST_F(DetailsPagesTest, ATeamChoiceIsStoredWithoutASaveAndABadOneIsShown) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const auto page,
                         host.Call<svc::EditModelPage>("DetailsPage", Page(svc::SilviCultureJobs)));
    const svc::EditModelField* team = Row(page, "Lag");
    ASSERT_NE(team, nullptr);
    ASSERT_OK_AND_ASSIGN(auto answer, Change(host, Page(svc::SilviCultureJobs), team, [](auto& c) {
                           // The value joins an organisation number and a team with an underscore.
                           // Of "100000000_12" the server is to hold "12" as the team.
                           c.mutable_dropdown()->set_chosenvalue("100000000_12");
                         }));
    EXPECT_FALSE(answer.has_alert());
    EXPECT_TRUE(ServerHas(host, "UMSluttrapport job-1_UMPPlantingGeom _workTeamOrgTeams", "12"));
    EXPECT_TRUE(ServerHas(host, "UMSluttrapport job-1_UMPPlantingGeom workStatus", ""));

    ASSERT_OK_AND_ASSIGN(answer, Change(host, Page(svc::SilviCultureJobs), team, [](auto& c) {
                           // Three parts do not make an organisation and a team.
                           c.mutable_dropdown()->set_chosenvalue("1_2_3");
                         }));
    // The call itself succeeds, as ASSERT_OK_AND_ASSIGN has just shown. The refusal lies in the
    // response, so a host has to look at success and the alert, not only at the call's result.
    EXPECT_FALSE(answer.success());
    EXPECT_EQ(answer.alert().type(), svc::PBAlertMessage::Error);
    EXPECT_THAT(answer.alert().message(), HasSubstr("unable to set team (1, 3)"));
  }));
}

// Both pages are open at once. The measure's save must leave the job's record alone, and the job's
// later save must not bring back the measure as it was when the job's page was opened.
TEST_F(DetailsPagesTest, AMeasureSavedOnItsPageStaysWhenItsJobIsSavedAfterIt) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    const svc::DetailsPageRequest job = Page(svc::SilviCultureJobs);
    ASSERT_OK_AND_ASSIGN(const auto job_page, host.Call<svc::EditModelPage>("DetailsPage", job));
    const svc::DetailsPageRequest measure =
        Page(svc::SilviCultureJobsChild, "job-1", kJobs, kStands, "stand-1");
    svc::EditModelPage page;
    // The done work and the count each have a section. The measure's layer has no titled
    // sections here, so its own fields are not shown.
    EXPECT_TRUE(Eventually([&] {
      // While the layers are still coming the call may fail or give fewer sections. value_or keeps
      // the last page that was read, so a failed round does no harm.
      page = host.Call<svc::EditModelPage>("DetailsPage", measure).value_or(page);
      return page.sections_size() == 2;
    }));
    const svc::EditModelField* done_work_kind = Row(page, "tree_kind");
    ASSERT_NE(done_work_kind, nullptr);
    EXPECT_EQ(done_work_kind->source(0).collection(), "UMDoneWork");
    // Both layers give the attribute the same field id.
    svc::EditModelField kind = *done_work_kind;
    // The row on the page belongs to the done work. With only the collection swapped, the change
    // goes to stand-1's own tree_kind, for which the page has no row.
    kind.mutable_source(0)->set_collection(kStands);
    // Read before the measure is saved, to be compared afterwards: an unchanged _modifiedBy shows
    // that the job was not stored along with it.
    const std::string job_modified_by = host.Ask("UMRAravadaded job-1 _modifiedBy");
    ASSERT_OK(
        Change(host, measure, &kind, [](auto& c) { c.mutable_shorttext()->set_value("Gran"); }));
    ASSERT_OK_AND_ASSIGN(const auto saved,
                         host.Call<svc::DetailsPageSaveResponse>("DetailsValueDone", measure));
    // The answer names the measure that was saved; an existing one keeps its id.
    EXPECT_EQ(saved.globalidforchild(), "stand-1");
    EXPECT_TRUE(ServerHas(host, "UMPPlantingGeom stand-1 tree_kind", "Gran"));
    EXPECT_EQ(host.Ask("UMRAravadaded job-1 _modifiedBy"), job_modified_by);

    ASSERT_OK(Change(host, job, Row(job_page, "Status ordre"),
                     [](auto& c) { c.mutable_dropdown()->set_chosenvalue("Arkivert"); }));
    ASSERT_OK(host.Call<svc::DetailsPageSaveResponse>("DetailsValueDone", job));
    EXPECT_TRUE(ServerHas(host, "UMRAravadaded job-1 _UMPPlantingGeom_status", "Arkivert"));
    // Asked once, after the new status has come through, so the job's save has reached the server
    // by then.
    EXPECT_EQ(host.Ask("UMPPlantingGeom stand-1 tree_kind"), "Gran");
  }));
}

// The job's page holds its measures too, and a contractor chosen there changes them. Saved after
// the measure's own page, it stores what it changed of them, not its older copy of the rest.
TEST_F(DetailsPagesTest, AJobSavedAfterItsMeasureKeepsWhatTheMeasuresPageStored) {
  Answer("the contractor of stand-1", [this] {
    return servers_.sync().Attribute(kStands, "stand-1", "_workTeamOrgNumPL").String();
  });
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    const svc::DetailsPageRequest job = Page(svc::SilviCultureJobs);
    // The job's page has to be opened before the measure is edited. Otherwise its copy of stand-1
    // would not be the older one and the test would prove nothing.
    ASSERT_OK(host.Call<svc::EditModelPage>("DetailsPage", job));
    ASSERT_OK(Change(host, job, nullptr, [](auto& c) {
      c.mutable_search()->set_searchmode(svc::Contractor);
      // No organisation is added under this number in this test. The number is taken as it is and
      // waits on the job's page until the job is saved.
      c.mutable_search()->set_currentid("100000020");
    }));

    const svc::DetailsPageRequest measure =
        Page(svc::SilviCultureJobsChild, "job-1", kJobs, kStands, "stand-1");
    svc::EditModelPage page;
    EXPECT_TRUE(Eventually([&] {
      page = host.Call<svc::EditModelPage>("DetailsPage", measure).value_or(page);
      return page.sections_size() == 2;
    }));
    ASSERT_NE(Row(page, "tree_kind"), nullptr);
    svc::EditModelField kind = *Row(page, "tree_kind");
    kind.mutable_source(0)->set_collection(kStands);
    ASSERT_OK(
        Change(host, measure, &kind, [](auto& c) { c.mutable_shorttext()->set_value("Gran"); }));
    ASSERT_OK(host.Call<svc::DetailsPageSaveResponse>("DetailsValueDone", measure));
    EXPECT_TRUE(ServerHas(host, "UMPPlantingGeom stand-1 tree_kind", "Gran"));

    // The order of the two saves is the point. The job's save has to put the contractor on stand-1
    // and leave tree_kind at "Gran", so it stores single attributes and not the whole measure.
    ASSERT_OK(host.Call<svc::DetailsPageSaveResponse>("DetailsValueDone", job));
    EXPECT_TRUE(ServerHas(host, "the contractor of stand-1", "100000020"));
    EXPECT_EQ(host.Ask("UMPPlantingGeom stand-1 tree_kind"), "Gran");
  }));
}

// The number of sections tells how many rows were added: 3 at the start, 4 after two presses that
// overlap, and 5 after one more.
TEST_F(DetailsPagesTest, APlantStorageGetsOneRowPerRunOfNewAndCountsARaisedTotal) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    svc::EditModelPage page;
    ASSERT_TRUE(Eventually([&] {
      page = host.Call<svc::EditModelPage>("DetailsPage", StoragePage()).value_or(page);
      return page.sections_size() == 3;
    }));

    // The first press waits inside its run until the second has come.
    task::Event adding;
    task::Event second_sent;
    // The log line written while a row is being added is used to hold the first press at a known
    // point. If its text changes, adding is never set and the test stands still at adding.Wait().
    host.WatchLog([&](std::string_view, std::string_view message) {
      if (message.starts_with("Adding plant row")) {
        adding.Set();
        second_sent.Wait();
      }
    });
    // Each press needs a thread of its own, since the first call does not return while the log
    // watcher holds it.
    std::thread first([&] { EXPECT_OK(Press(host, StoragePage(), "new")); });
    adding.Wait();
    std::thread second([&] { EXPECT_OK(Press(host, StoragePage(), "new")); });
    // Nothing signals that the second press has arrived, so it gets 300 ms to do so while the
    // first is still held. Only then is the first let go.
    std::this_thread::sleep_for(300ms);
    second_sent.Set();
    first.join();
    second.join();
    // The watcher refers to adding and second_sent, which live in this body, so it is taken off
    // before they go, and after both presses have returned.
    host.WatchLog(nullptr);
    ASSERT_OK_AND_ASSIGN(auto ongoing,
                         host.Call<svc::EditModelPage>("DetailsPageOngoing", StoragePage()));
    EXPECT_EQ(ongoing.sections_size(), 4);
    // The earlier run has ended, so this press starts a new one and gets a row of its own.
    ASSERT_OK(Press(host, StoragePage(), "new"));
    ASSERT_OK_AND_ASSIGN(ongoing,
                         host.Call<svc::EditModelPage>("DetailsPageOngoing", StoragePage()));
    EXPECT_EQ(ongoing.sections_size(), 5);

    // An id that is no row of the page changes nothing.
    EXPECT_THAT(Press(host, StoragePage(), "stand-1"), FailsWith("hører ikke til denne siden"));
    ASSERT_OK_AND_ASSIGN(ongoing,
                         host.Call<svc::EditModelPage>("DetailsPageOngoing", StoragePage()));
    EXPECT_EQ(ongoing.sections_size(), 5);

    // Taken from the page read before the presses, where row-1 is the only plant row, so the first
    // match is the right one.
    const svc::EditModelField* total = Row(page, "_deltasum");
    ASSERT_NE(total, nullptr);
    ASSERT_OK(
        Change(host, StoragePage(), total, [](auto& c) { c.mutable_integer()->set_value(55); }));
    ASSERT_OK(host.Call<svc::DetailsPageSaveResponse>("DetailsValueDone", StoragePage()));
    // The old count of 40 is kept and the rise is stored as a second one: 55 - 40 = 15, and 40 +
    // 15 = 55.
    EXPECT_TRUE(ServerHas(host, "plant counts of row-1", "2 rows, 55 plants"));
  }));
}

TEST_F(DetailsPagesTest, AnInvoiceLineMadeOnItsPageIsListedWithItsSumAndDeleted) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    // No child is named, so the page stands for a line that does not exist yet. Its id first comes
    // with the answer to the save.
    const svc::DetailsPageRequest line = Page(svc::SilviCultureInvoiceLine);
    svc::EditModelPage page;
    ASSERT_TRUE(Eventually([&] {
      page = host.Call<svc::EditModelPage>("DetailsPage", line).value_or(page);
      // The page can fail until the collection of the invoice lines is there, so the test waits
      // for one of its rows and not just for an answer.
      return Row(page, "price") != nullptr;
    }));
    ASSERT_OK(Change(host, line, Row(page, "description"),
                     [](auto& c) { c.mutable_shorttext()->set_value("Ekstra rydding"); }));
    ASSERT_OK(
        Change(host, line, Row(page, "count"), [](auto& c) { c.mutable_float_()->set_value(3); }));
    ASSERT_OK(Change(host, line, Row(page, "price"),
                     [](auto& c) { c.mutable_float_()->set_value(12.5); }));
    ASSERT_OK_AND_ASSIGN(const auto saved,
                         host.Call<svc::DetailsPageSaveResponse>("DetailsValueDone", line));
    // The id is used for the deletion below, which would have nothing to name if it were empty.
    ASSERT_FALSE(saved.globalidforchild().empty());

    svc::JobId job = line.jobid();
    ASSERT_OK_AND_ASSIGN(const auto lines,
                         host.Call<svc::InvoiceLineResponse>("InvoiceLines", job));
    ASSERT_EQ(lines.lines_size(), 1);
    EXPECT_EQ(lines.lines(0).title(), "Ekstra rydding");
    // The sum was never sent. It is worked out from count and price, 3 x 12.5 = 37.5, and listed
    // with two decimals.
    EXPECT_EQ(lines.lines(0).sum(), "37.50,-");
    svc::DeleteInvoiceLineRequest request;
    request.set_invoiceglobalid(saved.globalidforchild());
    ASSERT_OK(host.Call<svc::EmptyResponse>("DeleteInvoiceLine", request));
    // Asked once, without waiting: the line has to be gone from the list as soon as the deletion
    // has returned.
    EXPECT_EQ(host.Call<svc::InvoiceLineResponse>("InvoiceLines", job)->lines_size(), 0);
  }));
}

// The job's page and a plant storage's are open; a change or a press that names no page edits
// neither.
TEST_F(DetailsPagesTest, AChangeThatNamesNoPageIsRefusedAndEditsNone) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    const svc::DetailsPageRequest job = Page(svc::SilviCultureJobs);
    ASSERT_OK_AND_ASSIGN(const auto page, host.Call<svc::EditModelPage>("DetailsPage", job));
    // Opens the storage's page after the job's, so each of the two requests below has an open page
    // it would fit.
    ASSERT_TRUE(Eventually(
        [&] { return host.Call<svc::EditModelPage>("DetailsPage", StoragePage()).has_value(); }));
    const svc::EditModelField* status = Row(page, "Status ordre");
    ASSERT_NE(status, nullptr);
    // If the status were "Kladd" already, a change that went through could not be told from one
    // that was refused.
    ASSERT_NE(status->dropdown().chosenvalue(), "Kladd");

    // Built by hand, because Change and Press always add the page request that has to be absent
    // here.
    svc::DetailsValueChangeRequest change;
    *change.mutable_source() = status->source();
    change.mutable_dropdown()->set_chosenvalue("Kladd");
    svc::DetailsValueChangeRequest press;
    press.mutable_button()->set_id("new");  // A new plant row on the plant storage's page.
    for (const svc::DetailsValueChangeRequest& request : {change, press}) {
      EXPECT_THAT(ErrorOf(host.Call<svc::EmptyResponse>("DetailsValueChanged", request)),
                  StartsWith("missing feature for"));
    }

    ASSERT_OK_AND_ASSIGN(const auto ongoing,
                         host.Call<svc::EditModelPage>("DetailsPageOngoing", job));
    EXPECT_EQ(Row(ongoing, "Status ordre")->dropdown().chosenvalue(),
              status->dropdown().chosenvalue());
    EXPECT_EQ(ongoing.sections_size(), page.sections_size());
  }));
}

// A host may ask for the page from its event callback, also while a save raises events.
TEST_F(DetailsPagesTest, AHostThatAsksForThePageFromItsEventCallbackDoesNotHang) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    const svc::DetailsPageRequest job = Page(svc::SilviCultureJobs);
    ASSERT_OK_AND_ASSIGN(const auto page, host.Call<svc::EditModelPage>("DetailsPage", job));
    ASSERT_OK(Change(host, job, Row(page, "Status ordre"),
                     [](auto& c) { c.mutable_dropdown()->set_chosenvalue("Kladd"); }));
    // Atomic because the callback may run on another thread than the one that makes the save.
    std::atomic<int> asked = 0;
    host.WatchEvents([&](const pb::PBCallback& event) {
      if (!event.has_synccollectionupdate()) return;
      // Calls back into the library while an event is being delivered. If the save held a lock
      // that the page needs while it raised the event, neither call would ever return.
      if (host.Call<svc::EditModelPage>("DetailsPageOngoing", job)) ++asked;
    });
    ASSERT_OK(host.Call<svc::DetailsPageSaveResponse>("DetailsValueDone", job));
    host.WatchEvents(nullptr);
    // At least one request must have been answered from the callback; without this the test would
    // also pass when no event came.
    EXPECT_GT(asked, 0);
  }));
}

// The single answers are not looked at. What counts is that each call comes back and that a proper
// request is still answered at the end.
TEST_F(DetailsPagesTest, EmptyAndRandomRequestsToEachLoadedPageAreAnsweredAsWhole) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_TRUE(Eventually(
        [&] { return host.Call<svc::EditModelPage>("DetailsPage", StoragePage()).has_value(); }));
    const svc::DetailsPageRequest pages[] = {
        Page(svc::SilviCultureJobs),
        Page(svc::SilviCultureJobsChild, "job-1", kJobs, kStands, "stand-1"), StoragePage(),
        Page(svc::SilviCultureInvoiceLine)};
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const auto& page : pages) {
      // The invoice line's page may fail for want of its collection; it keeps the job then.
      std::ignore = host.Call<svc::EditModelPage>("DetailsPage", page);
      for (const char* method : {"DetailsPage", "DetailsPageOngoing", "DetailsValueChanged",
                                 "DetailsValueDone", "GetDetailsFile"}) {
        // No bytes at all are a valid protobuf message with no field set, so this gets past the
        // decoding and tries the handling of absent fields.
        std::ignore = host.CallBytes(method, "");
        for (int round = 0; round < 20; ++round) {
          // Lengths run from 0 to 63 bytes. With 4 pages, 5 methods and 20 rounds that makes 400
          // random requests.
          std::string bytes(random() % 64, '\0');
          for (char& byte : bytes) byte = static_cast<char>(random());
          std::ignore = host.CallBytes(method, bytes);
        }
      }
    }
    // Still answering.
    EXPECT_OK(host.Call<svc::EditModelPage>("DetailsPage", Page(svc::SilviCultureJobs)));
  }));
}

}  // namespace
}  // namespace ovra::fixture
