// Merging a head fetched fresh from the trade system into the local copy.
#include <optional>

#include "base/log/log.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "rireroro/records/purchase_order_rules.h"

namespace ovra::purchaseorder {
namespace {

std::string Text(const std::optional<std::string>& text) { return text.value_or(""); }
std::string Number(const std::optional<int64_t>& number) {
  return number ? Sprintf("%d", *number) : "";
}

}  // namespace

bool SDPurchaseOrder::UpdateWithFreshServerHead(const SDPurchaseOrder* fresh) {
  if (!fresh) return false;
  SDExtPurchaseLines merged = fresh->Head.Products;
  // Lines without an id, or with the all-zero one that stands for none, have nothing to be found
  // by: the n-th such local line pairs with the n-th such fresh line, since a created or updated
  // head carries the lines it was sent.
  std::vector<size_t> unnamed;
  for (size_t i = 0; i < merged.size(); ++i) {
    if (!rireroro::HasLineID(merged[i])) unnamed.push_back(i);
  }
  size_t next_unnamed = 0;
  bool changed = false;
  for (const SDExtPurchaseLine& local : Head.Products) {
    std::optional<size_t> at;
    if (rireroro::HasLineID(local)) {
      for (size_t i = 0; i < merged.size() && !at; ++i) {
        if (merged[i].LineID == local.LineID) at = i;
      }
    } else if (next_unnamed < unnamed.size()) {
      at = unnamed[next_unnamed++];
    }
    if (!at) {
      SDExtPurchaseLine added = local;
      // None when the numbers are used up: the save then refuses to number the line.
      added.LineNum = NextValidLineNum(merged);
      added.ModifiedLocally = true;
      log::Infof("Adding old product line %v-%v into new order", Text(local.LineID),
                 Number(added.LineNum));
      merged.push_back(std::move(added));
      changed = true;
      continue;
    }
    SDExtPurchaseLine& place = merged[*at];
    if (rireroro::ModifiedAfter(local, place)) {
      log::Infof("Local product line %v %v modified after server version, local wins",
                 Text(local.LineID), Number(local.LineNum));
      std::optional<std::string> row_version = place.RowVersion;
      place = local;
      place.RowVersion = std::move(row_version);
      place.ModifiedLocally = true;
      changed = true;
    }
    if (IsDeleteSet(&local)) {
      log::Infof("Flagging delete for line %v %v", Text(local.LineID), Number(local.LineNum));
      place.Delete = local.Delete;
      changed = true;
    }
  }
  Head = fresh->Head;
  Head.Products = std::move(merged);
  return changed;
}

}  // namespace ovra::purchaseorder
