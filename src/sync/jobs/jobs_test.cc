/*
 * Drives JobsSync and checks the stored filters, the fetched rows and the repair flags. The
 * fixture is also the Provider that jobs_ calls, so a test steers it by changing collections_,
 * activated_ and refuse_puts_. Add puts a collection on the server and in the registry; a name
 * that is only in collections_ is one whose database cannot be had. The last test checks
 * SyncFilter by itself.
 */
#include <set>

#include "sync/jobs/jobs_sync.h"
#include "sync/jobs/sync_filter.h"
#include "sync/messages/filters.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/http/memory_cache.h"
#include "testing/registry/registry.h"

namespace ovra::jobsync {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Key;

class JobsTest : public ::testing::Test, public Provider {
 public:
  // Only the first two letters count: "EHJob" gives EHGeom and EHCount but not EVGeom, and the
  // empty name, with which everything begins, gives all.
  orgconfig::ConfigSyncCollections CollectionsToSyncByActivatedJobs(
      std::string_view name) const override {
    orgconfig::ConfigSyncCollections configs;
    for (const std::string& collection : collections_) {
      if (collection.starts_with(name.substr(0, 2))) configs.Add()->set_name(collection);
    }
    return configs;
  }
  std::shared_ptr<cache::CacheRequestHandler> GetCacheServer() const override { return cache_; }
  Result<std::shared_ptr<SyncFilterDb>> GetSyncDb(std::string_view collection) const override {
    ASSIGN_OR_RETURN(std::shared_ptr<SyncFilterDb> db, registry_->GetSyncDb(collection));
    // Wrapped anew at each call, so emptying refuse_puts_ is enough to let the next write through.
    if (refuse_puts_.contains(collection)) return std::make_shared<RefusingPuts>(std::move(db));
    return db;
  }
  Result<TextList> GlobalIdsForAllJobs() const override { return activated_; }

 protected:
  // The server has one row for each of the jobs "a" and "b", named like its job.
  void Add(const std::string& collection, const TextList& filtered_jobs) {
    server_.SetLayer(collection, fixture::LayerWith({{"_parentGlobalId"}, {"_visibilityMode"}}));
    for (const char* job : {"a", "b"}) server_.Put(collection, job, {{"_parentGlobalId", job}});
    pb::PBSyncInputFilter filter;
    for (const std::string& job : filtered_jobs) {
      *filter.add_attributequeryfilter() = JobFilter("_parentGlobalId", job);
    }
    registry_.Add(collection, filter);
    collections_.push_back(collection);
  }

  // The values in stored order, whatever their attribute, so "always" stands among the job ids.
  TextList FilterOf(std::string_view collection) const {
    const pb::PBSyncInputFilter filter = GetSyncDb(collection).value()->GetSyncFilter().value();
    TextList values;
    for (const auto& one : filter.attributequeryfilter()) values.push_back(one.stringval());
    return values;
  }
  auto RowsOf(std::string_view collection) const {
    return registry_.Column(collection, "_parentGlobalId");
  }

  // A database whose stored filter cannot be replaced.
  struct RefusingPuts : SyncFilterDb {
    explicit RefusingPuts(std::shared_ptr<SyncFilterDb> db) : db(std::move(db)) {}
    Result<bool> AddSyncFilter(const pb::PBAttributeQueryFilter& one) override {
      return db->AddSyncFilter(one);
    }
    Result<pb::PBSyncInputFilter> GetSyncFilter() const override { return db->GetSyncFilter(); }
    // Only replacing the whole filter fails, which is how Migration writes; adding and removing
    // single alternatives are passed on.
    Status PutSyncFilter(const pb::PBSyncInputFilter&) override { return Errorf("disk is full"); }
    Result<bool> RemoveSyncFilter(const pb::PBAttributeQueryFilter& one, bool reset) override {
      return db->RemoveSyncFilter(one, reset);
    }
    Result<int64_t> SyncNewAttribute(const Context& ctx, const pb::PBSyncInputFilter& filter,
                                     const syncclient::SyncOutputHandler& handler) override {
      return db->SyncNewAttribute(ctx, filter, handler);
    }
    const std::shared_ptr<SyncFilterDb> db;
  };

  const fixture::LogCapture log_;
  standin::SyncServer server_;
  fixture::Registry registry_{server_};
  const std::shared_ptr<standin::MemoryCache> cache_ = std::make_shared<standin::MemoryCache>();
  TextList collections_;
  std::set<std::string, std::less<>> refuse_puts_;
  Result<TextList> activated_;
  const JobsSync jobs_{{}, *this};
};

TEST_F(JobsTest, AJobIsAddedToAndRemovedFromItsCompanysCollections) {
  for (const char* collection : {"EHGeom", "EHCount", "EVGeom"}) Add(collection, {"a"});

  ASSERT_OK(jobs_.addOrRemoveJob("EHJob", "b", true));
  for (const char* collection : {"EHGeom", "EHCount"}) {
    EXPECT_THAT(FilterOf(collection), ElementsAre("a", "b"));
    EXPECT_THAT(RowsOf(collection), ElementsAre(Key("a"), Key("b")));
  }
  EXPECT_THAT(FilterOf("EVGeom"), ElementsAre("a"));

  // The second removal finds no such alternative and must still succeed. b is left, so "always"
  // does not come in.
  for (int i = 0; i < 2; ++i) ASSERT_OK(jobs_.addOrRemoveJob("EHJob", "a", false));
  EXPECT_THAT(FilterOf("EHGeom"), ElementsAre("b"));
  EXPECT_THAT(RowsOf("EHGeom"), ElementsAre(Key("a"), Key("b")));
}

TEST_F(JobsTest, AFailureKeepsTheFilterAndStopsNoOtherCollection) {
  // Only listed, not added to the registry, so GetSyncDb fails for it.
  collections_ = {"EHClosed"};
  Add("EHGeom", {"a"});
  server_.server().Inject(standin::Fault::WithStatus(403));
  const Status offline = jobs_.addOrRemoveJob("EHJob", "b", true);
  EXPECT_THAT(offline, FailsWith("EHClosed: unable to get sync db for EHClosed: "));
  EXPECT_THAT(offline, FailsWith("EHGeom: unable to add filter: "));
  EXPECT_THAT(FilterOf("EHGeom"), ElementsAre("a", "b"));

  server_.server().ClearFaults();
  // Still fails, because of EHClosed. In EHGeom b's alternative is already stored, yet its row is
  // fetched now.
  EXPECT_FALSE(jobs_.addOrRemoveJob("EHJob", "b", true));
  EXPECT_THAT(RowsOf("EHGeom"), ElementsAre(Key("a"), Key("b")));
}

TEST_F(JobsTest, UnfilteredCollectionsAreRepairedOnce) {
  collections_ = {"EHClosed"};
  Add("EHGeom", {"a"});
  ASSERT_OK(jobs_.Migration());
  // EHGeom filters by job and EHClosed is passed over, so there is nothing to fix, and that sets
  // no flag.
  EXPECT_THAT(cache_->Entries(), IsEmpty());

  Add("EHCount", {});
  // EHCount has no alternative, so this time the job list is needed, and its failure must reach
  // the caller.
  activated_ = std::unexpected(Errorf("unreadable"));
  EXPECT_THAT(jobs_.Migration(), FailsWith("unreadable"));
  activated_ = TextList{"b", "a"};
  ASSERT_OK(jobs_.Migration());
  EXPECT_THAT(FilterOf("EHCount"), ElementsAre("always", "b", "a"));
  EXPECT_THAT(FilterOf("EHGeom"), ElementsAre("a"));
  EXPECT_EQ(cache_->Entries()["/local_objects/migration_service_order_filter_20251108"], "1");

  // With the flag set, a new unfiltered collection is left as it is.
  Add("EHLate", {});
  ASSERT_OK(jobs_.Migration());
  EXPECT_THAT(FilterOf("EHLate"), IsEmpty());
  cache_->SetFailure(Errorf("store is gone"));
  EXPECT_THAT(jobs_.Migration(), FailsWith("store is gone"));
}

TEST_F(JobsTest, AnUnfilteredCollectionThatCouldNotBeRepairedIsTriedAgain) {
  Add("EHCount", {});
  Add("EHGeom", {});
  activated_ = TextList{"a"};
  refuse_puts_ = {"EHGeom"};
  EXPECT_THAT(jobs_.Migration(), FailsWith("EHGeom: disk is full"));
  // EHCount is repaired although EHGeom fails, but the flag waits for both. The second run picks
  // only EHGeom, as EHCount now filters by job and visibility.
  EXPECT_THAT(FilterOf("EHCount"), ElementsAre("always", "a"));
  EXPECT_THAT(cache_->Entries(), IsEmpty());

  refuse_puts_.clear();
  ASSERT_OK(jobs_.Migration());
  EXPECT_THAT(FilterOf("EHGeom"), ElementsAre("always", "a"));
  EXPECT_EQ(cache_->Entries()["/local_objects/migration_service_order_filter_20251108"], "1");
}

TEST_F(JobsTest, FiltersOfTheWrongCompanyAreRepairedUntilThatSucceeds) {
  // b belongs to EV and "deactivated" is not in the map, so both go; a is missing and comes in,
  // its "eh" matching without regard to case. EVGeom loses only a.
  Add("EHGeom", {"b", "deactivated"});
  Add("EVGeom", {"a", "b"});
  // First in the list, so its failure comes before the collections that must still be repaired.
  collections_.insert(collections_.begin(), "EVClosed");
  const JobPrefixes prefixes = {{"a", "eh"}, {"b", "EV"}};

  EXPECT_THAT(jobs_.MigrationFixWrongPrefixFilters(prefixes), FailsWith("EVClosed"));
  EXPECT_THAT(FilterOf("EHGeom"), ElementsAre("a"));
  EXPECT_TRUE(RowsOf("EHGeom").contains("a"));
  EXPECT_THAT(FilterOf("EVGeom"), ElementsAre("b"));
  EXPECT_THAT(cache_->Entries(), IsEmpty());

  collections_.erase(collections_.begin());
  ASSERT_OK(jobs_.MigrationFixWrongPrefixFilters(prefixes));
  // Were the flag not set, the empty map would make job a wrong in EHGeom and remove it.
  ASSERT_OK(jobs_.MigrationFixWrongPrefixFilters({}));
  EXPECT_THAT(FilterOf("EHGeom"), ElementsAre("a"));
}

// A filter without an alternative lets every row through, so a collection that loses its last job
// keeps, and fetches, only the rows that are visible to all.
TEST_F(JobsTest, ACollectionThatLosesItsLastJobTakesInNoOtherJobsRows) {
  Add("EHGeom", {"a"});
  Add("EVGeom", {"a"});
  for (const char* collection : {"EHGeom", "EVGeom"}) {
    server_.Put(collection, "shared", {{"_visibilityMode", "always"}});
  }
  // EHGeom loses its last job through this call, EVGeom through the repair, whose map is empty.
  // The "always" that EHGeom has by then is no job filter, so the repair leaves it.
  ASSERT_OK(jobs_.addOrRemoveJob("EHJob", "a", false));
  ASSERT_OK(jobs_.MigrationFixWrongPrefixFilters({}));

  for (const char* collection : {"EHGeom", "EVGeom"}) {
    EXPECT_THAT(FilterOf(collection), ElementsAre("always")) << collection;
    // Row c reaches the server only after the removals, so a filter that let everything through
    // would bring it in with the next sync. Row a stays because removing a filter deletes no rows.
    server_.Put(collection, "c", {{"_parentGlobalId", "c"}});
    ASSERT_OK(registry_->GetSyncDb(collection).value()->TriggerSync({}));
    EXPECT_THAT(RowsOf(collection), ElementsAre(Key("a"), Key("shared"))) << collection;
  }
}

TEST_F(JobsTest, AJobWithoutAnIdIsNoJob) {
  Add("EHGeom", {"a"});
  // The row that an empty job id would match, were it used as a filter.
  server_.Put("EHGeom", "orphan", {});
  EXPECT_THAT(jobs_.addOrRemoveJob("EHJob", "", true), FailsWith("The job has no id"));
  EXPECT_THAT(FilterOf("EHGeom"), ElementsAre("a"));
  EXPECT_THAT(RowsOf("EHGeom"), ElementsAre(Key("a")));

  Add("EHCount", {});
  activated_ = TextList{"", "b"};
  ASSERT_OK(jobs_.Migration());
  EXPECT_THAT(FilterOf("EHCount"), ElementsAre("always", "b"));
  // The entry without an id adds nothing, though its prefix fits.
  ASSERT_OK(jobs_.MigrationFixWrongPrefixFilters({{"", "EH"}, {"a", "EH"}}));
  EXPECT_THAT(FilterOf("EHGeom"), ElementsAre("a"));
  EXPECT_THAT(RowsOf("EHGeom"), ElementsAre(Key("a")));
}

TEST(SyncFilter, AcceptsActivatedCompaniesAndWhatIsAlwaysSynced) {
  SyncFilter filter({"EV"}, [](std::string_view name) { return name.ends_with("Job"); });
  EXPECT_TRUE(filter.ColShouldBeSynced("EVGeom"));
  EXPECT_TRUE(filter.ColShouldBeSynced("EHJob"));
  EXPECT_FALSE(filter.ColShouldBeSynced("EHGeom"));
  // After these two calls EHGeom is accepted, but the bare name "E" is not, although it was added
  // itself. With AllowAll it is accepted without any prefix.
  filter.AddActivatedPrefix("E");
  filter.AddActivatedPrefix("EHJob");
  EXPECT_TRUE(filter.ColShouldBeSynced("EHGeom"));
  EXPECT_FALSE(filter.ColShouldBeSynced("E"));
  EXPECT_TRUE(SyncFilter({}, AllowAll).ColShouldBeSynced("E"));
}

}  // namespace
}  // namespace ovra::jobsync
