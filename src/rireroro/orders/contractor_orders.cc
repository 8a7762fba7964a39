#include "rireroro/orders/contractor_orders.h"

#include "base/text/strings.h"

namespace ovra::rireroro {

Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(const Client& client,
                                                                        std::string_view order_id,
                                                                        const OptParms& parms) {
  tradeclient::ContractorOrderWithBody read;
  Reply reply = client.Unmarshal(
      text::Concat({client.GetRootUrl(), "/rest/ContractorOrder/", order_id}), read.order, parms);
  if (reply.error) {
    const HTTPStatusError* refused = reply.error->As<HTTPStatusError>();
    const int status = refused ? refused->StatusCode : reply.answer ? reply.answer->StatusCode : 0;
    if (status == 403) {
      return Errorf("%w: %v", Error(kErrContractorOrderForbidden), reply.error->text());
    }
    return *reply.error;
  }
  if (reply.answer) read.body = std::move(reply.answer->Body);
  return read;
}

}  // namespace ovra::rireroro
