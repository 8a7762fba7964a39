/*
 * Keeps status texts in one locked map, under collection, sub-collection and global id joined by
 * "|", where put stamps each with an end time that get checks.
 */
#include "devadav/state/work_status_cache.h"

#include "base/text/strings.h"

namespace ovra::appstate {
namespace {

constexpr Duration kLifetime = 500ms;

}  // namespace

std::optional<std::string> WorkStatusCache::get(std::string_view collection,
                                                std::string_view sub_collection,
                                                std::string_view global_id) const {
  const std::string key = text::Join({collection, sub_collection, global_id}, "|");
  const Duration now = clock_.Monotonic();
  const auto entries = entries_.Lock();
  const auto found = entries->find(key);
  // An expired entry reads as absent but stays in the map until put replaces it or clear drops it.
  if (found == entries->end() || now > found->second.expiresAt) return std::nullopt;
  return found->second.value;
}

void WorkStatusCache::put(std::string_view collection, std::string_view sub_collection,
                          std::string_view global_id, std::string status) {
  // Each put starts the 500 ms anew, also for a key that is already there.
  Entry entry = {.value = std::move(status), .expiresAt = clock_.Monotonic() + kLifetime};
  entries_.Lock()->insert_or_assign(text::Join({collection, sub_collection, global_id}, "|"),
                                    std::move(entry));
}

}  // namespace ovra::appstate
