// Undelivered entries across a logout.
#include <map>

#include "base/file/file.h"
#include "base/file/path.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "rireroro/uploads/uploads.h"
#include "schema/wire/wire.h"

namespace ovra::uploads {
namespace {

// FAILED counts as delivered here, so an entry that has ended in failure is not carried across a
// logout; only entries still under way are.
bool Delivered(const pb::PBAssortmentMatch& match) {
  return match.uploadstate() == pb::SUCCESS || match.uploadstate() == pb::FAILED;
}

// What waits in the file, by key; a file that cannot be read counts as none, logged.
std::map<std::string, pb::PBAssortmentMatch> ReadParked(const std::string& path) {
  std::map<std::string, pb::PBAssortmentMatch> parked;
  if (!file::FileExists(path)) return parked;
  pb::PBAssortmentMatches matches;
  const Result<std::string> bytes = file::ReadFile(path);
  if (!bytes || !wire::Decode(*bytes, matches)) {
    log::Errorf("PRU Unable to read the parked uploads in %v", path);
    return parked;
  }
  for (const pb::PBAssortmentMatch& match : matches.matches()) {
    // The file holds bare matches without keys, so each key is built again from the match; of two
    // matches with the same key, the later one stays.
    parked[MatchKey(match.orgnum(), match.orderid(), match.isharvester())] = match;
  }
  return parked;
}

}  // namespace

std::string ParkedPath(std::string_view folder, std::string_view user_id) {
  // The id is the user's global id, a plain name; anything else is made one.
  return file::JoinPath(folder,
                        text::Concat({kCollection, ".", file::SafeFileName(user_id), ".pending"}));
}

// Merges the queue's unfinished entries into those already in the user's file and writes the
// result back as a whole. The queue's own entries are only read, never removed here.
Status ParkUndelivered(cache::CacheRequestHandler& cache, std::string_view folder,
                       std::string_view user_id) {
  const std::string path = ParkedPath(folder, user_id);
  std::map<std::string, pb::PBAssortmentMatch> parked = ReadParked(path);
  ASSIGN_OR_RETURN(const std::vector<std::string> keys, ListKeys(cache));
  size_t moved = 0;
  for (const std::string& key : keys) {
    const Result<std::optional<std::string>> bytes = ReadEntry(cache, key);
    pb::PBAssortmentMatch match;
    if (!bytes || !*bytes || !wire::Decode(**bytes, match)) {
      log::Errorf("PRU Unable to fetch match for key %v", key);
      continue;
    }
    if (Delivered(match)) continue;
    // The queue's copy replaces one parked earlier under the same key.
    parked[key] = match;
    ++moved;
  }
  if (parked.empty()) return {};
  pb::PBAssortmentMatches matches;
  for (auto& [key, match] : parked) *matches.add_matches() = std::move(match);
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(matches));
  RETURN_IF_ERROR(file::WriteFile(path, bytes, file::Access::kOwnerOnly),
                  "unable to keep the undelivered uploads");
  // Counts only what came from the queue: with 2 entries already in the file and 3 others from the
  // queue, the file holds 5 and the log says 3.
  log::Infof("PRU Kept %v undelivered uploads across the logout", moved);
  return {};
}

// The file is removed only after every entry is back. An error midway returns with the file still
// in place, and the next call skips the entries that were already restored, since the queue then
// has them.
Status RestoreParked(cache::CacheRequestHandler& cache, std::string_view folder,
                     std::string_view user_id) {
  const std::string path = ParkedPath(folder, user_id);
  const std::map<std::string, pb::PBAssortmentMatch> parked = ReadParked(path);
  if (parked.empty()) return file::FileExists(path) ? Status(file::RemoveAll(path)) : Status();
  for (const auto& [key, match] : parked) {
    ASSIGN_OR_RETURN(const std::optional<std::string> stored, ReadEntry(cache, key));
    if (stored) continue;  // The queue already has a newer one.
    ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(match));
    RETURN_IF_ERROR(WriteEntry(cache, key, bytes), "unable to put back the uploads of %v", key);
  }
  // The figure is the number of entries in the file, including those skipped because the queue had
  // its own.
  log::Infof("PRU Put back %v uploads kept across a logout", parked.size());
  return file::RemoveAll(path);
}

}  // namespace ovra::uploads
