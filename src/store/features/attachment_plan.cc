#include "store/features/attachment_plan.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/log/log.h"

namespace ovra::store {
namespace {

using model::Attachment;
using enum SyncOperation;

std::string_view NameOf(SyncOperation operation) {
  constexpr std::string_view kNames[] = {"Upload", "Download", "DeletedOnClient",
                                         "DeletedOnServer"};
  return kNames[std::to_underlying(operation)];
}

bool IsDeleted(const Attachment& file) { return !oqtime::IsZero(file.GetDeleted()); }

bool After(Time a, Time b) { return oqtime::ToUnixMilli(a) > oqtime::ToUnixMilli(b); }

AttachmentPtr Counterpart(const Attachment& file, const model::Attachments& others) {
  const auto found = std::ranges::find_if(others, [&](const AttachmentPtr& other) {
    return other->GetFilename() == file.GetFilename() && other->GetGlobalID() == file.GetGlobalID();
  });
  return found == others.end() ? nullptr : *found;
}

std::optional<SyncOperation> ByLaterModification(const Attachment& local,
                                                 const Attachment& remote) {
  if (After(remote.GetModified(), local.GetModified())) return kDownload;
  // A deleted file that was uploaded would come back with the next sync.
  if (After(local.GetModified(), remote.GetModified())) {
    return IsDeleted(local) ? kDeletedOnClient : kUpload;
  }
  return std::nullopt;
}

std::optional<SyncOperation> SeenFromHere(const Attachment& local, const Attachment* remote) {
  if (!IsDeleted(local)) return remote == nullptr ? kUpload : ByLaterModification(local, *remote);
  if (remote == nullptr) return std::nullopt;
  const bool changed_since =
      !IsDeleted(*remote) && After(remote->GetModified(), local.GetDeleted());
  return changed_since ? kDownload : kDeletedOnClient;
}

// A row that carries the target's times, which a sync gave it, and that has not changed since: a
// save here dates its creation before its modification (UnsentCreated).
bool IsTargetsCopy(const Attachment& local) {
  return !IsDeleted(local) && !After(local.GetModified(), local.GetCreated());
}

std::optional<SyncOperation> SeenFromTarget(const Attachment* local, const Attachment& remote) {
  if (!IsDeleted(remote)) return local == nullptr ? kDownload : ByLaterModification(*local, remote);
  if (local == nullptr) return std::nullopt;
  // The deletion is dated by the clock of the device that made it, and a copy by the target's, so
  // a copy can be dated after a deletion made soon after it with a clock that is behind. Flagging
  // changed the object after the copy was made, by the target's clock.
  if (IsTargetsCopy(*local) && After(remote.GetModified(), local->GetModified())) {
    return kDeletedOnServer;
  }
  // A copy of the deleted version is dated before the deletion. A live row dated in its very
  // millisecond was saved after the sync had removed the deleted one, and is new.
  const bool changed_since =
      !IsDeleted(*local) && !After(remote.GetDeleted(), local->GetModified());
  return changed_since ? kUpload : kDeletedOnServer;
}

void Add(SyncOperations& plan, const AttachmentOperation& next) {
  const std::string filename = next.file().GetFilename();
  if (const auto earlier = plan.find(filename); earlier != plan.end()) {
    if (earlier->second.operation == next.operation) return;
    log::Warnf("File %v was already scheduled for %v", filename, NameOf(next.operation));
  }
  plan.insert_or_assign(filename, next);
  log::Debugf("%v scheduled for %v", filename, NameOf(next.operation));
}

}  // namespace

SyncOperations PlanAttachmentSync(const model::Attachments& local,
                                  const model::Attachments& remote) {
  SyncOperations plan;
  for (const AttachmentPtr& here : local) {
    const AttachmentPtr there = Counterpart(*here, remote);
    if (const auto operation = SeenFromHere(*here, there.get()))
      Add(plan, {*operation, here, there});
  }
  // Where the two views disagree, this one holds.
  for (const AttachmentPtr& there : remote) {
    const AttachmentPtr here = Counterpart(*there, local);
    if (const auto operation = SeenFromTarget(here.get(), *there)) {
      Add(plan, {*operation, here, there});
    }
  }
  return plan;
}

}  // namespace ovra::store
