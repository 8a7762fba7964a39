/*
 * Tests the batch rules at their limits and by spoiling one thing at a time. Each table pairs a
 * change with the text that the error must contain; the change is made to one item of a fresh,
 * valid batch or answer, so the error can come from nothing else.
 */
#include "sync/server/batch.h"

#include <functional>

#include "testing/check/check.h"

namespace ovra::syncserver {
namespace {

// Valid for 1 to 64 items: the names r0, r1 and C0, C1 follow the index, so all are distinct. An
// input with just a collection counts as read-only.
pb::PBSyncBatchInput BatchOf(int count) {
  pb::PBSyncBatchInput batch;
  for (int i = 0; i < count; ++i) {
    pb::PBSyncBatchItemInput& item = *batch.add_items();
    item.set_requestid(Sprintf("r%d", i));
    item.mutable_input()->set_collection(Sprintf("C%d", i));
  }
  return batch;
}

TEST(Batch, InputRules) {
  EXPECT_OK(validateSyncBatchInput(BatchOf(64)));
  EXPECT_THAT(validateSyncBatchInput(BatchOf(65)), FailsWith("has 65 items, maximum is 64"));
  EXPECT_THAT(validateSyncBatchInput(BatchOf(0)), FailsWith("sync batch is empty"));
  pb::PBSyncBatchInput full = BatchOf(64);
  // The twin is item 31, far from the last one, so comparing neighbours would not find it.
  full.mutable_items(63)->set_requestid("r31");
  EXPECT_THAT(validateSyncBatchInput(full), FailsWith("duplicate request ID \"r31\""));
  // Gives the item its own id back, so that the collection is the only fault left.
  full.mutable_items(63)->set_requestid("r63");
  full.mutable_items(40)->mutable_input()->set_collection("C7");
  EXPECT_THAT(validateSyncBatchInput(full), FailsWith("duplicate collection \"C7\""));

  using Item = pb::PBSyncBatchItemInput;
  // Each change is made to item 1 of two, so the duplicates are made with item 0's r0 and C0. In
  // the last case the client id alone has 8388608 bytes, the whole limit, and the fields around it
  // push the batch over.
  const std::pair<std::function<void(Item&)>, std::string> kSpoiled[] = {
      {[](Item& item) { item.clear_input(); }, "item 1 is missing its input"},
      {[](Item& item) { item.set_requestid(" r"); }, "item 1 has an invalid request ID"},
      {[](Item& item) { item.mutable_input()->set_collection(""); }, "invalid collection"},
      {[](Item& item) { item.mutable_input()->add_deletes("x"); }, "\"r1\" is not read-only"},
      {[](Item& item) { item.mutable_input()->set_moreresults(true); }, "is not read-only"},
      {[](Item& item) { item.set_requestid("r0"); }, "duplicate request ID \"r0\""},
      {[](Item& item) { item.mutable_input()->set_collection("C0"); }, "duplicate collection"},
      {[](Item& item) { item.mutable_input()->set_clientid(std::string(8 << 20, 'x')); },
       "bytes, maximum is 8388608"},
  };
  for (const auto& [spoil, text] : kSpoiled) {
    pb::PBSyncBatchInput batch = BatchOf(2);
    spoil(*batch.mutable_items(1));
    // Calls the normalizing function because validateSyncBatchInput() does not check the size.
    EXPECT_THAT(normalizeAndValidateSyncBatchInput(batch), FailsWith(text));
  }
}

TEST(Batch, OutputRules) {
  pb::PBSyncBatchOutput reversed;
  // Answers in the opposite order to the requests, which must be accepted. Item 1 is therefore the
  // answer to r0, and the spoiled cases below count on that.
  for (const int i : {1, 0}) {
    pb::PBSyncBatchItemOutput& item = *reversed.add_items();
    item.set_requestid(Sprintf("r%d", i));
    item.set_collection(Sprintf("C%d", i));
    item.mutable_output();
  }
  EXPECT_OK(validateSyncBatchOutput(BatchOf(2), reversed));
  EXPECT_THAT(validateSyncBatchOutput(BatchOf(3), reversed), FailsWith("2 items for 3 requests"));
  pb::PBSyncBatchOutput all;
  for (int i = 63; i >= 0; --i) {
    pb::PBSyncBatchItemOutput& item = *all.add_items();
    item.set_requestid(Sprintf("r%d", i));
    item.set_collection(Sprintf("C%d", i));
    // An output with nothing in it still counts as a result.
    item.mutable_output();
  }
  EXPECT_OK(validateSyncBatchOutput(BatchOf(64), all));
  // The answers run down from r63, so item 50 answers r13 (63 - 50), which asked for C13.
  all.mutable_items(50)->set_collection("C12");
  EXPECT_THAT(validateSyncBatchOutput(BatchOf(64), all), FailsWith("expected \"C13\""));

  using Item = pb::PBSyncBatchItemOutput;
  // Setting an error displaces the output, so its code gets checked: first one left unspecified,
  // then 42, which the enum does not name.
  const std::pair<std::function<void(Item&)>, std::string> kSpoiled[] = {
      {[](Item& item) { item.set_requestid("x"); }, "item 1 has unexpected request ID \"x\""},
      {[](Item& item) { item.set_requestid("r1"); }, "duplicate request ID \"r1\""},
      {[](Item& item) { item.set_collection("X"); }, "has collection \"X\", expected \"C0\""},
      {[](Item& item) { item.clear_output(); }, "\"r0\" has no result"},
      {[](Item& item) { item.mutable_error(); }, "has an invalid error"},
      {[](Item& item) { item.mutable_error()->set_code(pb::PBSyncBatchItemError::ErrorCode{42}); },
       "has an invalid error"},
  };
  for (const auto& [spoil, text] : kSpoiled) {
    pb::PBSyncBatchOutput output = reversed;
    spoil(*output.mutable_items(1));
    EXPECT_THAT(validateSyncBatchOutput(BatchOf(2), output), FailsWith(text));
  }
}

}  // namespace
}  // namespace ovra::syncserver
