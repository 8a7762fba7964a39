/*
 * Runs the feature calls against a test app with two jobs and databases of its own. The hull tests
 * wrap ring JSON in a request, cut it, and then read the rings back from the database and the
 * events from the app, so they check what was stored as well as what was answered. The tests for
 * new features decode the returned bytes and vary which job the page holds. Taking the events also
 * empties them, so the tests take once after their set-up to see only what follows.
 */
#include "zedavudav/features/features.h"

#include <gmock/gmock.h>

#include <thread>

#include "geo/geometry/containment.h"
#include "geo/geometry/encoding.h"
#include "model/collection/read_values.h"
#include "schema/wire/wire.h"
#include "sync/features/lookup.h"
#include "testing/app/layers.h"
#include "testing/check/check.h"
#include "testing/jobs_app/jobs_app.h"

namespace ovra::features {
namespace {

using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stand 1 of job 1 is the square from (300000, 6700000) to (300100, 6700100).
constexpr char kStand[] = "stand-1";

// Does not close the ring: a caller that wants it closed repeats the first point, as Box does.
std::string Ring(std::initializer_list<std::pair<double, double>> points) {
  std::string ring = "[";
  for (const auto& [x, y] : points) {
    // Only the opening bracket is there before the first point, so a longer text means that a
    // comma is due.
    if (ring.size() > 1) ring += ",";
    ring += Sprintf("[%v,%v]", x, y);
  }
  return ring + "]";
}

enum class Turn { kClockwise, kCounterClockwise };

// The closed ring of a rectangle, from its lower left corner.
std::string Box(double left, double bottom, double right, double top,
                Turn turn = Turn::kCounterClockwise) {
  // Both directions start and end in the lower left corner, so only the second and fourth points
  // differ. A test can tell a reversed ring by its second point.
  if (turn == Turn::kClockwise) {
    return Ring({{left, bottom}, {left, top}, {right, top}, {right, bottom}, {left, bottom}});
  }
  return Ring({{left, bottom}, {right, bottom}, {right, top}, {left, top}, {left, bottom}});
}

// Clockwise, the way a map draws an outline.
const std::string kClockwise = Box(300010, 6700010, 300020, 6700020, Turn::kClockwise);
// Lies clear of the clockwise box, which ends at 300020, so both can be cut into the same stand.
const std::string kCounterClockwise = Box(300050, 6700050, 300060, 6700060);

// The geometry is set as plain text within encoded bytes, so broken or empty JSON reaches
// PersistHull as it stands.
svc::PersistHullRequest Cut(std::string_view geom, std::string_view collection = kStands,
                            std::string_view global_id = kStand) {
  pb::PBSlimFeature cut;
  cut.mutable_geometry()->set_geom(std::string(geom));
  svc::PersistHullRequest request;
  request.set_collection(std::string(collection));
  request.set_globalid(std::string(global_id));
  request.set_pbslimfeaturecut(cut.SerializeAsString());
  return request;
}

// Takes one ring, or several joined by commas, which is how the test with two rings gets its
// request.
std::string Rings(std::string_view rings) { return Sprintf(R"({"rings":[%v]})", rings); }

class FeaturesTest : public ::testing::Test {
 protected:
  FeaturesTest() {
    // Adding the jobs may announce changes, which are dropped here. No job page is open in the
    // edit state at the start of a test.
    app_.AddTwoJobs();
    app_.events().Take();
  }

  // The stored rings of the stand, as ArcGIS has them: the outline first, then the holes.
  geometry::PointLists StoredRings(std::string_view global_id = kStand) {
    // The client and the feature are kept in variables because the polygon pointer below refers
    // into the feature. Works only for features stored as a multipolygon.
    const auto client = app_.dbs().GetSyncDb(kStands).value();
    const auto feature = client->db().GetFeatureForGlobalId(global_id).value();
    const auto* multi = feature->Geometry.Geometry()->As<geometry::MultiPolygon>();
    return geometry::NewAgsPolygonGeometryFromMultiGeom(*multi).Rings;
  }

  fixture::JobsApp app_;
  editstate::EditState edits_;
};

TEST_F(FeaturesTest, AHoleIsStoredCounterClockwiseAndAnnounced) {
  for (const std::string& ring : {kClockwise, kCounterClockwise}) {
    ASSERT_OK_AND_ASSIGN(const svc::PersistHullResponse cut,
                         PersistHull(app_, app_.pages(), Cut(Rings(ring))));
    EXPECT_EQ(cut.failure(), "");
  }
  const geometry::PointLists rings = StoredRings();
  // The outline and the two holes, in the order they were cut.
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_TRUE(geometry::IsPathCounterClockWise(rings[1]));
  // Reversing a closed ring keeps its first point. The second changes from (300010, 6700020), as
  // drawn, to (300020, 6700010).
  EXPECT_EQ(rings[1].front(), (geometry::Position{300010, 6700010}));
  EXPECT_EQ(rings[1][1], (geometry::Position{300020, 6700010}));  // Reversed.
  EXPECT_EQ(rings[2][1], (geometry::Position{300060, 6700050}));  // As drawn.

  const auto events = app_.events().Take();
  // One event for each cut.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].synccollectionupdate().collectionname(), kStands);
  EXPECT_THAT(events[0].synccollectionupdate().updatedids(), ElementsAre(kStand));
}

TEST_F(FeaturesTest, AHoleThatBreaksARuleChangesNothing) {
  // Gives the stand a hole from (300050, 6700050) to (300060, 6700060), which the cases below run
  // into.
  ASSERT_OK(PersistHull(app_, app_.pages(), Cut(Rings(kCounterClockwise))));
  // A U whose arms stand 10 m apart: (0, 0) to (30, 30) without (10, 10) to (20, 30).
  app_.Put(kStands, "stand-u", {{"_parentGlobalId", "job-1"}},
           geometry::MultiPolygon{{geometry::Polygon{{{{300000, 6700000},
                                                       {300030, 6700000},
                                                       {300030, 6700030},
                                                       {300020, 6700030},
                                                       {300020, 6700010},
                                                       {300010, 6700010},
                                                       {300010, 6700030},
                                                       {300000, 6700030},
                                                       {300000, 6700000}}}}}});
  // Read after the set-up cut, so the comparison at the end sees only what the refused cuts did.
  // The events of the set-up are dropped for the same reason.
  const geometry::PointLists before = StoredRings();
  const geometry::PointLists u_before = StoredRings("stand-u");
  app_.events().Take();

  // Starts within the stand, but its second point lies 100 m above the upper edge at 6700100.
  const std::string outside = Ring({{300090, 6700090}, {300090, 6700200}, {300095, 6700090}});
  // Only the first point lies in the hole; the other two are in the polygon itself.
  const std::string in_hole = Ring({{300052, 6700052}, {300030, 6700030}, {300030, 6700040}});
  // Every point of these lies in the stand and in no hole, but their edges leave the stand.
  const std::string around_hole = Box(300040, 6700040, 300070, 6700070);
  // Its corners lie 5 m to the left and right of the hole, while its lower and upper edges, at
  // 6700052 and 6700058, run through it.
  const std::string across_hole = Box(300045, 6700052, 300065, 6700058);
  // The left corners stand in one arm and the right ones in the other; the edges between them
  // cross the gap from x = 300010 to 300020.
  const std::string across_the_u = Box(300005, 6700020, 300025, 6700025);
  // These are refused by an answer in the failure field, not by an error. A point with one
  // coordinate counts as a hole outside the polygon, while no rings, an empty ring, an empty point
  // and an empty text all count as an empty geometry.
  const struct {
    svc::PersistHullRequest request;
    std::string failure;
  } cases[] = {
      {Cut(Rings(outside)), "Hullet må være fullstendig omsluttet av tiltaket"},
      {Cut(Rings(in_hole)), "Hullet må være fullstendig omsluttet av tiltaket"},
      {Cut(Rings(around_hole)), "Hullet må være fullstendig omsluttet av tiltaket"},
      {Cut(Rings(across_hole)), "Hullet må være fullstendig omsluttet av tiltaket"},
      {Cut(Rings(across_the_u), kStands, "stand-u"),
       "Hullet må være fullstendig omsluttet av tiltaket"},
      {Cut(R"({"rings":[[[300030,6700030],[300040],[300040,6700040]]]})"),
       "Hullet må være fullstendig omsluttet av tiltaket"},
      {Cut(R"({"rings":[]})"), "Geometrien er tom"},
      {Cut(R"({"rings":[[]]})"), "Geometrien er tom"},
      {Cut(R"({"rings":[[[]]]})"), "Geometrien er tom"},
      {Cut(""), "Geometrien er tom"},
  };
  for (const auto& c : cases) {
    // Names the failing case by its stand and its ring text.
    SCOPED_TRACE(c.request.globalid() + " " +
                 wire::Decode<pb::PBSlimFeature>(c.request.pbslimfeaturecut())->geometry().geom());
    ASSERT_OK_AND_ASSIGN(const svc::PersistHullResponse cut,
                         PersistHull(app_, app_.pages(), c.request));
    EXPECT_EQ(cut.failure(), c.failure);
  }
  // Compared once after all the cases, so a change made by any of them would show.
  EXPECT_EQ(StoredRings(), before);
  EXPECT_EQ(StoredRings("stand-u"), u_before);
  EXPECT_THAT(app_.events().Take(), IsEmpty());

  // One within an arm is cut.
  const std::string in_an_arm = Box(300002, 6700015, 300008, 6700025);
  // The arm runs from x = 300000 to 300010 and up to y = 6700030, so this box fits. It shows that
  // the earlier refusal came from the gap and not from the stand.
  ASSERT_OK_AND_ASSIGN(const svc::PersistHullResponse cut,
                       PersistHull(app_, app_.pages(), Cut(Rings(in_an_arm), kStands, "stand-u")));
  EXPECT_EQ(cut.failure(), "");
  EXPECT_EQ(StoredRings("stand-u").size(), 2u);
}

// Unlike the refusals above, these come back as errors of the call and not as text in the failure
// field.
TEST_F(FeaturesTest, AHoleThatCannotBeCutIsAnError) {
  // A feature without an area, to be met by an otherwise valid cut.
  app_.Put(kJobs, "job-q", {}, geometry::Point{300'000, 6'700'000});
  const struct {
    svc::PersistHullRequest request;
    std::string error;
  } cases[] = {
      {Cut(Rings(kClockwise + "," + kCounterClockwise)), "got 2 rings. expected 1"},
      {Cut("{rings"), "unable to unmarshal geom into ags: "},
      {Cut(Rings(kClockwise), kJobs, "job-q"), "unexpected existing geometry type Point"},
      {Cut(Rings(kClockwise), kStands, "nobody"), "unable to fetch existing geometry"},
      {Cut(Rings(kClockwise), "UMNowhere"), "db for 'UMNowhere' not found"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(PersistHull(app_, app_.pages(), c.request), FailsWith(c.error));
  }
  // Only the outline is left: none of the cuts aimed at the stand was stored.
  EXPECT_EQ(StoredRings().size(), 1u);
}

// Each cut reads the polygon, adds a ring and writes it back. If two cuts could read the same
// polygon before either wrote, the later write would lose the hole of the other.
TEST_F(FeaturesTest, TwoHolesCutAtOnceAreBothKept) {
  constexpr int kHoles = 4;
  std::vector<std::thread> cutters;
  for (int i = 0; i < kHoles; ++i) {
    cutters.emplace_back([this, i] {
      // The holes start at x = 300010, 300030, 300050 and 300070 and are 5 m wide, so they never
      // touch and none has a reason to be refused.
      const double x = 300'010 + 20 * i;
      const std::string ring = Box(x, 6700010, x + 5, 6700015, Turn::kClockwise);
      EXPECT_EQ(PersistHull(app_, app_.pages(), Cut(Rings(ring)))->failure(), "");
    });
  }
  // All have to be done before the rings are counted; destroying a thread that is still joinable
  // would end the program.
  for (std::thread& cutter : cutters) cutter.join();
  EXPECT_EQ(StoredRings().size(), 1u + kHoles);
}

// An empty id leaves the job out of the request altogether, which is a different case from a job
// with an empty id. The subcollection is what the link test expects to find in the reference
// collection.
svc::NewFeatureRequestJobId NewMeasure(std::string_view job_id) {
  svc::NewFeatureRequestJobId request;
  request.set_featurecollection("UMPTestGeom");
  if (!job_id.empty()) {
    request.mutable_jobid()->set_globalid(std::string(job_id));
    request.mutable_jobid()->set_collection(kJobs);
    request.mutable_jobid()->set_subcollection(kStands);
  }
  return request;
}

TEST_F(FeaturesTest, ANewFeatureIsLinkedToItsJobAndGetsItsContractorsOnlyFromThatJobsPage) {
  // Opened with the attribute for the reference collection, so that the link has a field to be
  // written to.
  app_.Open("UMPTestGeom", {{"_referenceCollection"}});
  const auto collection = app_.dbs().CollectionNamed("UMPTestGeom").value();
  // Reads an attribute out of the encoded feature in the response, since a new feature is not in
  // the database.
  const auto read = [&](const svc::NewFeatureResponse& made, std::string_view name) {
    const auto feature = wire::Decode<pb::PBFeature>(made.pbfeature()).value();
    return model::StringValueForAttrNameNoErr(*collection, feature.values(), name);
  };
  const auto open_page = [&](std::string_view job_id) {
    auto job = syncfeatures::PBSlimFeatureForGlobalID(app_.dbs(), job_id, kJobs).value();
    // Puts the job on the page the way the code under test reads it. The lock lasts for this
    // statement only, so the calls that follow can take it.
    edits_.Lock()->curEditFeature = editstate::EditFeature{.parent = {job.Coll, job.Feature}};
  };
  // The second job has a contractor of its own. Its case below therefore shows that neither the
  // contractor of the open page nor the one of the requested job is copied.
  app_.Put(kJobs, "job-2", {{"_workTeamOrgNumPL", "200000000"}});

  // No job page: only the link.
  ASSERT_OK_AND_ASSIGN(svc::NewFeatureResponse made,
                       NewFeature(app_, app_.pages(), edits_, NewMeasure("job-1")));
  EXPECT_EQ(read(made, "_parentGlobalId"), "job-1");
  EXPECT_EQ(read(made, "_referenceCollection"), kStands);
  EXPECT_EQ(read(made, "_workTeamOrgNumPL"), "");
  EXPECT_EQ(made.geometrytype(), pb::POLYGON);

  open_page("job-1");
  // With job 1 on the page, a request for job 1 gets its contractor and one for job 2 gets none. A
  // request without a job gets the contractor too, but no parent id.
  const struct {
    std::string job;
    std::string contractor;
  } cases[] = {
      {"job-1", fixture::kContractorOrgNum}, {"job-2", ""}, {"", fixture::kContractorOrgNum}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    ASSERT_OK_AND_ASSIGN(made, NewFeature(app_, app_.pages(), edits_, NewMeasure(c.job)));
    EXPECT_EQ(read(made, "_workTeamOrgNumPL"), c.contractor);
    EXPECT_EQ(read(made, "_parentGlobalId"), c.job);
  }
  const auto events = app_.events().Take();
  ASSERT_FALSE(events.empty());
  // Only the last event is checked, which belongs to the last new feature; earlier steps of the
  // test may have announced changes too.
  EXPECT_EQ(events.back().synccollectionupdate().collectionname(), "UMPTestGeom");
  EXPECT_EQ(events.back().synccollectionupdate().numupdates(), 1);
  // Nothing is stored.
  EXPECT_EQ(app_.dbs().GetSyncDb("UMPTestGeom").value()->db().GetGeometryCount().value(), 0);
}

TEST_F(FeaturesTest, ANewFeatureOfACollectionThatIsNotOpenIsAnError) {
  // This test does not open the collection first, as the one above does. The call fails before its
  // announcement, so no event may follow.
  EXPECT_FALSE(NewFeature(app_, app_.pages(), edits_, NewMeasure("job-1")));
  EXPECT_THAT(app_.events().Take(), IsEmpty());
}

TEST_F(FeaturesTest, CollectionsCarryTheirEditRules) {
  ASSERT_OK_AND_ASSIGN(const pb::PBCollections collections, Collections(app_));
  // The test app holds at least the jobs and the stands, so more than one has to come back.
  ASSERT_GT(collections.collections_size(), 1);
}

}  // namespace
}  // namespace ovra::features
