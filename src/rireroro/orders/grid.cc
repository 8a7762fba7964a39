#include "rireroro/orders/grid.h"

#include <algorithm>

#include "base/crypto/hash.h"
#include "base/log/log.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::rireroro {

std::string PGetVPurchaseHeadGridByParamQuery::String() const {
  std::vector<std::string> parts;
  if (SearchPurchaseHeadID) parts.push_back(Sprintf("headId %v", *SearchPurchaseHeadID));
  if (SearchOrderNum) parts.push_back(Sprintf("orderNum %v", *SearchOrderNum));
  return text::Join(parts, ", ");
}

std::string GridQueryChecksum(const PGetVPurchaseHeadGridByParamQuery& query) {
  const Result<std::string> json = ToJson(query);
  if (!json) log::Errorf("Unable to marshal %v: %v", query.String(), json.error());
  std::string encoded = text::Base64Encode(crypto::Sha256(json.value_or("")));
  std::erase_if(encoded, [](char c) { return !text::IsAsciiAlnum(c); });
  return text::ToLowerAscii(encoded);
}

Result<PGetVPurchaseHeadGridByParamResult> GetPurchaseHeadGridByParam(
    const Client& client, const PGetVPurchaseHeadGridByParamQuery& query,
    std::optional<std::string_view> mode) {
  const std::string checksum = GridQueryChecksum(query);
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  ASSIGN_OR_RETURN(std::string body, ToJson(query));
  PGetVPurchaseHeadGridByParamResult result;
  const std::string url = text::Concat({root, "/VHX/api/v1/IO/GetGridList?", checksum});
  const Reply reply =
      client.Unmarshal(url, result,
                       ReqParms{.Mode = std::string(mode.value_or(cache::kWebNoCache)),
                                .method = "POST",
                                .body = std::move(body)});
  RETURN_IF_ERROR(reply.status());
  // An answer with no page would pass for a search that found no heads.
  RETURN_IF_ERROR(RequireRecord(reply.answer ? reply.answer->Body : "", "POST " + url));
  return result;
}

}  // namespace ovra::rireroro
