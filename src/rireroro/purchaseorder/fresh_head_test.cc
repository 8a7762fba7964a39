#include <gtest/gtest.h>

#include "rireroro/purchaseorder/purchase_order.h"
#include "testing/check/check.h"

namespace ovra::purchaseorder {
namespace {

SDExtPurchaseLine Line(std::optional<std::string> id, std::optional<int64_t> num,
                       std::string modified, std::optional<std::string> row_version = "rv") {
  SDExtPurchaseLine line;
  line.LineID = std::move(id);
  line.LineNum = num;
  line.LastModified = std::move(modified);
  line.RowVersion = std::move(row_version);
  return line;
}

std::vector<std::string> Summary(const SDExtPurchaseLines& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    out.push_back(Sprintf("%v#%v@%v%v%v", l.LineID.value_or("-"), l.LineNum.value_or(0),
                          l.RowVersion.value_or("-"), l.ModifiedLocally ? " local" : "",
                          l.Delete.value_or(false) ? " deleted" : ""));
  }
  return out;
}

TEST(FreshHead, LocalChangesThatAreNewerWinAndTheRestComesFromTheServer) {
  SDPurchaseOrder local;
  local.Head.PurchaseHeadID = "h-1";
  local.Head.SellerName = "old name";
  local.Head.Products = {
      Line("a", 1, "2026-03-01T12:00:00", "rv-old"),  // Newer than the server's: wins.
      Line("b", 2, "2026-03-01T10:00:00"),            // Same time: the server's stays.
      Line("c", 3, "2026-03-01T09:00:00"),            // Older, but to be deleted.
      Line("x", 4, "2026-03-01T09:00:00"),            // Unknown to the server: appended.
      Line("y", std::nullopt, "2026-03-01T09:00:00"),
      Line(std::nullopt, 6, "2026-03-02T00:00:00", std::nullopt),  // Pairs with the server's.
  };
  local.Head.Products[2].Delete = true;
  local.ContractorOrders.push_back({});

  SDPurchaseOrder fresh;
  fresh.Head.PurchaseHeadID = "h-1";
  fresh.Head.SellerName = "new name";
  fresh.Head.Products = {Line("c", 3, "2026-03-01T10:00:00", "rv-c"),
                         Line("b", 2, "2026-03-01T10:00:00", "rv-b"),
                         Line("a", 1, "2026-03-01T10:00:00", "rv-a"),
                         Line(std::nullopt, 9, "2026-03-01T00:00:00", "rv-n")};

  ASSERT_TRUE(local.UpdateWithFreshServerHead(&fresh));
  EXPECT_EQ(local.Head.SellerName, "new name");
  EXPECT_EQ(local.ContractorOrders.size(), 1u);
  EXPECT_EQ(Summary(local.Head.Products),
            (std::vector<std::string>{"c#3@rv-c deleted", "b#2@rv-b", "a#1@rv-a local",
                                      "-#6@rv-n local", "x#10@rv local", "y#11@rv local"}));

  // Merging the result again changes nothing: no line is appended twice.
  SDPurchaseOrder again = local;
  for (auto& line : again.Head.Products) line.Delete.reset();
  SDPurchaseOrder server = again;
  EXPECT_FALSE(again.UpdateWithFreshServerHead(&server));
  EXPECT_EQ(again.Head.Products.size(), 6u);
  EXPECT_FALSE(local.UpdateWithFreshServerHead(nullptr));
}

TEST(FreshHead, AppendedLinesGetConsecutiveNumbersAndOneWhenNoneHasANumber) {
  SDPurchaseOrder local;
  local.Head.Products = {Line("p", std::nullopt, ""), Line("q", std::nullopt, "")};
  SDPurchaseOrder fresh;
  ASSERT_TRUE(local.UpdateWithFreshServerHead(&fresh));
  EXPECT_EQ(Summary(local.Head.Products),
            (std::vector<std::string>{"p#1@rv local", "q#2@rv local"}));
}

// The all-zero id is the trade system's none: lines that carry it pair one to one, in order, like
// lines without an id, and none stands in for another.
TEST(FreshHead, LinesWithTheAllZeroIdAreLinesWithoutOne) {
  constexpr char kNone[] = "00000000-0000-0000-0000-000000000000";
  SDPurchaseOrder local;
  local.Head.Products = {Line(kNone, 1, "2026-03-01T09:00:00", std::nullopt),
                         Line(kNone, 2, "2026-03-01T10:00:00", std::nullopt)};
  local.Head.Products[1].Delete = true;
  const SDPurchaseOrder created = local;  // A created head carries the lines it was sent.
  local.UpdateWithFreshServerHead(&created);
  EXPECT_EQ(
      Summary(local.Head.Products),
      (std::vector<std::string>{std::string(kNone) + "#1@-", std::string(kNone) + "#2@- deleted"}));
}

}  // namespace
}  // namespace ovra::purchaseorder
