/*
 * Checks how the planner's save treats the forest-fire form: which entries get the "P: " mark,
 * which names go into the planner's list, what reaches the database and which fields are locked.
 * The marking tests call the marking function directly, on values built from a map, and read the
 * result back by attribute name. The last two go through the planner's byte interface instead,
 * with encoded messages and the test app's environment and state behind them.
 */
#include "planner/skogbrann/skogbrann.h"

#include <gmock/gmock.h>

#include "model/collection/read_values.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

constexpr char kForm[] = "UMSkogbrann";

class SkogbrannTest : public ::testing::Test {
 protected:
  SkogbrannTest() : col_(app_.Open(kForm)->db().GetTheCollection().value()) {}

  pb::PBValues Process(const ValueMap& attributes) {
    return processSkogbrannFieldsForPlanner(*col_, fixture::ValuesOf(*col_, attributes));
  }
  std::string Text(const pb::PBValues& values, std::string_view name) {
    return model::StringValueForAttrNameNoErr(*col_, values, name);
  }

  // Must stay declared before col_: members are initialised in this order, and the constructor
  // opens the collection through app_.
  fixture::PlannerApp app_;
  model::CollectionPtr col_;
};

TEST_F(SkogbrannTest, MarksThePlannersOwnEntriesOnce) {
  const pb::PBValues first = Process({{"tiltak", "Vannbil"},
                                      {"comment", "H: fra hogstlaget"},
                                      {"antall", 3},
                                      {"signatureHogst", "Ola"},
                                      {"signatureLass", "Kari"}});
  EXPECT_EQ(Text(first, "tiltak"), "P: Vannbil");
  EXPECT_EQ(Text(first, "comment"), "H: fra hogstlaget");
  // The teams' signatures are theirs: neither marked nor listed.
  EXPECT_EQ(Text(first, "signatureHogst"), "Ola");
  EXPECT_EQ(Text(first, "signatureLass"), "Kari");
  // A number cannot carry the mark, so "antall" is known as the planner's through this list alone.
  // "comment" is left out because its "H: " makes it another role's.
  EXPECT_EQ(Text(first, "_fieldsEditedByPlanner"), "tiltak,antall");

  const pb::PBValues again = processSkogbrannFieldsForPlanner(*col_, first);
  EXPECT_EQ(Text(again, "tiltak"), "P: Vannbil");
  // The values now hold the list itself, which counts as one more filled-in entry, so its own name
  // is appended. "tiltak" keeps a single mark.
  EXPECT_EQ(Text(again, "_fieldsEditedByPlanner"), "tiltak,antall,_fieldsEditedByPlanner");
}

// What a team lists as its own is locked for the planner, so the planner's save did not write it,
// whether or not the team's app marked the text.
TEST_F(SkogbrannTest, LeavesATextThatATeamListsAsItsOwn) {
  // The list has a space after its comma, and "tiltak" must still be recognised in it.
  for (const char* list : {"_fieldsEditedByHOGST", "_fieldsEditedByLASS"}) {
    const pb::PBValues saved =
        Process({{list, "antall, tiltak"}, {"tiltak", "Ring Per"}, {"name", "Vannbil"}});
    EXPECT_EQ(Text(saved, "tiltak"), "Ring Per") << list;
    EXPECT_EQ(Text(saved, "name"), "P: Vannbil") << list;
    // The team's list is itself a filled-in value, so its name follows "name", whereas "tiltak"
    // stays out.
    EXPECT_EQ(Text(saved, "_fieldsEditedByPlanner"), std::string("name,") + list);
  }
}

TEST_F(SkogbrannTest, KeepsTheTypedCommentOutOfTheLog) {
  // Capturing has to start before Process runs, or the message about the prefix would be missed.
  const fixture::LogCapture log;
  const pb::PBValues marked = Process({{"tiltak", "Ring Ola Nordmann 91234567"}});
  EXPECT_EQ(Text(marked, "tiltak"), "P: Ring Ola Nordmann 91234567");
  EXPECT_TRUE(log.Holds("Adding P: prefix to tiltak"));
  EXPECT_FALSE(log.Holds("Nordmann")) << log.Text();
}

TEST_F(SkogbrannTest, AddsToThePlannersListAndLeavesTheTeamsFields) {
  // Names already listed stay in front, even "comment", which has no value here, and "tiltak" is
  // not listed twice.
  const pb::PBValues merged = Process({{"_fieldsEditedByPlanner", "comment,tiltak"},
                                       {"tiltak", "P: x"},
                                       {"name", "y"},
                                       {"antall", 2},
                                       {"_fieldsEditedByLASS", "tillegg_antall"}});
  // "antall" stands inside a name that the forwarders list, so it is not the planner's.
  EXPECT_EQ(Text(merged, "_fieldsEditedByPlanner"),
            "comment,tiltak,name,_fieldsEditedByPlanner,_fieldsEditedByLASS");
  EXPECT_EQ(Text(merged, "name"), "P: y");
  // Nothing to list leaves the values as they were.
  EXPECT_EQ(Text(Process({{"tiltak", "L: z"}}), "_fieldsEditedByPlanner"), "");
}

TEST_F(SkogbrannTest, StoringMarksStampsAndWritesTheForm) {
  pb::PBFeature feature;
  *feature.mutable_values() =
      fixture::ValuesOf(*col_, {{"_globalId", "form-1"}, {"_headId", "h-1"}, {"tiltak", "Slange"}});
  ASSERT_OK(SkogbrannPersistPBFeature(app_.env(), app_.state(), wire::Encode(feature).value()));
  EXPECT_EQ(app_.Stored(kForm, "form-1", "tiltak"), Value("P: Slange"));
  EXPECT_EQ(app_.Stored(kForm, "form-1", "_modifiedBy"), Value(app_.state()->clientId));
  // The time of storing differs from run to run, so only its presence is checked.
  EXPECT_NE(app_.Stored(kForm, "form-1", "_modified_Date"), nullptr);
  // Bytes that cannot be decoded as a feature come back as a failed status.
  EXPECT_FALSE(SkogbrannPersistPBFeature(app_.env(), app_.state(), "\xff\x01"));
}

TEST_F(SkogbrannTest, TheCollectionLocksBothSignaturesAndFormsWaitForTheFormObject) {
  const ByteResult answer = Skogbrann_PBCollection(app_.env(), app_.state());
  ASSERT_EQ(answer.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto collection, wire::Decode<pb::PBCollection>(answer.Bytes));
  // Counts the signatures found, since the loop alone would also pass if the collection had
  // neither field.
  int locked = 0;
  for (const pb::PBField& field : collection.fields().fields()) {
    if (field.name() == kSignatureHogst || field.name() == kSignatureLass) {
      EXPECT_FALSE(field.editable());
      ++locked;
    } else if (field.name() == "tiltak") {
      // An ordinary field stays editable, which shows that the lock is not put on the whole form.
      EXPECT_TRUE(field.editable());
    }
  }
  EXPECT_EQ(locked, 2);
  // No form object can be had from the test app's state, so both calls answer with a failure text.
  EXPECT_EQ(SkogbrannCurrentFeature_PBFeature(app_.env(), app_.state(), "h-1").Failure,
            "sdclient not yet ready (missing auth)");
  EXPECT_EQ(
      SkogbrannExistingPdfNames_PBContractorAttachments(app_.env(), app_.state(), "h-1").Failure,
      "sdclient not yet ready (missing auth)");
}

}  // namespace
}  // namespace ovra::planner
