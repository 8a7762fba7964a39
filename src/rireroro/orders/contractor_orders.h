// Contractor orders of the trade system. Free functions over a Client; any thread may call them.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "rireroro/client/client.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/tradeclient/answers.h"

namespace ovra::rireroro {

// The contractor order with its head, and the body it was read from. One that the user may not
// read (403) fails as kErrContractorOrderForbidden.
Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(const Client& client,
                                                                        std::string_view order_id,
                                                                        const OptParms& parms = {});

}  // namespace ovra::rireroro
