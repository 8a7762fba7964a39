/*
 * Fetches a purchase order's head and its contractor orders through the state's trade client in
 * two parallel tasks and joins them into one answer. Nothing is judged until both tasks have
 * ended: first the errors, then whether the head was found at all. Only after that are the parts
 * moved into the ServerOrder.
 */
#include "planner/ordersave/server_order.h"

#include <optional>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/task/task.h"
#include "base/text/encoding.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::ordersave {

Result<ServerOrder> getPurchaseOrderFromVsys(planner::PlannerEnv& env,
                                             const planner::PlannerStatePtr& state,
                                             std::string_view head_id) {
  (void)env;
  const std::shared_ptr<tradeclient::PlannerClient> client = state->sdClient;
  if (!client) return Errorf("no trade client");

  // The two reads go out together; the group waits for both before either is looked at.
  std::optional<Result<tradeclient::WithRaw<rireroro::SDExtPurchaseOrder>>> head;
  std::optional<Result<tradeclient::ContractorOrdersWithBody>> contractors;
  {
    // The group is declared inside its own block and after both results, so the block's end joins
    // the tasks while the variables they write to still exist.
    task::Group reads;
    reads.Spawn([&] { head.emplace(client->GetExtPurchaseOrder(head_id, std::nullopt)); });
    reads.Spawn(
        [&] { contractors.emplace(client->GetContractorOrdersForHeadID(head_id, std::nullopt)); });
  }
  if (!*head) return head->error();
  if (!*contractors) return contractors->error();

  rireroro::SDExtPurchaseOrder& fetched = (*head)->value;
  // The row version serves the debug line only: one that cannot be decoded skips the line and does
  // not fail the read.
  if (const Result<std::string> version = text::Base64Decode(fetched.RowVersion.value_or(""))) {
    log::Debugf("Server has row version %x", *version);
  }
  // A successful read may still carry a blank head, which counts as an unknown order even if
  // contractor orders came with it.
  if (fetched.PurchaseHeadID.empty()) {
    return NewEmptyResult(Sprintf("no purchase order %v in the trade system", head_id));
  }
  ServerOrder answer;
  answer.order.Head = std::move(fetched);
  answer.order.ContractorOrders = std::move((*contractors)->orders);
  answer.headJson = std::move((*head)->raw);
  return answer;
}

}  // namespace ovra::ordersave
