/*
 * Lists the names of attachments and filters them by extension, keeping their order.
 */
#include "model/stored/attachment.h"

namespace ovra::model {

std::vector<std::string> Filenames(const Attachments& attachments) {
  std::vector<std::string> names;
  for (const auto& attachment : attachments) names.push_back(attachment->GetFilename());
  return names;
}

Attachments Filter(Attachments attachments, AttachmentsFilter filter) {
  std::erase_if(attachments, [filter](const auto& attachment) {
    // The filter names what is kept, so a name with a dot goes under kWithoutExtension. kAll
    // matches neither branch.
    return attachment->GetFilename().contains('.') ? filter == AttachmentsFilter::kWithoutExtension
                                                   : filter == AttachmentsFilter::kWithExtension;
  });
  return attachments;
}

}  // namespace ovra::model
