// The files of an order's service order and contractor orders in the trade system: listed together
// (those of the service order deletable), added to the service order, downloaded with a type judged
// from their bytes, and deleted.
//
// Free functions given the env and the state snapshot; threads may call them at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/records/attachments.h"

namespace ovra::tradeviews {

using planner::PlannerEnv;
using planner::PlannerStatePtr;

struct AttachmentInfo {
  rireroro::SDAttachmentInfo Info;
  bool CanDelete = false;
};
RECORD(AttachmentInfo) = {
    EMBED(Info),
    FIELD(CanDelete, "canDelete"),
};

// Each file once: the first entry of a file keeps its flag.
class AttachmentInfos {
 public:
  bool Contains(std::string_view file_id) const;
  void Add(const rireroro::SDAttachmentInfos& files, bool can_delete);
  const std::vector<AttachmentInfo>& entries() const { return entries_; }

 private:
  std::vector<AttachmentInfo> entries_;
};

struct ContractorOrderAttachment {
  std::string Data;
  std::string Filename;
  std::string ContentType;
  std::string Failure;  // Empty on success.
};

// "[]" for an order that the trade client does not know.
planner::ByteResult ContractorOrderAttachmentList(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view head_id);
Status AddContractorOrderAttachment(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id, std::string_view filename,
                                    std::string_view message, std::string_view mime_type,
                                    std::string data);
// A file of the order last opened or stored on the device.
ContractorOrderAttachment DownloadContractorOrderAttachment(PlannerEnv& env,
                                                            const PlannerStatePtr& state,
                                                            std::string_view file_id);
planner::BoolResult DeleteContractorOrderAttachment(PlannerEnv& env, const PlannerStatePtr& state,
                                                    std::string_view file_id);

}  // namespace ovra::tradeviews
