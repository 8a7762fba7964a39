/*
 * Looks up an order's numbers through the trade client; success also tells the caller that
 * sdClient is set.
 */
#include "planner/tradeviews/bundle.h"

#include <optional>

#include "base/error/kinds.h"
#include "base/text/strings.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::tradeviews {

Result<model::OrderNumBundle> OrderBundle(const planner::PlannerStatePtr& state,
                                          std::string_view head_id) {
  // Tested before the id, so a blank id without a client gives this plain error and not an
  // EmptyResult.
  if (!state->sdClient) return Errorf("no trade client");
  if (text::IsBlank(head_id)) return NewEmptyResult("no head id");
  return state->sdClient->OrderNumBundleByHeadID(head_id, std::nullopt);
}

}  // namespace ovra::tradeviews
