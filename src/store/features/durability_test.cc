// Nothing that was reported as saved is lost, whatever happens to the process or the disk.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include "base/file/file.h"
#include "store/features/db_attachment.h"
#include "store/features/store_test.h"
#include "testing/check/full_disk.h"

namespace ovra::store {
namespace {

class DurabilityTest : public StoreTest {
 protected:
  static std::string IdOf(int step) { return Sprintf("f%d", step % 7); }

  // Step n saves one of seven features with n trees, and is reported once that has returned.
  [[noreturn]] void WriteForEver(int first_step, int report_to) {
    Reopen();
    for (int step = first_step;; ++step) {
      const auto item = Item(IdOf(step), {{"trees", step}, {"name", std::string(9000, 'x')}});
      if (!db->InsertOrUpdate({}, item)) _exit(1);
      if (write(report_to, &step, sizeof step) != sizeof step) _exit(1);
    }
  }

  // Kills a writer `delay` after its first report, and answers the last step that it reported.
  int KillAWriter(int first_step, useconds_t delay) {
    db.reset();
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    if (child == 0) WriteForEver(first_step, ends[1]);
    close(ends[1]);
    int step = -1;
    if (read(ends[0], &step, sizeof step) == sizeof step) {
      usleep(delay);
      kill(child, SIGKILL);
    }
    while (read(ends[0], &step, sizeof step) == sizeof step) {
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    return step;
  }

  void ExpectSound() {
    EXPECT_THAT(Query("PRAGMA integrity_check"), ElementsAre("ok"));
    EXPECT_THAT(Query("PRAGMA foreign_key_check"), IsEmpty());
  }
};

TEST_F(DurabilityTest, AWriterKilledAtAnyMomentLeavesEverySaveThatReturned) {
  ASSERT_OK(db->CreateAttributeIndexForFieldName("trees"));
  std::mt19937 random(1);
  int next = 0;
  for (int round = 0; round < 25; ++round) {
    const int last = KillAWriter(next, static_cast<useconds_t>(random() % 20'000));
    ASSERT_GE(last, next);
    Reopen();
    ExpectSound();
    for (int step = std::max(0, last - 6); step <= last; ++step) {
      // The save that was under way may have been committed too.
      const Value trees = Attribute(IdOf(step), "trees");
      EXPECT_TRUE(trees == step || (step == last - 6 && trees == last + 1)) << trees.String();
      EXPECT_THAT(db->GetGlobalIdsByIndexAttributeValue("trees", trees).value(),
                  ElementsAre(IdOf(step)));
    }
    EXPECT_EQ(db->GetCacheKeyRows().value().size(), AllIds().size());
    next = last + 1;
  }
}

TEST_F(DurabilityTest, AFullDiskIsAnErrorAndLosesNothing) {
  Save(Item("a", {{"name", "before"}}));
  const std::string large(1'000'000, 'x');
  std::vector<InsertOrUpdateItem> items;
  for (int i = 0; i < 1000; ++i) {
    // The first transaction fits. The second outgrows the engine's cache, so a row fails in it.
    items.push_back(Item(Sprintf("b%d", i), {{"name", i < 990 ? "small" : large}}));
  }

  Result<InsertResult> replaced;
  Status attached;
  BulkResult bulk;
  {
    const fixture::FullDisk full(600'000);
    replaced = db->InsertOrUpdate({}, Item("a", {{"name", large}}));
    attached = db->InsertAttachment(DBAttachment("a", "photo", large, clock.Now()));
    bulk = db->BulkSave({}, items);
  }
  EXPECT_FALSE(replaced);
  EXPECT_FALSE(attached);
  EXPECT_THAT(bulk.status, FailsWith("disk"));
  EXPECT_GE(bulk.saved, 500);

  Save(Item("after"));
  Reopen();
  ExpectSound();
  EXPECT_EQ(Attribute("a", "name"), "before");
  EXPECT_EQ(AllIds().size(), bulk.saved + 2);
}

TEST_F(DurabilityTest, AReadOnlyFileCanBeReadAndRefusesWrites) {
  Save(Item("a", {{"name", "before"}}));
  Exec("DROP INDEX deletedglobalidindex");
  db.reset();
  // A newer "write version" makes the engine open the file read-only, which permissions would not
  // do for the superuser.
  std::string bytes = file::ReadFile(path).value();
  bytes[18] = 3;
  ASSERT_OK(file::WriteFile(path, bytes));

  Reopen();
  EXPECT_THAT(db->InsertOrUpdate({}, Item("a", {{"name", "after"}})), FailsWith("readonly"));
  EXPECT_THAT(db->SetDeleted("a", "me"), FailsWith("readonly"));
  EXPECT_THAT(db->InsertValueForKey("key", "value"), FailsWith("readonly"));
  EXPECT_EQ(Attribute("a", "name"), "before");
  EXPECT_TRUE(file::ReadFile(path) == bytes);
}

}  // namespace
}  // namespace ovra::store
