// A file that belongs to a feature, whether it lies in a local database or in cloud storage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/oqtime/time.h"

namespace ovra::model {

class Attachment {
 public:
  virtual ~Attachment() = default;

  virtual Time GetCreated() const = 0;
  virtual const std::string& GetData() const = 0;
  virtual Time GetDeleted() const = 0;  // The zero time while the file is live.
  virtual std::string GetFilename() const = 0;
  virtual std::string GetGlobalID() const = 0;  // Of the feature that owns it.
  virtual Time GetModified() const = 0;
};

// No element is null.
using Attachments = std::vector<std::shared_ptr<const Attachment>>;

// By whether the file name contains a ".".
enum class AttachmentsFilter { kAll = 0, kWithoutExtension = 1, kWithExtension = 2 };

std::vector<std::string> Filenames(const Attachments& attachments);
Attachments Filter(Attachments attachments, AttachmentsFilter filter);

}  // namespace ovra::model
