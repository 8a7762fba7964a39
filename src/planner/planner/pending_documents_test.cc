/*
 * Walks the tables through builds, uploads and removals in the order a caller would make them, and
 * reads the entry back after the steps. Two tests play out a build that arrives while an older one
 * is uploading, told apart once by its bytes and once by its build number. The last test makes the
 * same calls from several threads, where the outcome of a single call depends on timing, so it
 * checks just the state after the join.
 */
#include "planner/planner/pending_documents.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ovra::planner {
namespace {

using Kind = PendingDocuments::Kind;

TEST(PendingDocuments, AnUploadRemovesOnlyTheBytesItUploaded) {
  PendingDocuments pending;
  pending.Put(Kind::kRoadApplication, "head-1", "first");
  pending.Put(Kind::kVernskogNotice, "head-1", "notice");
  // A newer build replaced the entry while the first one was uploading.
  pending.Put(Kind::kRoadApplication, "head-1", "second");
  // The entry holds "second", so the bytes differ, and RemoveIfHolds passes no build number that
  // could match instead.
  EXPECT_FALSE(pending.RemoveIfHolds(Kind::kRoadApplication, "head-1", "first"));
  EXPECT_EQ(pending.Find(Kind::kRoadApplication, "head-1"), "second");

  EXPECT_TRUE(pending.RemoveIfHolds(Kind::kRoadApplication, "head-1", "second"));
  EXPECT_EQ(pending.Find(Kind::kRoadApplication, "head-1"), std::nullopt);
  // The kinds and the orders are tables of their own.
  EXPECT_EQ(pending.Find(Kind::kVernskogNotice, "head-1"), "notice");
  EXPECT_EQ(pending.Find(Kind::kVernskogNotice, "head-2"), std::nullopt);
  EXPECT_EQ(pending.Find(Kind::kWorkOrder, "head-1"), std::nullopt);
  // The bytes are pending under another kind. No work order was put, so the search ends at the
  // missing table.
  EXPECT_FALSE(pending.RemoveIfHolds(Kind::kWorkOrder, "head-1", "notice"));
}

TEST(PendingDocuments, AnUploadReplacesTheBuildPendingAsItBegan) {
  PendingDocuments pending;
  EXPECT_EQ(pending.PendingBuild(Kind::kRoadApplication, "head-1"), std::nullopt);
  pending.Put(Kind::kRoadApplication, "head-1", "built");
  pending.Put(Kind::kRoadApplication, "head-2", "built");
  // The caller uploads the pending form as the user completed it.
  const auto began = pending.PendingBuild(Kind::kRoadApplication, "head-1");
  ASSERT_TRUE(began);
  // "completed" differs from the stored "built", so the removal rests on the build number alone:
  // `began` is 1 and the entry still carries 1.
  EXPECT_TRUE(pending.RemoveUploaded(Kind::kRoadApplication, "head-1", "completed", began));
  EXPECT_EQ(pending.Find(Kind::kRoadApplication, "head-1"), std::nullopt);
  EXPECT_EQ(pending.Find(Kind::kRoadApplication, "head-2"), "built");

  // The same bytes built anew during the upload are another build, which stays.
  const auto second = pending.PendingBuild(Kind::kRoadApplication, "head-2");
  pending.Put(Kind::kRoadApplication, "head-2", "built");
  // The second Put for this order took number 3 while `second` holds 2, and the bytes differ as
  // well.
  EXPECT_FALSE(pending.RemoveUploaded(Kind::kRoadApplication, "head-2", "completed", second));
  EXPECT_EQ(pending.Find(Kind::kRoadApplication, "head-2"), "built");
  // Nothing pending as the upload began.
  EXPECT_FALSE(pending.RemoveUploaded(Kind::kRoadApplication, "head-2", "completed", std::nullopt));
  EXPECT_TRUE(pending.RemoveUploaded(Kind::kRoadApplication, "head-2", "built", std::nullopt));
}

TEST(PendingDocuments, ThreadsMayShareIt) {
  PendingDocuments pending;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&pending, i] {
      // Four threads share two ids, so two threads at a time replace and remove the same entry.
      const std::string head = "head-" + std::to_string(i % 2);
      for (int round = 0; round < 200; ++round) {
        const std::string bytes = std::to_string(round);
        pending.Put(Kind::kWorkOrder, head, bytes);
        pending.RemoveIfHolds(Kind::kWorkOrder, head, bytes);
        pending.Find(Kind::kWorkOrder, head);
      }
    });
  }
  // Joining first makes the Put below the last change, and a thread that is still joinable when
  // destroyed ends the process.
  for (std::thread& thread : threads) thread.join();
  pending.Put(Kind::kWorkOrder, "head-0", "last");
  EXPECT_EQ(pending.Find(Kind::kWorkOrder, "head-0"), "last");
}

}  // namespace
}  // namespace ovra::planner
