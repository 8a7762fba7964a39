/*
 * Runs count operations and update reactions against a small in-memory planner whose configuration
 * holds one entry for each case of interest. The fixture opens a job collection and a counting
 * collection and stores five countings, most of them under "job-1"; the tests then build values in
 * memory, call the planner function and read back fields, events or log text. Expected results
 * depend on the configuration and the stored countings together, so a change to either can shift
 * several tests at once.
 */
#include "planner/counts/counts.h"

#include <gmock/gmock.h>

#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kJobs[] = "UMRAravadaded";
constexpr char kCounts[] = "UMTelling";

// The entries share fields on purpose. The second and sixth operations both name caseField and
// must leave it alone, one for the letter case of its target, the other for its missing search
// collection. The last operation would write numCounts again, but refers by comment, which the
// first test leaves unset. Among the reactions, the third has no triggering value, and the last
// two refer by comment.
constexpr char kConfig[] = R"({"orgNum": "100000010", "customConfigObjects": {
  "countOperations": [
    {"countType": "count", "countField": "count", "searchCollection": "UMTelling",
     "searchFieldName": "_type", "searchFieldValue": "kontroll", "targetCollection": "UMRAravadaded",
     "writeToField": "numCounts", "resetField": "resetMe", "searchReferenceField": "_parentGlobalId",
     "targetReferenceField": "  "},
    {"countType": "count", "searchCollection": "UMTelling", "searchFieldName": "_type",
     "searchFieldValue": "kontroll", "targetCollection": "umraravadaded", "writeToField": "caseField",
     "searchReferenceField": "_parentGlobalId"},
    {"countType": "count", "searchCollection": "UMTelling", "searchFieldName": "_type",
     "searchFieldValue": "none", "targetCollection": "UMRAravadaded", "writeToField": "zeroCleared",
     "searchReferenceField": "_parentGlobalId"},
    {"countType": "count", "searchCollection": "UMTelling", "searchFieldName": "_type",
     "searchFieldValues": ["none"], "targetCollection": "UMRAravadaded", "writeToField": "zeroKept",
     "searchReferenceField": "_parentGlobalId", "preserveZeroValue": true},
    {"countType": "copy_first", "countField": "count", "searchCollection": "UMTelling",
     "searchFieldName": "_type", "searchFieldValue": "nullpunkt", "targetCollection": "UMRAravadaded",
     "writeToField": "firstCount", "searchReferenceField": "_parentGlobalId"},
    {"countType": "count", "searchCollection": "UMMissing", "targetCollection": "UMRAravadaded",
     "writeToField": "caseField"},
    {"countType": "count", "searchCollection": "UMTelling", "targetCollection": "UMRAravadaded",
     "writeToField": "numCounts", "targetReferenceField": "comment",
     "searchReferenceField": "comment"}
  ],
  "updateReactions": [
    {"reactionCollection": "UMRAravadaded", "searchCollection": "UMTelling", "searchKey": "_type",
     "searchValue": "kontroll", "searchReferenceField": "_parentGlobalId"},
    {"reactionCollection": "UMTelling", "searchCollection": "UMTelling", "searchKey": "_type",
     "searchValues": ["annet", "kontroll"], "searchReferenceField": "_parentGlobalId",
     "reactionReferenceField": "_parentGlobalId"},
    {"reactionCollection": "UMRAravadaded", "searchCollection": "UMTelling", "searchKey": "_type",
     "searchReferenceField": "_parentGlobalId"},
    {"reactionCollection": "UMRAravadaded", "searchCollection": "UMTelling", "searchKey": "_type",
     "searchValue": "kontroll", "searchReferenceField": "comment"},
    {"reactionCollection": "UMTelling", "searchCollection": "UMTelling", "searchKey": "_type",
     "searchValue": "kontroll", "searchReferenceField": "comment", "reactionReferenceField": "comment"}
  ]}})";

// The log capture is declared before the app, so it is in place while the app starts and is
// destroyed after it.
class Counts : public ::testing::Test {
 protected:
  Counts() {
    // The fields that operations write numbers to are declared as Double, which is why the tests
    // compare with 4.0 and 0.0.
    app_.app().Open(kJobs, {{"numCounts", "Double"},
                            {"resetMe"},
                            {"caseField", "Double"},
                            {"zeroCleared", "Double"},
                            {"zeroKept", "Double"},
                            {"firstCount", "Double"}});
    app_.app().Open(kCounts);
    const auto put = [&](const char* id, const char* type, Value count, const char* job) {
      app_.app().Put(kCounts, id, {{"_type", type}, {"count", count}, {"_parentGlobalId", job}});
    };
    // For "job-1" and "kontroll" only t1 and t2 match: t3 and t5 have other types, and t4 belongs
    // to "job-2". t2 has no count, to show what a missing number adds.
    put("t1", "kontroll", 3, "job-1");
    put("t2", "kontroll", Value(), "job-1");
    put("t3", "annet", 10, "job-1");
    put("t4", "kontroll", 5, "job-2");
    // A count of 0, so that copying the first value can be told from finding none.
    put("t5", "nullpunkt", 0, "job-1");
    jobs_ = app_.state()->syncDbs->CollectionNamed(kJobs).value();
    counts_ = app_.state()->syncDbs->CollectionNamed(kCounts).value();
  }

  Value Field(const pb::PBValues& values, std::string_view name) const {
    return fixture::StoredValue(*jobs_, values, name);
  }

  // Takes the events gathered so far, so each call returns those since the last one; other kinds
  // of callback are dropped.
  std::vector<pb::PBSyncCollectionUpdate> Updates() {
    std::vector<pb::PBSyncCollectionUpdate> updates;
    for (const pb::PBCallback& event : app_.events().Take()) {
      if (event.has_synccollectionupdate()) updates.push_back(event.synccollectionupdate());
    }
    return updates;
  }

  const fixture::LogCapture log_;
  fixture::PlannerApp app_{{.org_config = kConfig}};
  model::CollectionPtr jobs_;
  model::CollectionPtr counts_;
};

TEST_F(Counts, FillTheTargetsFieldsFromTheFeaturesThatReferToIt) {
  // The id has spaces around it and must still match "job-1", as references are trimmed.
  // zeroCleared starts at 5 to show that a count of nothing clears an old value.
  pb::PBValues values = fixture::ValuesOf(
      *jobs_,
      {{"_globalId", " job-1 "}, {"resetMe", "x"}, {"zeroCleared", 5.0}, {"caseField", 9.0}});
  CountOperations(app_.env(), app_.state(), kJobs, values);
  EXPECT_EQ(Field(values, "numCounts"), Value(4.0));  // 3, and 1 for the one without a count
  EXPECT_TRUE(Field(values, "resetMe").IsNull());
  EXPECT_EQ(Field(values, "caseField"), Value(9.0));  // another letter case is another collection
  EXPECT_TRUE(Field(values, "zeroCleared").IsNull());
  // The same search without a match as for zeroCleared, but `preserveZeroValue` writes the 0
  // instead of clearing the field.
  EXPECT_EQ(Field(values, "zeroKept"), Value(0.0));
  EXPECT_EQ(Field(values, "firstCount"), Value(0.0));
  EXPECT_TRUE(log_.Text().contains("WARN COPS Unable to get coll UMMissing")) << log_.Text();
}

TEST_F(Counts, SkipATargetWithoutItsReference) {
  // No _globalId is set, so the operations for this collection have no reference to search by, and
  // the reset of resetMe must not happen either.
  pb::PBValues values = fixture::ValuesOf(*jobs_, {{"resetMe", "x"}});
  CountOperations(app_.env(), app_.state(), kJobs, values);
  EXPECT_EQ(Field(values, "resetMe"), Value("x"));
  EXPECT_TRUE(log_.Text().contains(
      "WARN COPS Skipping count operation for UMRAravadaded because target feature is missing "
      "_globalId"));

  // Without a configuration the call must return before it reads any operation.
  app_.Update([](PlannerState& state) { state.orgConfig = nullptr; });
  CountOperations(app_.env(), app_.state(), kJobs, values);
  EXPECT_TRUE(log_.Text().contains("DEBUG Missing org config"));
}

TEST_F(Counts, ReactionsNameTheRelatedFeaturesInConfigurationOrder) {
  updateReactions(
      app_.env(), app_.state(), counts_.get(),
      fixture::ValuesOf(*counts_, {{"_type", "kontroll"}, {"_parentGlobalId", "job-1"}}));
  const auto updates = Updates();
  // Five reactions are configured for this collection, but the third never triggers and the last
  // two lack a comment, which leaves the first two.
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].collectionname(), kJobs);
  EXPECT_THAT(updates[0].updatedids(), ElementsAre("job-1"));  // the id itself, unread
  EXPECT_EQ(updates[1].collectionname(), kCounts);
  // The second reaction searches by parent alone, so t3 and t5 are named although their types
  // differ from the saved one; t4 has another parent.
  EXPECT_THAT(updates[1].updatedids(), ::testing::UnorderedElementsAre("t1", "t2", "t3", "t5"));
  EXPECT_THAT(updates[1].deletedids(), IsEmpty());
  EXPECT_TRUE(log_.Text().contains(
      "WARN Update reaction for UMTelling skipped because feature is missing comment"));

  // "other" is no reaction's triggering value. "annet" triggers the second reaction alone, but no
  // counting has the parent "job-9", so nothing is sent.
  updateReactions(app_.env(), app_.state(), counts_.get(),
                  fixture::ValuesOf(*counts_, {{"_type", "other"}, {"_parentGlobalId", "job-1"}}));
  updateReactions(app_.env(), app_.state(), counts_.get(),
                  fixture::ValuesOf(*counts_, {{"_type", "annet"}, {"_parentGlobalId", "job-9"}}));
  EXPECT_THAT(Updates(), IsEmpty());
  EXPECT_TRUE(
      log_.Text().contains("WARN Update reaction for UMTelling found no UMTelling features where "
                           "_parentGlobalId=<5 characters>"));
}

TEST_F(Counts, TheLogShowsAReferenceValueOnlyByItsLength) {
  // A reference field may be any field, one that the user types a name or a phone number into.
  constexpr char kTyped[] = "Ring Kari Nordmann 91234567";
  // The comment is the reference field of the last count operation and of the last two reactions,
  // so the typed text passes through both kinds of log line.
  pb::PBValues job = fixture::ValuesOf(*jobs_, {{"_globalId", "job-3"}, {"comment", kTyped}});
  CountOperations(app_.env(), app_.state(), kJobs, job);
  updateReactions(app_.env(), app_.state(), counts_.get(),
                  fixture::ValuesOf(*counts_, {{"_type", "kontroll"}, {"comment", kTyped}}));
  EXPECT_TRUE(log_.Text().contains(
      "DEBUG COPS Performing copy operations for comment=<27 characters> in org num 100000010"))
      << log_.Text();
  // Comes from the last reaction, which must search the countings by comment. The fourth refers by
  // the job's global id and passes the text on as an id without a search.
  EXPECT_TRUE(
      log_.Text().contains("WARN Update reaction for UMTelling found no UMTelling features "
                           "where comment=<27 characters>"))
      << log_.Text();
  // The length checks above would still pass if another line printed the text, so the whole log is
  // searched for parts of it.
  EXPECT_FALSE(log_.Text().contains("Nordmann")) << log_.Text();
  EXPECT_FALSE(log_.Text().contains("91234567"));
}

TEST(ReferenceFields, FallBackFromBlanks) {
  // A blank name counts as not configured, and the fallback is trimmed as well.
  EXPECT_EQ(referenceFieldName("  ", " _globalId "), "_globalId");
  EXPECT_EQ(referenceFieldName(" _parentGlobalId", "_globalId"), "_parentGlobalId");
  EXPECT_EQ(referenceValueFromFeatureValues(nullptr, nullptr, "x"), "");
}

}  // namespace
}  // namespace ovra::planner
