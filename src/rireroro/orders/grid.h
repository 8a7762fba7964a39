// The purchase heads of the trade system's older interface, as a paged grid that filters by
// column. Each different query is a different URL, so the proxy can keep one answer per query when
// a caching mode is asked for. Free functions over a Client; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "rireroro/client/client.h"
#include "rireroro/records/purchase_head_grid.h"

namespace ovra::rireroro {

// The query's checksum in the URL: its JSON's SHA-256 in base64, letters and digits only, in
// lower case.
std::string GridQueryChecksum(const PGetVPurchaseHeadGridByParamQuery& query);

// Sent as a POST in `mode`, "WebNoCache" without one. An answer without a page fails.
Result<PGetVPurchaseHeadGridByParamResult> GetPurchaseHeadGridByParam(
    const Client& client, const PGetVPurchaseHeadGridByParamQuery& query,
    std::optional<std::string_view> mode = std::nullopt);

}  // namespace ovra::rireroro
