/*
 * Runs the feature calls against an in-process app and checks what the host would get: the
 * answer's bytes or failure text, and the events announced. Most tests go through the fixture's
 * Save(), which encodes a feature as the host does, and then look at the answer, at the stored
 * value or at the log. Events are taken from a queue that each Take() empties, so the order of the
 * calls and takes within a test matters. The failure texts are compared literally, and changing
 * one in the sources breaks a test here.
 */
#include "devadav/features/features.h"

#include <gmock/gmock.h>

#include "devadav/features/new_feature.h"
#include "devadav/joblayer/rewriter.h"
#include "geo/geometry/wkb.h"
#include "org/companies/registry.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::appfeatures {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// Counts are the strict case: they need a position when created and a stand when saved. Points
// need neither, so most tests of plain saving use them.
constexpr char kCounts[] = "UMPlantingTelling";
constexpr char kPoints[] = "UMRegistreringerPunkt";

// gtest builds a new fixture for each test, so stored rows, queued events and the login state do
// not carry over. Each starts with a current job and both collections open.
class FeaturesTest : public testing::Test {
 protected:
  FeaturesTest() {
    app_.AddJob();
    app_.Open(kCounts);
    app_.Open(kPoints);
  }

  // Values are read by field name through the collection's own description, so the collection must
  // be open and be the one that the feature was made for.
  Value ValueOf(std::string_view collection, const pb::PBFeature& feature, std::string_view name) {
    return fixture::StoredValue(**app_.dbs().CollectionNamed(collection), feature.values(), name);
  }

  // Takes the whole way in, decoding included. Without a geometry a point is still saved, while a
  // count is refused.
  results::PBByteResult Save(std::string_view collection, const ValueMap& attributes,
                             const std::string& geometry = "") {
    pb::PBSlimFeature feature;
    *feature.mutable_values() =
        fixture::ValuesOf(**app_.dbs().CollectionNamed(collection), attributes);
    feature.mutable_geometry()->set_geom(geometry);
    return SavePBSlimFeature_PBSlimFeature(app_, *wire::Encode(feature), collection);
  }

  // Prints six decimals and a space after each colon, as in {"x": 1000.000000, "y": 2000.000000}.
  // The answers are matched against "x":1000,"y":2000, so a match shows that the geometry was
  // parsed and written anew, not handed back as it came.
  static std::string JsonOf(geometry::Point point) {
    return Sprintf(R"({"x": %f, "y": %f})", point.x, point.y);
  }

  fixture::App app_{{.user = fixture::kContractor}};
};

TEST_F(FeaturesTest, ANewFeatureBelongsToTheCurrentJobAndStandsWhereTheUserDoes) {
  // The position is read while the feature is made, so it has to be set first.
  app_.SetPosition(fixture::kInsideStand);
  ASSERT_OK_AND_ASSIGN(const auto count,
                       wire::Decode<pb::PBFeature>(NewFeature_PBFeature(app_, kCounts, "").Bytes));
  // The last entry compares two copies of one id: the geometry gets its id from the feature's
  // values, so both must agree.
  const ValueMap expected = {{"_parentGlobalId", fixture::kJobId},
                             {"_subCollection", fixture::kStands},
                             {"_workTeamOrgNum", fixture::kContractorOrgNum},
                             {"_workTeamOrgNumPL", fixture::kContractorOrgNum},
                             {"_geomGlobalId", fixture::kStandId},
                             {"_globalId", count.geometry().globalid()}};
  for (const auto& [name, value] : expected)
    EXPECT_EQ(ValueOf(kCounts, count, name), value) << name;
  EXPECT_THAT(count.geometry().geom(), HasSubstr(R"("x":300050,"y":6700050)"));
  EXPECT_TRUE(count.editconfig().objectnotyetpersisted());
}

TEST_F(FeaturesTest, OnlyACountNeedsAPositionAndNothingNeedsAJob) {
  // No position has been set here. For a count that ends the call, while the point below is made
  // all the same, with an empty geometry.
  EXPECT_THAT(NewFeature_PBFeature(app_, kCounts, "").Failure,
              StartsWith("Klarte ikke hente ut tiltak for din posisjon."));

  // Without a job setCommonFields() stops before it writes the parent, which is why
  // _parentGlobalId is unset further down.
  app_.env().currentJob.Clear();
  ASSERT_OK_AND_ASSIGN(pb::PBFeature point, newFeature_PBFeature(app_, kPoints, "", "given"));
  EXPECT_EQ(ValueOf(kPoints, point, "_globalId"), Value("given"));
  EXPECT_EQ(ValueOf(kPoints, point, "_parentGlobalId"), Value());
  EXPECT_EQ(point.geometry().geom(), "");

  const appdoc::Destination destination = {.NewFeatureDefaults = {{{"tema", "Sti"}, {"no", "x"}}}};
  // The job is still cleared, so this also shows that the defaults are written before the job is
  // looked for. A default that cannot be set is only logged and does not keep the others out.
  setCommonFields(app_, **app_.dbs().CollectionNamed(kPoints), point, &destination);
  EXPECT_EQ(ValueOf(kPoints, point, "tema"), Value("Sti"));
}

TEST_F(FeaturesTest, ATrackLogGetsItsCompanysTemplate) {
  const std::string tjodla = companies::Elvheim().prefix() + "Sporlogg";
  // Each row holds the collection, the template asked for and the one expected. The last two rows
  // share a collection: an empty name gives its usual template, and a given name wins over that.
  const std::tuple<std::string, const char*, const char*> cases[] = {
      {tjodla, "", "Sporlogg, markberedning"},
      {"UMSporlogg", "", "Gravemaskin/markberedning"},
      {"UMSporlogg", "Sporlogg, markberedning", "Sporlogg, markberedning"}};
  for (const auto& [collection, asked, used] : cases) {
    app_.Open(collection);
    ASSERT_OK_AND_ASSIGN(const auto track, newFeature_PBFeature(app_, collection, asked));
    EXPECT_EQ(ValueOf(collection, track, "_type"), Value(used)) << collection;
  }
}

TEST_F(FeaturesTest, ASaveIsStampedAndAnnouncedOnlyWhenItChangesSomething) {
  const ValueMap attributes = {{"_globalId", "p"}, {"_parentGlobalId", "job-1"}, {"tema", "Sti"}};
  const results::PBByteResult saved = Save(kPoints, attributes, JsonOf({1000, 2000}));
  ASSERT_EQ(saved.Failure, "");
  const pb::PBFeature stored = *wire::Decode<pb::PBFeature>(saved.Bytes);
  EXPECT_EQ(ValueOf(kPoints, stored, "_modifiedBy"), Value(app_.env().login()->ClientID));
  EXPECT_THAT(stored.geometry().geom(), HasSubstr(R"("x":1000,"y":2000)"));
  // Empties the queue, so that the check after the second save sees that save's events alone.
  std::vector<pb::PBCallback> events = app_.events().Take();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_THAT(events[0].synccollectionupdate().updatedids(), ElementsAre("p"));

  // The same point in the other encoding. Both parse to one geometry, so the store finds nothing
  // changed: the answer is the same to the byte, and no event follows.
  const std::string wkb = geometry::MarshalWkb(geometry::Point{1000, 2000});
  EXPECT_EQ(Save(kPoints, attributes, wkb).Bytes, saved.Bytes);
  EXPECT_THAT(app_.events().Take(), IsEmpty());

  for (const auto& listed :
       {AllFeatures_PBFeatures(app_, kPoints),
        SearchFeatures_PBFeatures(app_, "_parentGlobalId", "job-1", kPoints, false)}) {
    EXPECT_THAT(listed.Bytes, HasSubstr(R"("x":1000,"y":2000)")) << listed.Failure;
  }

  // A delete is announced in the same kind of event as a save, but with the id among the deleted
  // ones and none among the updated.
  EXPECT_TRUE(DeleteFeature(app_, kPoints, "p").Success);
  events = app_.events().Take();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_THAT(events[0].synccollectionupdate().updatedids(), IsEmpty());
  EXPECT_THAT(events[0].synccollectionupdate().deletedids(), ElementsAre("p"));
  EXPECT_EQ(FeatureForGlobalID(app_, "p", kPoints).Failure,
            "No slim feature for p in UMRegistreringerPunkt. feature not found");
}

TEST_F(FeaturesTest, ACountIsSavedOnlyInsideAStandAndIsLinkedToIt) {
  // The first save has no geometry, and the second has a point outside the stands. The two spaces
  // expected from the second are those that NotPersisted() in save.cc writes before a cause.
  ValueMap count = {{"_globalId", "c"}, {"_parentGlobalId", fixture::kJobId}};
  EXPECT_THAT(Save(kCounts, count).Failure, StartsWith("Unable to persist feature: "));
  EXPECT_THAT(Save(kCounts, count, JsonOf({1000, 2000})).Failure,
              StartsWith("Unable to persist feature:  "));
  // The refusal comes before the write to the store, so a refused count leaves no row behind.
  EXPECT_EQ(app_.Stored(kCounts, "c", "_globalId"), Value());

  ASSERT_EQ(Save(kCounts, count, JsonOf(fixture::kInsideStand)).Failure, "");
  EXPECT_EQ(app_.Stored(kCounts, "c", "_geomGlobalId"), Value(fixture::kStandId));
}

TEST_F(FeaturesTest, AJobIsOpenedWithItsMapSymbol) {
  const appstate::LoginPtr login = app_.env().login();
  // Installed before the job is read, since the answer to that read is what must hold the picture
  // symbol.
  joblayer::InstallRewriter(app_, login->SyncDbs, *login->FeatureServer);
  const auto job =
      wire::Decode<pb::PBFeature>(FeatureForGlobalID(app_, fixture::kJobId, fixture::kJobs).Bytes);
  EXPECT_THAT(job.value().esrisymboljson(), HasSubstr("esriPMS"));
}

// The values are what the user typed: a name or a phone number among them.
TEST_F(FeaturesTest, ASaveLogsNoneOfTheFeaturesValues) {
  const fixture::LogCapture log;
  ASSERT_EQ(Save(kPoints, {{"_globalId", "p"}, {"tema", "Kari Nordmann 91234567"}}).Failure, "");
  // Shows that the value did reach the store, so its absence from the log is not due to a save
  // that dropped it.
  EXPECT_EQ(app_.Stored(kPoints, "p", "tema"), Value("Kari Nordmann 91234567"));
  // A line that must be there proves that the capture works. Without it the checks for absence
  // would also pass on an empty log.
  EXPECT_TRUE(log.Holds("Updated geometry p in UMRegistreringerPunkt"));
  EXPECT_FALSE(log.Holds("Kari")) << log.Text();
  EXPECT_FALSE(log.Holds("4790000002")) << log.Text();
}

// What is searched for may be a name that the user typed.
TEST_F(FeaturesTest, ASearchLogsNotWhatItLooksFor) {
  const fixture::LogCapture log;
  // Plain and full-text search are both run, and neither the failure text nor the log may repeat
  // the value.
  for (const bool full_text : {false, true}) {
    EXPECT_THAT(
        SearchFeatures_PBFeatures(app_, "tema", "Kari Nordmann", kPoints, full_text).Failure,
        Not(HasSubstr("Kari")));
  }
  EXPECT_TRUE(log.Holds("SearchFeatures_PBFeatures(attribute tema")) << log.Text();
  EXPECT_FALSE(log.Holds("Kari")) << log.Text();
}

TEST_F(FeaturesTest, SaysWhyItCannot) {
  // The first four rows follow the order of the checks in a save: collection, decoding, global id,
  // geometry. The byte 0xff announces a further byte that never comes, so it cannot be decoded as
  // a message.
  const std::pair<std::string, const char*> failures[] = {
      {SavePBSlimFeature_PBSlimFeature(app_, "", "UMNone").Failure, "Unknown collection UMNone. "},
      {SavePBSlimFeature_PBSlimFeature(app_, "\xff", kPoints).Failure, "Bad feature input. "},
      {SavePBSlimFeature_PBSlimFeature(app_, "", kPoints).Failure,
       "Feature missing global ID for field _globalId. "},
      {Save(kPoints, {{"_globalId", "p"}}, "{nonsense").Failure,
       "Unable to handle feature geometry. "},
      {FeatureForGlobalID(app_, "p", "UMNone").Failure,
       "Unable to get slim feature for p in UMNone. "},
      {DeleteFeature(app_, "UMNone", "p").Failure, "Unable to find collection UMNone: "},
      {DeleteFeature(app_, kPoints, "").Failure, "Unable to delete: "},
      {AllFeatures_PBFeatures(app_, "UMNone").Failure, "unable to find collection UMNone: "},
  };
  // Only the start is compared, as the text of the underlying error follows it.
  for (const auto& [failure, start] : failures) EXPECT_THAT(failure, StartsWith(start));
  // Nor is a delete of no feature sent to the server.
  EXPECT_FALSE(app_.Open(kPoints)->HasPendingLocalChanges().value());
  EXPECT_NE(ResolveCreateFeatureFromIdentifyDefaults_PB("\xff").Failure, "");
  EXPECT_EQ(wire::Decode<pb::PBCollections>(Collections(app_).Bytes)->collections_size(), 4);

  // Kept for last, because the calls after it fail for want of a login. Creating and saving check
  // the client id first, so they answer with that and not with an unknown collection.
  app_.env().clearLoggedInRuntimeState();
  EXPECT_EQ(NewFeature_PBFeature(app_, kPoints, "").Failure, "client id not set");
  EXPECT_EQ(SavePBSlimFeature_PBSlimFeature(app_, "", kPoints).Failure, "ClientId not set");
  EXPECT_THAT(Collections(app_).Failure, StartsWith("Feil ved lasting av metadata. "));
  EXPECT_NE(AllFeatures_PBFeatures(app_, kPoints).Failure, "");
}

}  // namespace
}  // namespace ovra::appfeatures
