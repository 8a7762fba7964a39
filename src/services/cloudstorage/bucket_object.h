// An attachment as cloud storage holds it.
#pragma once

#include <string>

#include "base/oqtime/time.h"
#include "model/stored/attachment.h"

namespace ovra::cloudstorage {

// The object named "GlobalID/Filename". The file name may hold further slashes.
struct BucketObject final : model::Attachment {
  std::string GlobalID;
  std::string Filename;
  std::string Data;         // Filled only by a download.
  std::string ContentType;  // Filled only by a listing.
  Time Created;
  Time Updated;  // When its data or its metadata last changed.
  Time Deleted;  // Filled only by Bucket::List.

  Time GetCreated() const override { return Created; }
  const std::string& GetData() const override { return Data; }
  Time GetDeleted() const override { return Deleted; }
  std::string GetFilename() const override { return Filename; }
  std::string GetGlobalID() const override { return GlobalID; }
  Time GetModified() const override { return Updated; }
};

}  // namespace ovra::cloudstorage
