#include "planner/featuresave/featuresave.h"

#include <gmock/gmock.h>

#include <thread>

#include "base/oqtime/device_location.h"
#include "base/oqtime/zone.h"
#include "base/value/json.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/wkb.h"
#include "planner/featuresave/geometry.h"
#include "planner/localorders/store.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/collection/collection.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const geometry::Point kCorner = fixture::kStandCorner;

// Each test gets its own app, with job-1 already stored as the parent for measures.
class FeatureSaveTest : public ::testing::Test {
 protected:
  FeatureSaveTest() {
    // The job carries a work team, so a test can see that a measure saved under it gets the same
    // one.
    app_.Put(kJobs, "job-1", {{"_workTeamOrgNumPL", "987654321"}});
    // Drops what the setup raised, so the first UpdatedIds call sees only the test's own events.
    app_.events().Take();
    // Job numbers start with the year. It is taken from the app's clock in the device's time zone,
    // so the expected numbers do not depend on the day the tests run.
    year_ = oqtime::ToCivil(app_.app().clock().Now(), oqtime::DeviceLocation()).year;
  }

  // The encoded feature, its geometry as ArcGIS JSON unless `wkb`.
  std::string Feature(std::string_view collection, const ValueMap& attributes,
                      const std::optional<geometry::Geometry>& geom, bool wkb = false) {
    pb::PBSlimFeature feature;
    *feature.mutable_values() = app_.Values(collection, attributes);
    if (geom) {
      feature.mutable_geometry()->set_geom(wkb ? geometry::MarshalWkb(*geom)
                                               : geometry::GeomToAgsJson(*geom).value());
    }
    return wire::Encode(feature).value();
  }
  ByteResult Save(const std::string& bytes, const std::string& collection = kStands) {
    return SavePBSlimFeature_PBSlimFeature(app_.env(), app_.state(), bytes, collection);
  }
  // Taking the events empties them, so each call reports only what came since the last one.
  // Entries read as collection/id, and deleted ids are left out.
  std::vector<std::string> UpdatedIds() {
    std::vector<std::string> ids;
    for (const pb::PBCallback& event : app_.events().Take()) {
      for (const std::string& id : event.synccollectionupdate().updatedids()) {
        ids.push_back(event.synccollectionupdate().collectionname() + "/" + id);
      }
    }
    return ids;
  }

  fixture::PlannerApp app_;
  int year_ = 0;
};

// 125 and 2125 square metres are 12.5 and 212.5 hundredths of a decare, both exact halves;
// rounding to even would give 0.12 and 2.12. The negative area checks that the sign is dropped.
TEST(Decares, RoundHalvesAwayFromZero) {
  EXPECT_EQ(DecaresOf(1234), 1.23);
  EXPECT_EQ(DecaresOf(125), 0.13);
  EXPECT_EQ(DecaresOf(2125), 2.13);
  EXPECT_EQ(DecaresOf(-2125), 2.13);
}

// Follows one measure through the whole save, then sends it again in two forms that must count as
// unchanged.
TEST_F(FeatureSaveTest, ANewMeasureGetsItsNumbersTotalsAndOneEvent) {
  // The number the server hands out next for the job collection; it becomes the tail of the job
  // number.
  app_.sync().SetNextAtomicInt(kJobs, 17);
  const ByteResult answer = Save(
      Feature(kStands, {{"_globalId", "m-1"}, {"_parentGlobalId", "job-1"}, {"plants_per_da", 200}},
              fixture::Rectangle(kCorner, 50, 15)));
  ASSERT_EQ(answer.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto saved, wire::Decode<pb::PBSlimFeature>(answer.Bytes));
  EXPECT_THAT(saved.geometry().geom(), StartsWith("{"));  // ArcGIS JSON to the host.
  EXPECT_TRUE(saved.has_editconfig());
  // The year takes the leading digits and the server's number the last four: in 2025, 2025 * 10000
  // + 17 = 20250017.
  EXPECT_EQ(app_.Stored(kStands, "m-1", "_job_nr"), Value(int64_t{year_} * 10000 + 17));
  // The first measure of the job, so its number within the job is 1.
  EXPECT_EQ(app_.Stored(kStands, "m-1", "_number"), Value(1));
  // The rectangle is 50 by 15 metres, 750 square metres or 0.75 decares, and 200 plants per decare
  // give 150.
  EXPECT_EQ(app_.Stored(kStands, "m-1", "_plants_total"), Value(150));  // 0.75 daa.
  // Not sent with the measure: it comes from job-1.
  EXPECT_EQ(app_.Stored(kStands, "m-1", "_workTeamOrgNumPL"), Value("987654321"));
  EXPECT_EQ(app_.Stored(kStands, "m-1", "_modifiedBy"), Value(app_.state()->clientId));
  // Stored as WKB.
  EXPECT_EQ(
      *app_.Feature(kStands, "m-1")->Geometry.Geometry(),
      geometry::UnmarshalWkb(geometry::MarshalWkb(fixture::Rectangle(kCorner, 50, 15))).value());
  EXPECT_THAT(UpdatedIds(), ElementsAre("UMPPlantingGeom/m-1"));

  // The same feature again changes nothing and tells nobody, and still answers it.
  const ByteResult again = Save(Feature(kStands,
                                        {{"_globalId", "m-1"},
                                         {"_parentGlobalId", "job-1"},
                                         {"plants_per_da", 200},
                                         {"_job_nr", year_ * 10000 + 17},
                                         {"_number", 1},
                                         {"_title", "Standard 1"}},
                                        fixture::Rectangle(kCorner, 50, 15), true));
  ASSERT_EQ(again.Failure, "");
  // The second save sends WKB where the first sent ArcGIS JSON, so the encoding the host picks
  // does not count as a change.
  EXPECT_THAT(UpdatedIds(), ::testing::IsEmpty());
  ASSERT_OK_AND_ASSIGN(const auto answered, wire::Decode<pb::PBSlimFeature>(again.Bytes));
  EXPECT_THAT(answered.geometry().geom(), StartsWith("{"));
  // So is the answer, as the host sends it back.
  EXPECT_EQ(Save(answer.Bytes).Failure, "");
  // The answer also carries an edit config and ArcGIS JSON, and neither makes it a change.
  EXPECT_THAT(UpdatedIds(), ::testing::IsEmpty());
}

// Two stored measures of job-1 lie 500 apart. Moving m-2 onto m-1 must fail, while a near miss and
// a new measure on the same spot must pass.
TEST_F(FeatureSaveTest, AMeasureMovedOntoASiblingsGeometryIsRefused) {
  const auto first = fixture::Rectangle(kCorner, 100, 100);
  const auto second = fixture::Rectangle({kCorner.x + 500, kCorner.y}, 100, 100);
  app_.Put(kStands, "m-1", {{"_parentGlobalId", "job-1"}}, first);
  app_.Put(kStands, "m-2", {{"_parentGlobalId", "job-1"}}, second);
  // Shares its shape with m-2 but belongs to another job, so it is no sibling.
  app_.Put(kStands, "m-9", {{"_parentGlobalId", "job-2"}}, second);
  // Kept to show that the refused save did not replace the stored geometry.
  const int64_t before = app_.Feature(kStands, "m-2")->Geometry.GeometryId;

  const ByteResult refused =
      Save(Feature(kStands, {{"_globalId", "m-2"}, {"_parentGlobalId", "job-1"}}, first));
  EXPECT_EQ(refused.Failure,
            "Unable to validate skogkultur sibling geometry. geometrien er lik et annet tiltak på "
            "samme ordre. Lagring stoppet for m-2 i UMPPlantingGeom fordi geometrien er identisk "
            "med søskentiltak m-1 under parent job-1");
  EXPECT_EQ(app_.Feature(kStands, "m-2")->Geometry.GeometryId, before);
  EXPECT_THAT(UpdatedIds(), ::testing::IsEmpty());

  // A sibling that differs in one coordinate is no duplicate, nor is a new measure checked.
  auto moved = fixture::Rectangle(kCorner, 100, 100);
  // Shifts a single corner by a millionth, enough to make the shapes differ under the exact
  // comparison.
  moved.As<geometry::MultiPolygon>()->polygons[0].rings[0][2].x += 1e-6;
  EXPECT_EQ(
      Save(Feature(kStands, {{"_globalId", "m-2"}, {"_parentGlobalId", "job-1"}}, moved)).Failure,
      "");
  // m-3 has exactly the shape of m-1, but nothing is stored under its id yet, so it is not a move.
  EXPECT_EQ(
      Save(Feature(kStands, {{"_globalId", "m-3"}, {"_parentGlobalId", "job-1"}}, first)).Failure,
      "");
}

// The cases fail one step later each time: the collection, the decoding, the global id, then the
// geometry.
TEST_F(FeatureSaveTest, FailuresSayWhatFailedAndStoreNothing) {
  app_.Open(kStands);
  EXPECT_EQ(Save("", "UMNothing").Failure,
            "Unknown collection UMNothing: db for 'UMNothing' not found");
  EXPECT_THAT(Save("\x0a\x05\x12\x03", kStands).Failure,
              StartsWith("Unable to unmarshal incoming dbFeatures:  "));
  // No bytes at all make a valid feature without values, so it is the id that is missing.
  EXPECT_THAT(Save("", kStands).Failure, StartsWith("Unable to fetch globalId:  "));
  EXPECT_THAT(Save(Feature(kStands, {{"_globalId", ""}}, std::nullopt)).Failure,
              StartsWith("Unable to fetch globalId:  "));
  pb::PBSlimFeature broken;
  *broken.mutable_values() = app_.Values(kStands, {{"_globalId", "m-1"}});
  // The geometry error names the id held by the geometry message, not the one among the values, so
  // it is set here as well.
  broken.mutable_geometry()->set_globalid("m-1");
  // Cut off inside the rings, so it reads neither as WKB nor as ArcGIS JSON.
  broken.mutable_geometry()->set_geom("{\"rings\": [[[1, 2]");
  EXPECT_THAT(Save(wire::Encode(broken).value()).Failure,
              StartsWith("Unable to handle feature geometry. unable to convert from ags to geom "
                         "for m-1: "));
  // m-1 had a good id and got as far as the geometry step, yet nothing was written.
  EXPECT_FALSE(app_.Feature(kStands, "m-1"));
  EXPECT_THAT(UpdatedIds(), ::testing::IsEmpty());
}

// Null coordinates are how an empty point arrives. That is no failure: the values are stored and
// the shape is null.
TEST_F(FeatureSaveTest, AnEmptyArcGisPointIsSavedWithoutAShape) {
  pb::PBSlimFeature feature;
  *feature.mutable_values() = app_.Values(kStands, {{"_globalId", "m-1"}});
  feature.mutable_geometry()->set_geom(R"({"x": null, "y": null})");
  ASSERT_EQ(Save(wire::Encode(feature).value()).Failure, "");
  ASSERT_TRUE(app_.Feature(kStands, "m-1"));
  EXPECT_EQ(app_.Feature(kStands, "m-1")->Geometry.Geometry(), nullptr);
}

TEST_F(FeatureSaveTest, AForestFireFormIsMarkedAsThePlannersBeforeItIsStamped) {
  ASSERT_EQ(Save(Feature("UMSkogbrann", {{"_globalId", "f-1"}, {"tiltak", "Slange"}}, std::nullopt),
                 "UMSkogbrann")
                .Failure,
            "");
  // The marking puts "P: " before the answer the planner gave.
  EXPECT_EQ(app_.Stored("UMSkogbrann", "f-1", "tiltak"), Value("P: Slange"));
  EXPECT_THAT(app_.Stored("UMSkogbrann", "f-1", "_fieldsEditedByPlanner").String(),
              HasSubstr("tiltak"));
  // The stamps come after the marking, so they are not listed as the planner's.
  EXPECT_THAT(app_.Stored("UMSkogbrann", "f-1", "_fieldsEditedByPlanner").String(),
              Not(HasSubstr("_modifiedBy")));
}

// Once its PDF is filed the form is closed: a copy held from before would open it again with the
// older answers, and the next filing would send a second PDF.
TEST_F(FeatureSaveTest, AFiledForestFireFormIsNotStoredOver) {
  constexpr char kForms[] = "UMSkogbrann";
  std::vector<fixture::FieldSpec> fields = fixture::PlannerFields(kForms);
  // Added to the fixture's fields so that a form can be stored as filed.
  fields.push_back({"_pdfCreated_Boolean", "Integer"});
  app_.app().Open(kForms, fields);
  app_.Put(kForms, "f-open", {{"tiltak", "P: Slange"}});
  app_.Put(kForms, "f-filed", {{"tiltak", "P: Slange"}, {"_pdfCreated_Boolean", 1}});
  // Clears the events of the two puts, so the check for none below concerns the refused save
  // alone.
  app_.events().Take();

  EXPECT_EQ(
      Save(Feature(kForms, {{"_globalId", "f-filed"}, {"tiltak", "Bøtte"}}, std::nullopt), kForms)
          .Failure,
      "Unable to persist feature:  PDF er allerede laget for dette skjema");
  // The copy sent has no such field, so a write could have lost the flag that closes the form.
  EXPECT_EQ(app_.Stored(kForms, "f-filed", "_pdfCreated_Boolean"), Value(1));
  EXPECT_EQ(app_.Stored(kForms, "f-filed", "tiltak"), Value("P: Slange"));
  EXPECT_THAT(UpdatedIds(), ::testing::IsEmpty());

  // A form that is still open is stored as before.
  EXPECT_EQ(
      Save(Feature(kForms, {{"_globalId", "f-open"}, {"tiltak", "Bøtte"}}, std::nullopt), kForms)
          .Failure,
      "");
  // The new answer replaces the old one and gets the planner's mark again.
  EXPECT_EQ(app_.Stored(kForms, "f-open", "tiltak"), Value("P: Bøtte"));
}

// Covers a delete without an id, a delete that works and one in an unknown collection. Only the
// one that works may raise an event.
TEST_F(FeatureSaveTest, DeletingTellsTheHostOnce) {
  app_.Put(kStands, "m-1", {{"_parentGlobalId", "job-1"}});
  app_.events().Take();
  // A request without the job's id names no feature: nothing is deleted, and the server hears
  // of no delete.
  EXPECT_THAT(DeleteFeature(app_.env(), app_.state(), "", kStands),
              FailsWith("the feature has no global id"));
  EXPECT_THAT(app_.events().Take(), ::testing::IsEmpty());
  // Putting m-1 in place leaves no pending change, so one found here would stem from the refused
  // delete.
  EXPECT_FALSE(app_.app().dbs().GetSyncDb(kStands).value()->HasPendingLocalChanges().value());
  ASSERT_OK(DeleteFeature(app_.env(), app_.state(), "m-1", kStands));
  EXPECT_FALSE(app_.Feature(kStands, "m-1"));
  const std::vector<pb::PBCallback> events = app_.events().Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_THAT(events[0].synccollectionupdate().deletedids(), ElementsAre("m-1"));
  EXPECT_THAT(events[0].synccollectionupdate().updatedids(), ::testing::IsEmpty());
  EXPECT_THAT(DeleteFeature(app_.env(), app_.state(), "m-1", "UMNothing"),
              FailsWith("db for 'UMNothing' not found"));
  EXPECT_THAT(app_.events().Take(), ::testing::IsEmpty());
}

// Both measures are new and neither carries a job number, so without the job lock each save could
// ask the server for its own.
TEST_F(FeatureSaveTest, TwoNewMeasuresOfOneJobAtOnceShareOneJobNumber) {
  app_.sync().SetNextAtomicInt(kJobs, 5);
  const std::string first = Feature(kStands, {{"_globalId", "m-1"}, {"_parentGlobalId", "job-1"}},
                                    fixture::Rectangle(kCorner, 10, 10));
  // Shifted by 50, so the two measures do not share a shape.
  const std::string second = Feature(kStands, {{"_globalId", "m-2"}, {"_parentGlobalId", "job-1"}},
                                     fixture::Rectangle({kCorner.x + 50, kCorner.y}, 10, 10));
  {
    // The threads join at the end of the block, so both saves are done before anything is read
    // back.
    std::jthread a([&] { EXPECT_EQ(Save(first).Failure, ""); });
    std::jthread b([&] { EXPECT_EQ(Save(second).Failure, ""); });
  }
  const Value job_nr = app_.Stored(kStands, "m-1", "_job_nr");
  EXPECT_EQ(job_nr, Value(int64_t{year_} * 10000 + 5));
  EXPECT_EQ(app_.Stored(kStands, "m-2", "_job_nr"), job_nr);
  std::vector<Value> numbers = {app_.Stored(kStands, "m-1", "_number"),
                                app_.Stored(kStands, "m-2", "_number")};
  // Either thread may get the lock first, so only the set of numbers is fixed. Sorting them as
  // text is enough for 1 and 2.
  std::ranges::sort(numbers, {}, [](const Value& v) { return v.String(); });
  EXPECT_THAT(numbers, ElementsAre(Value(1), Value(2)));
  // The save that comes second must reuse the number stored with the first, not fetch another.
  EXPECT_EQ(app_.sync().server().RequestCount("/sync/{collection}/atomic_int"), 1u);
}

// A measure gets order ids only if its order is stored locally and activated. The three cases are
// an activated order, one that is not, and one that is not stored.
TEST_F(FeatureSaveTest, AMeasureOfAnActivatedStoredOrderGetsItsOrderIds) {
  constexpr char kOrders[] = "UMOrdre";
  std::vector<fixture::FieldSpec> fields = fixture::PlannerFields(kStands);
  // The order ids need fields in the collection before they can be stored.
  for (const char* name : {"_headId", "_orderId", "_serviceOrderId"}) fields.push_back({name});
  app_.app().Open(kStands, fields);
  app_.app().servers().PublishLayer(kOrders);
  const auto client = std::make_shared<standin::InMemoryPlannerClient>();
  app_.Update([&](PlannerState& state) {
    state.sdClient = client;
    state.sdCtrl = std::make_shared<fixture::OrderControllerStub>();
    // The config is copied, extended and swapped in, so the one already shared is not edited.
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    pb::ConfigSyncCollection* orders = config->mutable_sync()->add_collections();
    orders->set_name(kOrders);
    orders->set_appfeature("Ordre");
    state.orgConfig = std::move(config);
  });
  // Apart from their ids, the two orders differ only in status: 2 is activated, 1 is not.
  for (const auto& [head, status] : {std::pair{"ph-1", 2}, {"ph-2", 1}}) {
    purchaseorder::SDPurchaseOrder order;
    order.Head.PurchaseHeadID = head;
    order.Head.OrderNum = 7;
    order.Head.HeadStatusNum = status;
    ASSERT_EQ(localorders::PersistPurchaseOrderLocally(app_.env(), app_.state(), head,
                                                       ToJson(order).value())
                  .Failure,
              "");
    // Both orders get a bundle, so a missing id for ph-2 can only come from its status.
    client->PutBundle(head, {.ContractorOrderID = Sprintf("co-%s", head),
                             .ServiceOrderID = Sprintf("so-%s", head)});
  }
  const struct {
    std::string head, measure, order_id;
  } cases[] = {{"ph-1", "m-1", "co-ph-1"}, {"ph-2", "m-2", ""}, {"ph-9", "m-9", ""}};
  for (const auto& c : cases) {
    // All three measures have the same shape under job-1. They pass because each is new.
    ASSERT_EQ(
        Save(Feature(kStands,
                     {{"_globalId", c.measure}, {"_parentGlobalId", "job-1"}, {"_headId", c.head}},
                     fixture::Rectangle(kCorner, 50, 15)))
            .Failure,
        "")
        << c.head;
    // A value that is missing or not text is read as empty, so the cases expecting "" also accept
    // a field that was never set.
    const Value stored = app_.Stored(kStands, c.measure, "_orderId");
    EXPECT_EQ(stored.IfText() ? *stored.IfText() : "", c.order_id) << c.head;
  }
  EXPECT_EQ(app_.Stored(kStands, "m-1", "_serviceOrderId"), Value("so-ph-1"));
  // Three saves but one call: only ph-1 gets as far as asking the client.
  EXPECT_EQ(client->Calls("OrderNumBundleByHeadID"), 1);
}

}  // namespace
}  // namespace ovra::planner
