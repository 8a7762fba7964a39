// What an order's forest-fire preparedness form needs of a trade client: the order's files, its
// orders and its numbers. Each operation means what it means in the planner's view, so a client
// that offers both implements each once. Implementations say whether threads may share them.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/records/order_num_bundle.h"
#include "rireroro/records/attachments.h"
#include "rireroro/records/trade_order.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/tradeclient/req_parms.h"

namespace ovra::tradeclient {

class SkogbrannClient {
 public:
  virtual ~SkogbrannClient() = default;

  // The files of a contractor or service order, and the answer's body.
  virtual Result<WithBody<rireroro::SDAttachmentInfos>> AttachmentsForContractorOrderID(
      std::string_view order_id, const OptParms& parms) const = 0;
  virtual Result<rireroro::SDAttachmentDownload> DownloadAttachment(
      std::string_view order_id, std::string_view file_id, const OptParms& parms) const = 0;
  // An order that the trade system does not know fails with an EmptyResult.
  virtual Result<Fetched<rireroro::SDContractResult>> GetOrder(std::string_view order_id,
                                                               const OptParms& parms) const = 0;
  virtual std::string GetOrgNum() const = 0;
  virtual Result<model::OrderNumBundle> OrderNumBundleByServiceOrderID(
      std::string_view service_order_id, const OptParms& parms) const = 0;
  virtual Status UploadAttachment(const rireroro::SDAttachmentUpload& upload) const = 0;
};

}  // namespace ovra::tradeclient
