// Searching, changing and fetching features through the registry.

#include "base/sqlite/database.h"
#include "base/task/future.h"
#include "base/task/task.h"
#include "model/messages/features.h"
#include "sync/features/by_global_id.h"
#include "sync/features/persist.h"
#include "sync/features/search.h"
#include "sync/features/server_features.h"
#include "sync/features/set_values.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/registry/registry.h"

namespace ovra::syncfeatures {
namespace {

using syncmessages::StringFilter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Key;
using ::testing::Not;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// A square of ten by ten with its lower left corner at (x, 0). The ring runs clockwise and repeats
// its first point to close.
geometry::Geometry SquareAt(double x) {
  const geometry::Ring ring = {{x, 0}, {x, 10}, {x + 10, 10}, {x + 10, 0}, {x, 0}};
  return geometry::MultiPolygon{{geometry::Polygon{{ring}}}};
}

TextList Ids(const pb::PBFeatures& list) {
  TextList ids;
  for (const auto& feature : list.features()) ids.push_back(feature.geometry().globalid());
  return ids;
}

// Starts without collections: each test adds its own and chooses whether they have an index and a
// filter.
class RegistryFeaturesTest : public ::testing::Test {
 protected:
  // Makes no attribute index, which some tests need in order to see a search refused. Returns the
  // database so that a test can index it itself.
  store::Database& Add(const std::string& name, std::optional<pb::PBSyncInputFilter> filter = {}) {
    server_.SetLayer(
        name,
        fixture::LayerWith(
            {{"note"}, {"count", "Integer"}, {"_orderId"}, {"_forwarderOrderId"}, {"_createdBy"}},
            name));
    return dbs_.Add(name, std::move(filter))->db();
  }

  // Returns void because ASSERT_OK needs it, and so cannot hand back the database as Add does.
  void AddIndexed(const std::string& name, std::optional<pb::PBSyncInputFilter> filter = {}) {
    ASSERT_OK(Add(name, std::move(filter)).CreateAttributeIndexForFieldName("_orderId"));
  }

  // Reduces a search to the ids it found but passes its error on, so that a test can match either.
  Result<TextList> Search(std::string_view attribute, std::string_view value,
                          std::string_view collection,
                          store::IndexKind kind = store::IndexKind::kPlain) {
    ASSIGN_OR_RETURN(const auto found,
                     SearchForFeaturesByAttribute(*dbs_, attribute, value, collection, kind));
    return Ids(found.Features);
  }

  const fixture::LogCapture log_;
  // Must come before the registry, which is built from it and is destroyed before it.
  standin::SyncServer server_;
  fixture::Registry dbs_{server_};
};

TEST_F(RegistryFeaturesTest, ASearchNeedsTheGlobalIdOrAnIndexOfItsKind) {
  store::Database& db = Add("A");
  // Without any features the search gives an empty result although note has no index. Once two are
  // saved, the same attribute is an error.
  EXPECT_EQ(Search("note", "x", "A"), TextList());
  dbs_.Save("A", "1", {{"note", "old spruce"}});
  dbs_.Save("A", "2", {{"note", "pine"}});
  EXPECT_THAT(Search("note", "pine", "A"), FailsWith("no indexes in A"));
  // The global id can be searched without an attribute index, and an id that is not stored is no
  // error.
  EXPECT_EQ(Search("_globalId", "2", "A"), TextList{"2"});
  EXPECT_EQ(Search("_globalId", "3", "A"), TextList());

  ASSERT_OK(db.CreateAttributeIndexForFieldName("note", store::IndexKind::kFullText));
  // Full text matches the start of a word: "spr" finds "old spruce".
  EXPECT_EQ(Search("note", "spr", "A", store::IndexKind::kFullText), TextList{"1"});
  // The full text index does not serve a plain search. The message now names the attribute, since
  // A does have an index.
  EXPECT_THAT(Search("note", "pine", "A"), FailsWith("unable to find indexed attribute for note"));
  EXPECT_THAT(Search("note", "x", "B"), FailsWith("unable to find collection B: db for 'B'"));
  EXPECT_THAT(Ids(AllFeaturesInCollection(*dbs_, "A")->Features), UnorderedElementsAre("1", "2"));
}

// Two features share the order o in both collections, but only the pre-check collection narrows
// the result to one.
TEST_F(RegistryFeaturesTest, AnOrderHasOneCanonicalPreCheck) {
  for (const char* name : {"ABPreHarvesterCheck", "ABOther"}) {
    AddIndexed(name);
    dbs_.Save(name, "plain", {{"_orderId", "o"}});
    // Its _forwarderOrderId is its own global id, which sets it apart from plain.
    dbs_.Save(name, "f", {{"_orderId", "o"}, {"_forwarderOrderId", "f"}});
  }
  EXPECT_EQ(Search("_orderId", "o", "ABOther")->size(), 2);
  // No feature has the order id as its global id yet, so f is preferred to plain.
  EXPECT_EQ(Search("_orderId", "o", "ABPreHarvesterCheck"), TextList{"f"});
  // A feature whose global id is the order id itself takes precedence over f.
  dbs_.Save("ABPreHarvesterCheck", "o", {{"_orderId", "o"}});
  EXPECT_EQ(Search("_orderId", "o", "ABPreHarvesterCheck"), TextList{"o"});
}

// Uses squares far apart on the x axis, so that the range shows which features were counted: 2 has
// another order, and 4 is in a collection without the index.
TEST_F(RegistryFeaturesTest, ExtentsAndUpdatesSpanTheCollectionsWithTheIndex) {
  AddIndexed("A");
  AddIndexed("B");
  Add("Unindexed");
  dbs_.Save("A", "1", {{"_orderId", "o"}}, SquareAt(1000));
  dbs_.Save("A", "2", {{"_orderId", "p"}}, SquareAt(9000));
  dbs_.Save("B", "3", {{"_orderId", "o"}}, SquareAt(2000));
  dbs_.Save("Unindexed", "4", {{"_orderId", "o"}}, SquareAt(5000));
  // Empties the pending changes, so that those found below come from the update alone.
  dbs_->Sync({});

  // "unknown" is no field of these collections and is passed over without an error, while note is
  // still set.
  ASSERT_OK(UpdateFeaturesMatching(*dbs_, "_orderId", "o", {{"note", "done"}, {"unknown", 1}}));
  EXPECT_EQ(dbs_->PendingLocalChangeCollections(), (TextList{"A", "B"}));
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Pair("1", "done"), Pair("2", Value())));

  const auto x_range = [&](std::string_view value, std::string_view preferred) {
    const auto extent =
        ExtentForDatabasesWithAttributeIndexForField(*dbs_, "_orderId", value, preferred);
    return extent ? Sprintf("%v to %v", extent->Xmin, extent->Xmax) : "none";
  };
  // The squares of 1 and 3 span 1000 to 2010, and 200 is added on either side, which gives 800 to
  // 2210.
  EXPECT_EQ(x_range("o", ""), "800 to 2210");
  // With B preferred only its own match counts: 2000 to 2010, widened to 1800 and 2210.
  EXPECT_EQ(x_range("o", "B"), "1800 to 2210");
  EXPECT_EQ(x_range("q", "B"), "none");
}

// The update has to report a failure in one collection, whether it comes from a write to A or from
// asking B about its index.
TEST_F(RegistryFeaturesTest, AnUpdateThatMissesAFeatureFails) {
  AddIndexed("A");
  AddIndexed("B");
  dbs_.Save("A", "1", {{"_orderId", "o"}});
  dbs_.Save("B", "2", {{"_orderId", "o"}});
  const std::string a = dbs_->GetSyncDb("A").value()->db().DbPath();
  // Works on the file of A through a connection of its own and closes it again before the update
  // runs.
  const auto exec = [&](std::string_view sql) {
    auto db = sqlite::Database::Open(a).value();
    ASSERT_OK(db->Write().ExecScript(sql));
    db->Close();
  };
  // Blocks inserts as well as updates of attributes, so the test holds whichever the store uses.
  // RAISE(ABORT) undoes the statement and returns its text as the error, which the check below
  // looks for.
  exec(R"(CREATE TRIGGER no_insert BEFORE INSERT ON attributes
            BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;
          CREATE TRIGGER no_update BEFORE UPDATE ON attributes
            BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;)");
  // The rest is changed all the same.
  EXPECT_THAT(UpdateFeaturesMatching(*dbs_, "_orderId", "o", {{"note", "first"}}),
              FailsWith("the disk is full"));
  EXPECT_THAT(dbs_.Column("B", "note"), ElementsAre(Pair("2", "first")));
  // A must accept writes again, or its failure could be mistaken for the one that the closed
  // database of B causes next.
  exec("DROP TRIGGER no_insert; DROP TRIGGER no_update;");

  // A database that cannot tell whether it has the index is not passed over.
  ASSERT_OK(dbs_->GetSyncDb("B").value()->db().Close());
  EXPECT_THAT(UpdateFeaturesMatching(*dbs_, "_orderId", "o", {{"note", "second"}}),
              FailsWith("unable to tell whether B has an attribute index for _orderId"));
  // Neither update changed A: the trigger refused the first, and the second failed on B before
  // writing here, although A would have accepted it.
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Pair("1", Value())));
}

// One update carries a good value for note and, for the integer count, a text that is no number.
TEST_F(RegistryFeaturesTest, AnUpdateWithAValueThatAFieldRefusesFails) {
  AddIndexed("A");
  dbs_.Save("A", "1", {{"_orderId", "o"}, {"count", 3}});
  EXPECT_THAT(UpdateFeaturesMatching(*dbs_, "_orderId", "o", {{"note", "done"}, {"count", "PO-7"}}),
              FailsWith("unable to convert string to int"));
  // What could be set is kept, and the next update sets the rest.
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Pair("1", "done")));
  EXPECT_THAT(dbs_.Column("A", "count"), ElementsAre(Pair("1", 3)));
  // A text that reads as a number is converted: "7" is stored as 7.
  ASSERT_OK(UpdateFeaturesMatching(*dbs_, "_orderId", "o", {{"count", "7"}}));
  EXPECT_THAT(dbs_.Column("A", "count"), ElementsAre(Pair("1", 7)));
}

// The first call finds no feature 1 and creates it; the later ones must leave its note alone.
TEST_F(RegistryFeaturesTest, SetValuesCreatesSetsOnceAndWritesAllOrNothing) {
  Add("A");
  ASSERT_OK(SetValue(*dbs_, "A", "1", "note", "first", true));
  // The final true sets a value only where there is none, so "second" is dropped without an error.
  ASSERT_OK(SetValue(*dbs_, "A", "1", "note", "second", true));
  // "many" is no integer, and "third", which comes before it in the same call, must not be kept
  // either.
  EXPECT_FALSE(SetValues(*dbs_, "A", "1", {{false, "note", "third"}, {false, "count", "many"}}));
  dbs_->Sync({});
  EXPECT_EQ(server_.Attribute("A", "1", "note"), "first");
  // The new feature got its id and its creator without the caller setting them.
  EXPECT_EQ(server_.Attribute("A", "1", "_globalId"), "1");
  EXPECT_EQ(server_.Attribute("A", "1", "_createdBy"), "c1");
}

// A log line may name the collection, the id and the field, but not what was typed into it.
TEST_F(RegistryFeaturesTest, SetValuesLogsWhatItSetsWithoutTheValues) {
  Add("A");
  pb::PBValue phone;
  phone.set_stringval("91234567");
  ASSERT_OK(SetValues(*dbs_, "A", "1", {{false, "note", "Kari Nordmann"}, {false, "count", 7}}));
  ASSERT_OK(SetValue(*dbs_, "A", "1", "note", phone));
  // The value itself was stored; only the log leaves it out.
  EXPECT_EQ(dbs_.Column("A", "note")["1"], "91234567");
  const std::string logged = log_.Text();
  EXPECT_THAT(logged, HasSubstr("SetValue(colName A, globalID 1, values [{false note "));
  // count was set only through SetValues, so this line shows that the items of a list are logged
  // singly as well.
  EXPECT_THAT(logged, HasSubstr("SetValue(colName A, globalID 1, value {false count "));
  // Looks for part of the text, so that a shortened value in the log would be caught too.
  for (const std::string_view typed : {"Kari", "91234567"}) {
    EXPECT_THAT(logged, Not(HasSubstr(typed)));
  }
}

// Three writers set different fields of one feature that does not exist at the start, so its
// creation is contested as well.
TEST_F(RegistryFeaturesTest, SimultaneousChangesOfOneFeatureAllStay) {
  Add("A");
  const TextList attributes = {"note", "_orderId", "_forwarderOrderId"};
  task::Group writers;
  for (const std::string& name : attributes) {
    writers.Spawn([&] {
      for (int i = 0; i < 10; ++i) {
        EXPECT_OK(SetValue(*dbs_, "A", "1", name, Sprint(i)));
        // Only this writer sets the field, so the number just written must still be there. If
        // another writer stored the whole feature from an older copy, an earlier number would come
        // back and this check would fail.
        EXPECT_EQ(dbs_.Column("A", name)["1"], Sprint(i));
      }
    });
  }
}

// Asks for features that are not stored, with and without a new one wanted. The last check finds
// the collection still empty.
TEST_F(RegistryFeaturesTest, AMissingFeatureIsNoneOrNewButNeverStored) {
  Add("A");
  EXPECT_FALSE(PBFeatureForGlobalIDParams(*dbs_, "1", "A")->Feature);
  // {true} asks for a new feature when none is stored, and it carries the id that was asked for.
  ASSERT_OK_AND_ASSIGN(auto blank, PBFeatureForGlobalIDParams(*dbs_, "1", "A", {true}));
  EXPECT_EQ(model::StringForFieldNamed(blank.Feature.value(), "_globalId"), "1");

  // Neither the id nor the collection is good here; the error is about the id, which is therefore
  // checked first.
  EXPECT_THAT(NewFeature(*dbs_, "None", {}), FailsWith("id not set"));
  ASSERT_OK_AND_ASSIGN(auto made, NewFeature(*dbs_, "A", {.ClientId = "me", .GlobalId = "2"}));
  EXPECT_EQ(made.geometry().globalid(), "2");
  EXPECT_EQ(model::StringForFieldNamed(made, "_createdBy"), "me");
  // Marks the message as a feature that exists nowhere in the store yet.
  EXPECT_TRUE(made.editconfig().objectnotyetpersisted());
  EXPECT_THAT(dbs_.Column("A", "note"), IsEmpty());
}

// The filter takes only the order "mine", so o, p and q come here through the fetches or not at
// all.
TEST_F(RegistryFeaturesTest, FetchesFeaturesIntoAFilteredCollection) {
  AddIndexed("A", syncmessages::FilterOf(StringFilter("_orderId", "mine")));
  for (const char* id : {"o", "p", "q"}) server_.Put("A", id, {{"_orderId", id}, {"note", id}});
  ASSERT_OK(AddServerFeatures(*dbs_, "_orderId", "o", "A"));
  // Put on the server after the first fetch: asking for the same order again must go to the server
  // and not count as done.
  server_.Put("A", "o2", {{"_orderId", "o"}});
  EXPECT_THAT(AddServerFeatures(*dbs_, "_orderId", "o", "A")->Updates, testing::Contains("o2"));
  // A collection that the registry does not have is passed over without an error.
  EXPECT_OK(AddServerFeatures(*dbs_, "_orderId", "o", "None"));

  ASSERT_OK_AND_ASSIGN(const FoundFeature fetched, AddServerFeature(*dbs_, "p", "A"));
  EXPECT_EQ(model::StringForFieldNamed(fetched.Feature.value(), "note"), "p");
  // Returns q from the server but does not store it: the check below finds o, o2 and p only.
  EXPECT_EQ(Ids(QuerySyncOrders(*dbs_, {StringFilter("_orderId", "q")}, "A").value()),
            TextList{"q"});
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Key("o"), Key("o2"), Key("p")));
}

// A collection without alternatives in its filter takes every feature that meets its other terms.
// An alternative added would make it take only those with that value, and no other feature would
// come again.
TEST_F(RegistryFeaturesTest, FetchingIntoAnUnfilteredCollectionLeavesItWhole) {
  // One required value and no alternatives: the second case must keep its requirement and still
  // gain no alternative.
  pb::PBSyncInputFilter required;
  *required.add_requiredvaluefilter() = StringFilter("note", "kept");
  const struct {
    const char* name;
    pb::PBSyncInputFilter filter;
    // The ids that must be stored once the fetches and a sync are done. The empty filter takes
    // four; the required note "kept" excludes other, whose note is "changed".
    TextList taken;
  } cases[] = {{"A", {}, {"o", "other", "p", "q"}}, {"B", required, {"o", "p", "q"}}};
  for (const auto& [name, filter, taken] : cases) {
    SCOPED_TRACE(name);
    AddIndexed(name, filter);
    for (const char* id : {"o", "p"}) server_.Put(name, id, {{"_orderId", id}, {"note", "kept"}});
    server_.Put(name, "other", {{"_orderId", "o"}, {"note", "changed"}});
    ASSERT_OK(AddServerFeatures(*dbs_, "_orderId", "o", name));
    ASSERT_OK(AddServerFeature(*dbs_, "p", name));
    // Belongs to neither fetch. Only a sync with the filter left as it was can bring it.
    server_.Put(name, "q", {{"_orderId", "q"}, {"note", "kept"}});
    dbs_->Sync({});
    const auto stored = [&] {
      TextList ids;
      for (const auto& [id, note] : dbs_.Column(name, "note")) ids.push_back(id);
      return ids;
    };
    EXPECT_EQ(stored(), taken);
    // The fetches must not have added the order o or the id p as an alternative.
    EXPECT_THAT(dbs_->GetSyncDb(name).value()->GetSyncFilter()->attributequeryfilter(), IsEmpty());

    // What was let go of comes again, though the exchanges are past it.
    ASSERT_OK(RemoveFeature(*dbs_, "_orderId", "o", name));
    ASSERT_OK(AddServerFeatures(*dbs_, "_orderId", "o", name));
    EXPECT_EQ(stored(), taken);
  }
}

// A feature that the required values leave out would never change here again: no exchange asks
// for it.
TEST_F(RegistryFeaturesTest, FetchesOnlyWhatTheCollectionsFilterRequires) {
  // An alternative and a required value together. The fetched order widens the first but not the
  // second: other has the order o, yet its note is not "kept", so it stays out.
  pb::PBSyncInputFilter filter = syncmessages::FilterOf(StringFilter("_orderId", "mine"));
  *filter.add_requiredvaluefilter() = StringFilter("note", "kept");
  AddIndexed("A", filter);
  server_.Put("A", "o", {{"_orderId", "o"}, {"note", "kept"}});
  server_.Put("A", "other", {{"_orderId", "o"}, {"note", "changed"}});
  ASSERT_OK(AddServerFeatures(*dbs_, "_orderId", "o", "A"));
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Key("o")));
}

// Two edits made here are at risk, one before and one during the sync that a removal starts. Both
// must end up on the server, and neither may be sent as a delete.
TEST_F(RegistryFeaturesTest, RemovingFeaturesLosesNoEditAndSendsNoDelete) {
  AddIndexed("A", syncmessages::FilterOf(StringFilter("_orderId", "mine")));
  ASSERT_OK(AddServerFeatures(*dbs_, "_orderId", "o", "A"));
  dbs_.Save("A", "before", {{"_orderId", "o"}});
  // The feature "before" has not been pushed, so the removal needs a sync. One failed answer makes
  // the removal fail instead of dropping the edit.
  server_.server().Inject(standin::Fault::WithStatus(503).Once());
  EXPECT_THAT(RemoveFeature(*dbs_, "_orderId", "o", "A"),
              FailsWith("unable to remove _orderId:o in A because sync failed"));

  // Saves a second matching feature in the middle of the exchange, too late to be pushed by it. It
  // has to survive the removal.
  server_.OnExchange([&](const auto&, auto&) { dbs_.Save("A", "during", {{"_orderId", "o"}}); });
  ASSERT_OK(RemoveFeature(*dbs_, "_orderId", "o", "A"));
  // Without this the next sync would save the feature once more.
  server_.OnExchange(nullptr);
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Key("during")));

  dbs_->Sync({});
  // The server keeps "before" although it is gone here: letting go of a feature is no delete.
  EXPECT_THAT(server_.Rows("A"), ElementsAre(Key("before"), Key("during")));
  EXPECT_THAT(server_.Deletes("A"), IsEmpty());
}

// Only an edit made here needs the server before its feature is let go of.
TEST_F(RegistryFeaturesTest, RemovingReceivedFeaturesNeedsNoServer) {
  AddIndexed("A", syncmessages::FilterOf(StringFilter("_orderId", "mine")));
  server_.Put("A", "received", {{"_orderId", "o"}});
  ASSERT_OK(AddServerFeatures(*dbs_, "_orderId", "o", "A"));
  ASSERT_OK_AND_ASSIGN(const auto client, dbs_->GetSyncDb("A"));
  // Confirms the premise: the server has the same version, so nothing is lost by letting it go.
  EXPECT_TRUE(client->InSyncWithServer("received").value());

  // The fault waits for the next request. If the removal made one, it would meet the 503 and fail.
  server_.server().Inject(standin::Fault::WithStatus(503).Once());
  ASSERT_OK(RemoveFeature(*dbs_, "_orderId", "o", "A"));
  EXPECT_THAT(dbs_.Column("A", "note"), IsEmpty());
}

// The removal syncs so as to push the edit before it lets the feature go: a sync under way that
// read what to push before the edit was saved would push nothing of it.
TEST_F(RegistryFeaturesTest, ARemovalDuringASyncPushesTheEditAndLetsTheFeatureGo) {
  AddIndexed("A", syncmessages::FilterOf(StringFilter("_orderId", "mine")));
  ASSERT_OK(AddServerFeatures(*dbs_, "_orderId", "o", "A"));
  ASSERT_OK_AND_ASSIGN(const auto client, dbs_->GetSyncDb("A"));
  // Gives the first sync something to push. Its order is "mine", so the removal of o leaves it in
  // place.
  dbs_.Save("A", "other", {{"_orderId", "mine"}});
  server_.server().ClearRequests();
  // Holds the first sync at the server, with its changes already read, while the edit below is
  // saved.
  server_.server().Inject(standin::Fault::Stall().Once());
  const auto running = task::Async([&] { return client->TriggerSync({}); });
  server_.server().AwaitStalled();

  dbs_.Save("A", "edited", {{"_orderId", "o"}, {"note", "mine"}});
  const auto removal = task::Async([&] { return RemoveFeature(*dbs_, "_orderId", "o", "A"); });
  // Waits until the removal has joined the running sync as the second caller. Released earlier,
  // the two might not overlap, and the test would prove nothing.
  client->AwaitSyncCallers(2);
  server_.server().ReleaseStalled();
  ASSERT_OK(running.Get());
  ASSERT_OK(removal.Get());
  // The edit reached the server although the first sync began without it, and only then was it let
  // go of here.
  EXPECT_EQ(server_.Attribute("A", "edited", "note"), Value("mine"));
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Key("other")));
}

// Updating, deleting and removing by the empty value all succeed and do nothing, even though blank
// would match.
TEST_F(RegistryFeaturesTest, AnEmptyValueNamesNoFeatureToChangeForgetOrDelete) {
  AddIndexed("A");
  dbs_.Save("A", "blank", {{"_orderId", ""}, {"note", "kept"}});
  dbs_.Save("A", "named", {{"_orderId", "o"}, {"note", "kept"}});
  dbs_->Sync({});

  const auto unchanged = ElementsAre(Pair("blank", "kept"), Pair("named", "kept"));
  ASSERT_OK(UpdateFeaturesMatching(*dbs_, "_orderId", "", {{"note", "changed"}}));
  EXPECT_THAT(dbs_.Column("A", "note"), unchanged);
  EXPECT_OK(DeleteFeaturesByIndexedAttribute(*dbs_, "_orderId", "", "A", "c1"));
  // Pushes whatever is pending, so that a delete recorded by mistake would show on the server.
  dbs_->Sync({});
  EXPECT_THAT(server_.Deletes("A"), IsEmpty());
  EXPECT_OK(RemoveFeature(*dbs_, "_orderId", "", "A"));
  EXPECT_THAT(dbs_.Column("A", "note"), unchanged);
}

// The empty value is what a caller passes that lacks the id: the features whose attribute is empty
// belong to no such id, here or on the server.
TEST_F(RegistryFeaturesTest, AnEmptyValueFindsAndFetchesNothing) {
  AddIndexed("A", syncmessages::FilterOf(StringFilter("_orderId", "mine")));
  // One feature with an empty order here and one on the server, so that the search and the fetch
  // each have something to match wrongly.
  dbs_.Save("A", "blank", {{"_orderId", ""}});
  server_.Put("A", "theirs", {{"_orderId", ""}});
  EXPECT_EQ(Search("_orderId", "", "A"), TextList());

  ASSERT_OK(AddServerFeatures(*dbs_, "_orderId", "", "A"));
  EXPECT_THAT(dbs_.Column("A", "_orderId"), ElementsAre(Key("blank")));
  ASSERT_OK_AND_ASSIGN(const pb::PBSyncInputFilter filter,
                       dbs_->GetSyncDb("A").value()->GetSyncFilter());
  // Only "mine" is left in the filter: the fetch must not have added the empty value as a second
  // alternative.
  EXPECT_EQ(filter.attributequeryfilter_size(), 1);
}

}  // namespace
}  // namespace ovra::syncfeatures
