/*
 * Runs a device against a test server and checks which rows and which filter the device holds
 * after alternatives are added, removed or narrowed. The server starts with a1 of job a and b1, b2
 * and b3 of job b, while the device asks for job a alone. Most tests widen the filter, retire an
 * alternative and then sync once more, since rows that were let go too freely come back only with
 * that next pull. Unpushed local changes must survive wherever push is enabled. Filter() gives the
 * stored filter as short text, and Rows() is compared with ServerRows() where the device should
 * hold everything.
 */
#include "model/collection/attribute_map.h"
#include "sync/client/client_test.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {
namespace {

using syncmessages::CompactString;
using syncmessages::FilterOf;
using syncmessages::StringFilter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Key;

pb::PBAttributeQueryFilter Job(std::string_view job) { return StringFilter("job", job); }

class FilterTest : public ClientTest {
 protected:
  void SetUp() override {
    // The first letter of the id is the job: "b2" gets note "old" and job "b".
    for (const std::string id : {"a1", "b1", "b2", "b3"}) Put(id, "old", id.substr(0, 1));
    // Less than the three rows of job b, so that pulling them takes more than one page.
    device_.setup.BatchSize = 2;
    device_.setup.Filter = FilterOf(Job("a"));
    ASSERT_OK(device_.Create());
    // Lets the database look up rows by "job" itself. "note" gets no index, which later tests rely
    // on.
    ASSERT_OK(device_->db().CreateAttributeIndexForFieldName("job"));
  }

  std::string Filter() const { return CompactString(device_->GetSyncFilter().value()); }
};

TEST_F(FilterTest, ANewFilterIsStoredOnlyWhenItsRowsHaveCome) {
  server_.OnExchange([](const pb::PBSyncInput& input, pb::PBSyncOutput& output) {
    // Ordinary exchanges run as "c1" and an extra pull under a longer id, so only the extra pull
    // gets a row without a global id, which cannot be stored.
    if (input.clientid() != "c1") output.mutable_features(0)->mutable_geometry()->clear_globalid();
  });
  EXPECT_THAT(device_->AddSyncFilters({}, FilterOf(Job("b"))),
              FailsWith("Unable to persist new attribute output"));
  EXPECT_EQ(Filter(), "OR job: [&{a}]");

  server_.OnExchange(nullptr);
  ASSERT_OK_AND_ASSIGN(const auto summary, device_->AddSyncFilters({}, FilterOf(Job("b"))));
  // b1, b2 and b3. The ordinary sync that runs first has nothing new for job a.
  EXPECT_EQ(summary.ReceivedUpdates, 3);
  EXPECT_TRUE(summary.Contains(FilterOf(Job("b"))));
  EXPECT_EQ(device_.Rows(), ServerRows());

  server_.server().ClearRequests();
  ASSERT_OK(device_->AddSyncFilters({}, FilterOf(Job("b"))));
  ASSERT_OK(device_->AddSyncFilters({}, FilterOf(Job("c")), /*no_sync=*/true));
  EXPECT_FALSE(device_->AddSyncStringFilter("job", "c").value());
  // The first call finds b already stored, the second only stores c, and the third finds c there:
  // none of them asks the server.
  EXPECT_TRUE(server_.Inputs().empty());
  EXPECT_EQ(Filter(), "OR job: [&{a}, &{b}, &{c}]");
}

TEST_F(FilterTest, AnExtraPullPassesPagesWithoutRowsAndSparesUnpushedChanges) {
  for (const std::string id : {"x1", "x2", "x3", "x4"}) server_.Delete(kStand, id);
  Put("b4", "old", "b");
  device_.Save("b1", "mine", "b");
  device_.Delete("b2");
  const auto stamp = [](pb::PBSyncOutput& output, const model::Collection& col) -> Status {
    for (pb::PBSlimFeature& row : *output.mutable_features()) {
      EXPECT_OK(model::SetValue(*row.mutable_values(), "seen", *col.IdForAttributeName("note")));
    }
    // The pull goes on despite this error, and the values set before it are stored.
    return Errorf("does not stop the store");
  };
  // Job b has four rows on the server. b1 has an unpushed edit and b2 an unpushed delete, so only
  // b3 and b4 are stored.
  EXPECT_EQ(device_->SyncNewAttribute({}, FilterOf(Job("b")), stamp).value(), 2);
  EXPECT_EQ(device_.Rows(), (Notes{{"a1", "old"}, {"b1", "mine"}, {"b3", "seen"}, {"b4", "seen"}}));
  // SyncNewAttribute fetches rows but leaves the stored filter alone. Adding to it is the work of
  // AddSyncFilters.
  EXPECT_EQ(Filter(), "OR job: [&{a}]");

  // A server that keeps promising more without sending anything new must end in an error, not in
  // an endless loop.
  server_.OnExchange([](auto&, pb::PBSyncOutput& output) { output.set_moreresults(true); });
  EXPECT_THAT(device_->SyncNewAttribute({}, FilterOf(Job("b"))), FailsWith("makes no progress"));
}

TEST_F(FilterTest, AnExtraPullNamesItselfByItsFirstValue) {
  // The value is cut at its first dash, so "1234-5-6" gives "1234", but a leading dash does not
  // cut: "-12" stays whole.
  for (const auto& [value, suffix] : Notes{{"1234-5-6", "1234"}, {"-12", "-12"}, {"7", "7"}}) {
    ASSERT_OK(device_->TriggerSync({}, true, {FilterOf(Job(value))}));
    EXPECT_EQ(LastInput().clientid(), "c1_new_attr_" + suffix);
  }
}

TEST_F(FilterTest, NarrowingForgetsSyncedRowsAndSendsNoDeletes) {
  ASSERT_OK(device_->AddSyncFilters({}, FilterOf(Job("b"))));
  ASSERT_OK(device_->AddSyncStringFilter("job", "%"));
  ASSERT_OK(device_->AddSyncStringFilter("missing", "x"));
  device_.Save("b2", "mine", "b");

  // Job b and "%" are retired. "missing" names no field of the collection, so it fails and stays
  // in the filter, without undoing the others.
  EXPECT_THAT(device_->DeleteDataNotInFilters(FilterOf(Job("a"))),
              FailsWith("Unable to delete features: Unable to get field for missing in ABStand"));
  EXPECT_EQ(Filter(), "OR job: [&{a}] OR missing: [&{x}]");
  // b1 and b3 are dropped as synced rows of job b. b2 matches that job too, but its edit has not
  // been pushed.
  EXPECT_THAT(device_.Rows(), ElementsAre(Key("a1"), Key("b2")));
  // Which rows "missing" asks for the database cannot tell, so the pull starts again.
  EXPECT_EQ(device_->TriggerSync({}).value().String(),
            "ABStand sent 1 updates, received 1 updates");
  // All four rows are still on the server, so dropping b1 and b3 locally was not pushed as
  // deletes.
  EXPECT_EQ(ServerRows().size(), 4);
}

TEST_F(FilterTest, RetiringByGlobalIdSparesAnUnpushedRow) {
  ASSERT_OK(device_->AddSyncFilters({}, FilterOf(StringFilter("_globalId", "b1"))));
  device_.Save("mine", "x");
  // "mine" and the empty id were never added as alternatives, yet retiring them succeeds. The row
  // "mine" stays because it is unpushed, while b1 goes.
  for (const std::string id : {"mine", "b1", ""}) {
    ASSERT_OK(device_->RemoveSyncFilterAndRows(StringFilter("_globalId", id)));
  }
  EXPECT_THAT(device_.Rows(), ElementsAre(Key("a1"), Key("mine")));
  // "note" has no index, so the rows to delete cannot be looked up.
  EXPECT_THAT(device_->DeleteRowsMatchingFilterNoSync(StringFilter("note", "x")),
              FailsWith("Unable to query db ABStand"));
}

TEST_F(FilterTest, RetiringAnAnyOfFilterStartsThePullAgain) {
  pb::PBAttributeQueryFilter any_of;
  any_of.set_key("job");
  any_of.add_anyofval("b");
  ASSERT_OK(device_->AddSyncFilters({}, FilterOf(any_of)));
  device_.Save("b1", "mine", "b");

  ASSERT_OK(device_->RemoveSyncFilterAndRows(any_of));
  // Not just the rows of job b: a1, b2 and b3 are let go, and the edited b1 is kept. The sync
  // below then brings a1 back.
  EXPECT_THAT(log_.Text(), HasSubstr("dropped 3 synced rows, kept 1 unpushed"));
  ASSERT_OK(device_->TriggerSync({}));
  EXPECT_EQ(device_.Rows(), (Notes{{"a1", "old"}, {"b1", "mine"}}));

  // With push disabled no row counts as waiting to be sent, so even "never sent", which has no
  // job, goes with the rest.
  ASSERT_OK(device_->MaintainPushPullDisabledFlags(true, false));
  device_.Save("never sent", "x");
  ASSERT_OK(device_->DeleteRowsMatchingFilterNoSync(any_of));
  EXPECT_TRUE(device_.Rows().empty());
}

// As when the configuration turns the one job a into the jobs a and b.
TEST_F(FilterTest, RetiringAnAlternativeKeepsTheRowsThatAnotherStillAsksFor) {
  pb::PBAttributeQueryFilter any_of;
  any_of.set_key("job");
  any_of.add_anyofval("a");
  any_of.add_anyofval("b");
  const pb::PBSyncInputFilter wanted = FilterOf(any_of);
  ASSERT_OK(device_->AddSyncFilters({}, wanted));
  // Retires the single job a while `any_of` still asks for it, so a1 must be here after the next
  // sync.
  ASSERT_OK(device_->DeleteDataNotInFilters(wanted));
  ASSERT_OK(device_->TriggerSync({}));
  EXPECT_EQ(device_.Rows(), ServerRows());

  ASSERT_OK(device_->AddSyncStringFilter("_globalId", "b1"));
  // b1 is also a row of job b, which `any_of` asks for, so it must come back too.
  ASSERT_OK(device_->RemoveSyncFilterAndRows(StringFilter("_globalId", "b1")));
  ASSERT_OK(device_->TriggerSync({}));
  EXPECT_EQ(device_.Rows(), ServerRows());
}

// A test that the database cannot evaluate itself: a "contains", another operator, a field without
// an index.
TEST_F(FilterTest, RetiringAnAlternativeBringsBackWhatAnUntoldOneStillAsksFor) {
  pb::PBAttributeQueryFilter contains;
  contains.set_key("note");
  contains.set_containsstringval("ol");
  pb::PBAttributeQueryFilter before_c = Job("c");
  before_c.set_operator_("<");
  // Each of the three still asks for b1, b2 and b3: "ol" is in "old", job b sorts before c, and
  // the note is "old".
  for (const pb::PBAttributeQueryFilter& other :
       {contains, before_c, StringFilter("note", "old")}) {
    SCOPED_TRACE(CompactString(FilterOf(other)) + " " + other.operator_());
    ASSERT_OK(device_->AddSyncFilters({}, FilterOf(Job("b"))));
    ASSERT_OK(device_->AddSyncFilters({}, FilterOf(other)));
    ASSERT_OK(device_->RemoveSyncFilterAndRows(Job("b")));
    ASSERT_OK(device_->TriggerSync({}));
    EXPECT_EQ(device_.Rows(), ServerRows());
    // Without a reset only the alternative goes, which leaves job a alone in the filter for the
    // next round.
    ASSERT_TRUE(device_->RemoveSyncFilter(other, /*reset=*/false).value());
  }
}

// Which rows another operator brought in the database cannot tell either: they are all let go of
// and what the filter still asks for comes again.
TEST_F(FilterTest, RetiringAnotherOperatorForgetsWhatItBroughtIn) {
  for (const std::string op : {"<", "<="}) {
    SCOPED_TRACE(op);
    pb::PBAttributeQueryFilter up_to_c = Job("c");
    up_to_c.set_operator_(op);
    // Both operators take in jobs a and b, so all four rows arrive. After the removal only job a
    // is left to ask for.
    ASSERT_OK(device_->AddSyncFilters({}, FilterOf(up_to_c)));
    ASSERT_OK(device_->RemoveSyncFilterAndRows(up_to_c));
    ASSERT_OK(device_->TriggerSync({}));
    EXPECT_THAT(device_.Rows(), ElementsAre(Key("a1")));
  }
}

TEST_F(FilterTest, AContainsTestIsAddedOnceAndCanBeRemoved) {
  pb::PBAttributeQueryFilter contains;
  contains.set_key("job");
  contains.set_containsstringval("b");
  // The second round finds the alternative stored. Had it been added again, the text below would
  // show b twice.
  for (int i = 0; i < 2; ++i) ASSERT_OK(device_->AddSyncFilters({}, FilterOf(contains)));
  EXPECT_EQ(Filter(), "OR job: [&{a}, &{b}]");
  EXPECT_EQ(device_.Rows(), ServerRows());

  EXPECT_TRUE(device_->RemoveSyncFilter(contains, /*reset=*/false).value());
  ASSERT_OK(device_->AddSyncFilters({}, FilterOf(contains)));
  ASSERT_OK(device_->RemoveSyncFilterAndRows(contains));
  EXPECT_EQ(Filter(), "OR job: [&{a}]");
  ASSERT_OK(device_->TriggerSync({}));
  EXPECT_EQ(device_.Rows(), (Notes{{"a1", "old"}}));
}

TEST_F(FilterTest, RowsStayWhenTheServerReconciles) {
  device_->SendAllGlobalIdsToServer = true;
  // The next exchange lists all local ids for the server, so the rows stay here, and the delimiter
  // goes back to zero to pull from the start.
  ASSERT_OK(device_->RemoveSyncFilterAndRows(Job("a")));
  EXPECT_THAT(device_.Rows(), ElementsAre(Key("a1")));
  EXPECT_EQ(device_->getSyncClientState().value().serverdelimiter().objectversion(), 0);
}

TEST_F(FilterTest, RemovingWithResetStartsBothDirectionsAgain) {
  device_.Save("mine", "x");
  ASSERT_OK(device_->TriggerSync({}));
  // Nothing is removed, so nothing is reset: the sync that follows has nothing to send or receive.
  EXPECT_FALSE(device_->RemoveSyncFilter(Job("other"), true).value());
  EXPECT_EQ(device_->TriggerSync({}).value().String(), "");
  EXPECT_TRUE(device_->RemoveSyncFilter(Job("a"), true).value());
  // "mine" is sent a second time. The filter now has no alternative and passes everything: a1, b1,
  // b2, b3 and "mine" make five.
  EXPECT_EQ(device_->TriggerSync({}).value().String(),
            "ABStand sent 1 updates, received 5 updates");
}

TEST_F(FilterTest, TheGlobalIdModeAsksForTheRowsThatAreHere) {
  ASSERT_OK(device_->SetSyncByLocalGlobalIds(true));
  EXPECT_EQ(Filter(), "OR globalid: [&{a1}]");
  device_.Delete("a1");
  // With no rows left the mode falls back to its fixed alternative, since an empty filter would
  // ask for everything.
  EXPECT_EQ(Filter(), "OR _visibilityMode: [&{always}]");
  ASSERT_OK(device_->SetSyncByLocalGlobalIds(false));
  EXPECT_EQ(Filter(), "OR job: [&{a}]");
}

}  // namespace
}  // namespace ovra::syncclient
