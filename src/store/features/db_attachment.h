// An attachment as a plain value, which is how a collection's database holds one.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "base/oqtime/time.h"
#include "model/stored/attachment.h"

namespace ovra::store {

// Times are stored to the millisecond, and the zero time means unset.
struct DBAttachment final : model::Attachment {
  DBAttachment() = default;
  // A live file that was created and modified at `time`.
  DBAttachment(std::string global_id, std::string filename, std::string data, Time time)
      : GlobalID(std::move(global_id)),
        Filename(std::move(filename)),
        Data(std::move(data)),
        Created(time),
        Modified(time) {}

  std::string GlobalID;
  std::string Filename;
  std::string Data;
  int64_t DataLength = 0;  // For whoever lists files without their data; reads leave it 0.
  Time Created;
  Time Modified;
  Time Deleted;

  Time GetCreated() const override { return Created; }
  const std::string& GetData() const override { return Data; }
  Time GetDeleted() const override { return Deleted; }
  std::string GetFilename() const override { return Filename; }
  std::string GetGlobalID() const override { return GlobalID; }
  Time GetModified() const override { return Modified; }
};

// The modification stamp of a file saved on this device at `now` in place of its namesake. It must
// be after the namesake's, or the sync would take the two for the same version, or the namesake
// for the newer one, and keep it. The namesake carries the bucket's stamps once it was synced, and
// the clock may not have moved since then, or be behind the bucket's.
inline Time ModifiedAfter(const model::Attachment& namesake, Time now) {
  const Time stamp = std::max(namesake.GetModified(), namesake.GetDeleted());
  return oqtime::ToUnixMilli(now) > oqtime::ToUnixMilli(stamp)
             ? now
             : oqtime::Add(stamp, std::chrono::milliseconds(1));
}

// The creation stamp of a file saved on this device at `modified`. The storage dates an object that
// it stores with one time for both, and the sync copies them onto the row; a live row modified
// after its creation has not been sent since (Reader::HasUnsentAttachments).
inline Time UnsentCreated(Time modified) {
  return oqtime::Add(modified, -std::chrono::milliseconds(1));
}

}  // namespace ovra::store
