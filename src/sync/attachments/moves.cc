#include "sync/attachments/moves.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <string>

#include "base/log/log.h"
#include "base/oqtime/time.h"
#include "base/value/json.h"
#include "sync/client/sync_client_database.h"

namespace ovra::syncattachments {
namespace {

// The files left behind, by the feature they were moved from: each name with the modification stamp
// (milliseconds) of the file that moved. An object modified after that stamp was saved there since.
using Stamps = std::map<std::string, int64_t, std::less<>>;
using LeftBehind = std::map<std::string, Stamps, std::less<>>;

// Notes written before the stamps were kept hold the names alone.
constexpr int64_t kNoStamp = std::numeric_limits<int64_t>::max();

std::string KeyFor(std::string_view global_id) {
  return "attachments left behind for " + std::string(global_id);
}

Result<LeftBehind> Read(const store::Reader& db, std::string_view global_id) {
  ASSIGN_OR_RETURN(const auto stored, db.ValueForKey(KeyFor(global_id)));
  if (!stored || stored->value.empty()) return LeftBehind{};
  if (Result<LeftBehind> left = ParseJson<LeftBehind>(stored->value)) return left;
  ASSIGN_OR_RETURN(const auto names,
                   (ParseJson<std::map<std::string, TextList, std::less<>>>(stored->value)));
  LeftBehind left;
  for (const auto& [global_id, list] : names) {
    for (const std::string& name : list) left[global_id].emplace(name, kNoStamp);
  }
  return left;
}

// Keeps the list of the features that hold a note, which makes the note unsent work.
Status List(store::Writer& db, std::string_view global_id, bool noted) {
  using syncclient::kLeftBehindKey;
  ASSIGN_OR_RETURN(const auto stored, db.ValueForKey(kLeftBehindKey));
  TextList listed;
  if (stored && !stored->value.empty()) {
    ASSIGN_OR_RETURN(listed, ParseJson<TextList>(stored->value));
  }
  if ((std::ranges::find(listed, global_id) != listed.end()) == noted) return {};
  if (noted) {
    listed.emplace_back(global_id);
  } else {
    std::erase(listed, global_id);
  }
  if (listed.empty()) return db.InsertValueForKey(kLeftBehindKey, "");
  ASSIGN_OR_RETURN(const std::string json, ToJson(listed));
  return db.InsertValueForKey(kLeftBehindKey, json);
}

Status Write(store::Writer& db, std::string_view global_id, const LeftBehind& left) {
  RETURN_IF_ERROR(List(db, global_id, !left.empty()));
  // A key is never removed; an empty value stands for none.
  if (left.empty()) return db.InsertValueForKey(KeyFor(global_id), "");
  ASSIGN_OR_RETURN(const std::string json, ToJson(left));
  return db.InsertValueForKey(KeyFor(global_id), json);
}

// The object of a name stays where it is newer than the file that moved, or is gone already.
Result<bool> SavedSince(store::DBAttachmentSyncTarget& target, std::string_view global_id,
                        const std::string& name, int64_t stamp) {
  if (stamp == kNoStamp) return false;
  ASSIGN_OR_RETURN(const model::Attachments objects,
                   target.SlimAttachmentsForGlobalID({}, global_id, std::span(&name, 1)));
  const auto found = std::ranges::find_if(
      objects, [&](const store::AttachmentPtr& object) { return object->GetFilename() == name; });
  return found == objects.end() || oqtime::ToUnixMilli((*found)->GetModified()) > stamp;
}

}  // namespace

Status MissingCountsAsDeleted(Status deleted) {
  if (!deleted && deleted.error().text().contains("object doesn't exist")) return {};
  return deleted;
}

Status NoteLeftBehind(store::Writer& tx, std::string_view old_global_id,
                      std::string_view new_global_id, const model::Attachments& moved) {
  ASSIGN_OR_RETURN(LeftBehind left, Read(tx, new_global_id));
  ASSIGN_OR_RETURN(const LeftBehind earlier, Read(tx, old_global_id));
  for (const auto& [global_id, names] : earlier) left[global_id].insert(names.begin(), names.end());
  for (const store::AttachmentPtr& file : moved) {
    left[std::string(old_global_id)][file->GetFilename()] =
        oqtime::ToUnixMilli(file->GetModified());
  }
  left.erase(std::string(new_global_id));  // Moved back: those objects hold the files again.
  if (!earlier.empty()) RETURN_IF_ERROR(Write(tx, old_global_id, {}));
  return Write(tx, new_global_id, left);
}

Status DeleteLeftBehind(store::Writer& db, store::DBAttachmentSyncTarget& target,
                        std::string_view global_id) {
  ASSIGN_OR_RETURN(const LeftBehind left, Read(db, global_id));
  if (left.empty()) return {};
  LeftBehind gone;
  Status failed;
  for (const auto& [old_global_id, names] : left) {
    for (const auto& [name, stamp] : names) {
      // A file saved on the old feature since, here or on another device, holds the object now.
      ASSIGN_OR_RETURN(const auto saved_here, db.SlimAttachmentsForGlobalID(old_global_id, name));
      const Result<bool> saved_since =
          saved_here.empty() ? SavedSince(target, old_global_id, name, stamp) : Result<bool>(true);
      const Status deleted =
          !saved_since ? Status(saved_since.error())
          : *saved_since
              ? Status()
              : MissingCountsAsDeleted(target.DeletePermanently({}, old_global_id, name));
      if (deleted) {
        gone[old_global_id].emplace(name, stamp);
      } else if (failed) {
        failed = deleted;
      }
    }
  }
  // A move into the feature may have noted more while this deleted.
  RETURN_IF_ERROR(db.Transact("ForgetLeftBehind", [&](store::Writer& tx) -> Status {
    ASSIGN_OR_RETURN(LeftBehind now, Read(tx, global_id));
    for (const auto& [old_global_id, names] : gone) {
      const auto found = now.find(old_global_id);
      if (found == now.end()) continue;
      std::erase_if(found->second, [&](const auto& entry) { return names.contains(entry.first); });
      if (found->second.empty()) now.erase(found);
    }
    return Write(tx, global_id, now);
  }));
  if (!failed) {
    log::Warnf("Unable to delete the objects left behind for %v: %v", global_id, failed.error());
  }
  return failed;
}

}  // namespace ovra::syncattachments
