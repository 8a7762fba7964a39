/*
 * Tests how a page's records are read by collection, how page types map to slots, and what the
 * lock protects. Pair() and Page() build records that carry little more than a global id, so each
 * test can tell by that id which record it got back. The tests of EditState fill slots through
 * Lock() and then look at them again through the same state, in the last test from three threads
 * at once.
 */
#include "zedavudav/editstate/edit_state.h"

#include <gmock/gmock.h>

#include <thread>

#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::editstate {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The id goes in as the value "_globalId", the one that ParentGlobalId() is expected to read back
// through the collection.
EditFeaturePair Pair(const model::CollectionPtr& col, const std::string& global_id,
                     const std::string& title = "") {
  EditFeaturePair pair{col, {}};
  *pair.feature.mutable_values() = fixture::ValuesOf(*col, {{"_globalId", global_id}});
  pair.feature.set_title(title);
  return pair;
}

// A page with a parent only; its children and GlobalIdForChild stay empty.
EditFeature Page(const std::string& job_id) {
  return {.parent = Pair(fixture::CollectionWith({}, "UMRAravadaded"), job_id)};
}

svc::DetailsPageRequest Request(svc::DetailsPageType type) {
  svc::DetailsPageRequest request;
  request.set_tabletype(type);
  return request;
}

TEST(EditFeature, AnswersItsParentAndChildrenByCollection) {
  const auto planting = fixture::CollectionWith({}, "UMPPlantingGeom");
  const auto clearing = fixture::CollectionWith({}, "UMPUngskogpleieGeom");
  // A second collection object of the same name, so that the test can tell which of the two
  // ChildrenByColName() hands back.
  const auto planting_again = fixture::CollectionWith({}, "UMPPlantingGeom");
  EditFeature page = Page("job-1");
  page.Children = {Pair(planting, "a", "first"), Pair(clearing, "b"),
                   Pair(planting_again, "c", "last")};

  EXPECT_EQ(page.ParentGlobalId(), "job-1");
  EXPECT_THAT(page.UniqueChildColNames(),
              UnorderedElementsAre("UMPPlantingGeom", "UMPUngskogpleieGeom"));

  const EditFeature::ColChildren plantings = page.ChildrenByColName("UMPPlantingGeom");
  ASSERT_EQ(plantings.features.size(), 2);
  EXPECT_EQ(plantings.features[0].title(), "first");
  EXPECT_EQ(plantings.features[1].title(), "last");
  EXPECT_EQ(plantings.col, planting_again);

  // The same name in lower case finds nothing, since the comparison is exact.
  const EditFeature::ColChildren none = page.ChildrenByColName("umpplantinggeom");
  EXPECT_THAT(none.features, IsEmpty());
  EXPECT_EQ(none.col, nullptr);

  // A parent without values, or without a collection, has no id to read.
  page.parent.feature.clear_values();
  EXPECT_EQ(page.ParentGlobalId(), "");
  EXPECT_EQ(EditFeature().ParentGlobalId(), "");
  EXPECT_THAT(EditFeature().UniqueChildColNames(), IsEmpty());
}

TEST(EditState, EachPageTypeWithAPageHasItsOwnSlot) {
  EditState state;
  auto slots = state.Lock();
  const svc::DetailsPageType with_page[] = {
      svc::SilviCultureJobs, svc::SilviCultureJobsChild, svc::SilviCulturePlantStorages,
      svc::SilviCultureInvoiceLine, svc::SilviCultureSkogfond};
  for (const svc::DetailsPageType type : with_page) {
    const svc::DetailsPageRequest request = Request(type);
    // Each slot is seen empty just before it is filled. Were two types to share a slot, the second
    // of them would find the page of the first here.
    EXPECT_EQ(slots->CurFeature(&request), nullptr) << type;
    *slots->Slot(type) = Page(svc::DetailsPageType_Name(type));
  }
  // A second pass, once all slots are full, shows that no later page replaced an earlier one.
  for (const svc::DetailsPageType type : with_page) {
    const svc::DetailsPageRequest request = Request(type);
    ASSERT_NE(slots->CurFeature(&request), nullptr) << type;
    EXPECT_EQ(slots->CurFeature(&request)->ParentGlobalId(), svc::DetailsPageType_Name(type));
  }
  EXPECT_EQ(slots->curEditFeature->ParentGlobalId(), "SilviCultureJobs");
  EXPECT_EQ(slots->CurFeature(nullptr), nullptr);

  const fixture::LogCapture log;
  // 3 and 4 are types with a name but no page, and 99 has no name at all. Slot() is silent, so the
  // log holds one warning for each type, from CurFeature().
  for (const int type : {3, 4, 99}) {
    const svc::DetailsPageRequest request = Request(static_cast<svc::DetailsPageType>(type));
    EXPECT_EQ(slots->Slot(request.tabletype()), nullptr);
    EXPECT_EQ(slots->CurFeature(&request), nullptr);
  }
  EXPECT_EQ(log.Text(),
            "WARN No details page is kept for page type SilviCulturePlantCounts\n"
            "WARN No details page is kept for page type SilviCulturePlantTypes\n"
            "WARN No details page is kept for page type 99\n");
}

TEST(EditState, AnOrganisationSwitchEmptiesThePagesOfItsJobsStoragesAndForestFund) {
  EditState state;
  {
    auto slots = state.Lock();
    for (const auto type :
         {svc::SilviCultureJobs, svc::SilviCultureJobsChild, svc::SilviCulturePlantStorages,
          svc::SilviCultureInvoiceLine, svc::SilviCultureSkogfond}) {
      *slots->Slot(type) = Page("job");
    }
    slots->lastJobId.set_globalid("job");
  }
  // This call takes the lock itself, and the lock is not reentrant, so the block above has to end
  // and release its own first.
  state.ForgetOrganisationPages();
  auto slots = state.Lock();
  EXPECT_FALSE(slots->curEditFeature);
  EXPECT_FALSE(slots->plantStorage);
  EXPECT_FALSE(slots->forestFund);
  EXPECT_TRUE(slots->jobChild);
  EXPECT_TRUE(slots->invoiceLine);
  EXPECT_EQ(slots->lastJobId.globalid(), "job");
}

// An operation holds the lock from start to end, so another never sees it half done.
TEST(EditState, OperationsThatHoldTheLockDoNotInterleave) {
  EditState state;
  constexpr int kRounds = 200;
  const auto edit = [&](const std::string& job) {
    for (int i = 0; i < kRounds; ++i) {
      auto slots = state.Lock();
      slots->lastJobId.set_globalid(job);
      slots->curEditFeature = Page(job);
      // Yielding between the writes and the check, with the lock still held, invites the other
      // threads in. If one got through, the ids would differ or the page would be gone.
      std::this_thread::yield();
      EXPECT_EQ(slots->curEditFeature->ParentGlobalId(), slots->lastJobId.globalid());
    }
  };
  std::thread first(edit, "job-1");
  std::thread second(edit, "job-2");
  // The main thread empties pages while the other two edit, which tests ForgetOrganisationPages()
  // against operations that are under way.
  for (int i = 0; i < kRounds; ++i) state.ForgetOrganisationPages();
  first.join();
  second.join();
  // Which thread finishes last is open, so either job may remain. The job is there even if the
  // pages were emptied last, because ForgetOrganisationPages() leaves lastJobId alone.
  EXPECT_THAT((std::vector{state.Lock()->lastJobId.globalid()}),
              ::testing::AnyOf(ElementsAre("job-1"), ElementsAre("job-2")));
}

}  // namespace
}  // namespace ovra::editstate
