#include "sync/attachments/moves.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "base/log/log.h"
#include "base/value/json.h"

namespace ovra::syncattachments {
namespace {

// The names of the files left behind, by the feature they were moved from.
using LeftBehind = std::map<std::string, TextList, std::less<>>;

std::string KeyFor(std::string_view global_id) {
  return "attachments left behind for " + std::string(global_id);
}

Result<LeftBehind> Read(const store::Reader& db, std::string_view global_id) {
  ASSIGN_OR_RETURN(const auto stored, db.ValueForKey(KeyFor(global_id)));
  if (!stored || stored->value.empty()) return LeftBehind{};
  return ParseJson<LeftBehind>(stored->value);
}

Status Write(store::Writer& db, std::string_view global_id, const LeftBehind& left) {
  // A key is never removed; an empty value stands for none.
  if (left.empty()) return db.InsertValueForKey(KeyFor(global_id), "");
  ASSIGN_OR_RETURN(const std::string json, ToJson(left));
  return db.InsertValueForKey(KeyFor(global_id), json);
}

void Add(TextList& names, const TextList& more) {
  for (const std::string& name : more) {
    if (std::ranges::find(names, name) == names.end()) names.push_back(name);
  }
}

}  // namespace

Status MissingCountsAsDeleted(Status deleted) {
  if (!deleted && deleted.error().text().contains("object doesn't exist")) return {};
  return deleted;
}

Status NoteLeftBehind(store::Writer& tx, std::string_view old_global_id,
                      std::string_view new_global_id, const TextList& filenames) {
  ASSIGN_OR_RETURN(LeftBehind left, Read(tx, new_global_id));
  ASSIGN_OR_RETURN(const LeftBehind earlier, Read(tx, old_global_id));
  for (const auto& [global_id, names] : earlier) Add(left[global_id], names);
  if (!filenames.empty()) Add(left[std::string(old_global_id)], filenames);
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
    for (const std::string& name : names) {
      // A file saved on the old feature since holds the object now.
      ASSIGN_OR_RETURN(const auto saved_since, db.SlimAttachmentsForGlobalID(old_global_id, name));
      const Status deleted =
          saved_since.empty()
              ? MissingCountsAsDeleted(target.DeletePermanently({}, old_global_id, name))
              : Status();
      if (deleted) {
        gone[old_global_id].push_back(name);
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
      std::erase_if(found->second, [&](const std::string& name) {
        return std::ranges::find(names, name) != names.end();
      });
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
