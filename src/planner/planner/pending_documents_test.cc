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
  EXPECT_FALSE(pending.RemoveIfHolds(Kind::kRoadApplication, "head-1", "first"));
  EXPECT_EQ(pending.Find(Kind::kRoadApplication, "head-1"), "second");

  EXPECT_TRUE(pending.RemoveIfHolds(Kind::kRoadApplication, "head-1", "second"));
  EXPECT_EQ(pending.Find(Kind::kRoadApplication, "head-1"), std::nullopt);
  // The kinds and the orders are tables of their own.
  EXPECT_EQ(pending.Find(Kind::kVernskogNotice, "head-1"), "notice");
  EXPECT_EQ(pending.Find(Kind::kVernskogNotice, "head-2"), std::nullopt);
  EXPECT_EQ(pending.Find(Kind::kWorkOrder, "head-1"), std::nullopt);
  EXPECT_FALSE(pending.RemoveIfHolds(Kind::kWorkOrder, "head-1", "notice"));
}

TEST(PendingDocuments, ThreadsMayShareIt) {
  PendingDocuments pending;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&pending, i] {
      const std::string head = "head-" + std::to_string(i % 2);
      for (int round = 0; round < 200; ++round) {
        const std::string bytes = std::to_string(round);
        pending.Put(Kind::kWorkOrder, head, bytes);
        pending.RemoveIfHolds(Kind::kWorkOrder, head, bytes);
        pending.Find(Kind::kWorkOrder, head);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  pending.Put(Kind::kWorkOrder, "head-0", "last");
  EXPECT_EQ(pending.Find(Kind::kWorkOrder, "head-0"), "last");
}

}  // namespace
}  // namespace ovra::planner
