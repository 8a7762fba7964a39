// The queue's store: its keys and entries in the caching proxy, and the queue lock under which
// every write compares what is stored with what the writer last saw.
#include "rireroro/uploads/queue.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "rireroro/tradeclient/req_parms.h"
#include "schema/wire/wire.h"

namespace ovra::uploads {
namespace {

http::Request StoreRequest(std::string_view method, std::string_view key,
                           cache::CollectionMode mode) {
  return cache::NewRequest(method, kCollection, key, mode);
}

}  // namespace

// An order has up to two entries, one for each value of harvester: org "100000077" and order
// "co-3" give "100000077_co-3_prod" and "100000077_co-3_forw". Storing the same pair again reuses
// the key.
std::string MatchKey(std::string_view org_num, std::string_view order_id, bool harvester) {
  return text::Concat({org_num, "_", order_id, harvester ? "_prod" : "_forw"});
}

Result<std::vector<std::string>> ListKeys(cache::CacheRequestHandler& cache) {
  http::Request request{.method = "GET",
                        .url = text::Concat({"/", kCollection}),
                        .headers = {{cache::kModeHeader, cache::kCollectionKeys}}};
  ASSIGN_OR_RETURN(const cache::CacheServerResponse answer,
                   cache.HandleRequest(std::move(request)));
  // A status of 0 is accepted as success alongside 200.
  if (answer.StatusCode != 0 && answer.StatusCode != 200) {
    return Errorf("listing %v answered status %d", kCollection, answer.StatusCode);
  }
  // An empty collection lists null.
  ASSIGN_OR_RETURN(std::vector<std::string> keys, ParseJson<std::vector<std::string>>(answer.Body),
                   "unable to read the keys of %v", kCollection);
  return keys;
}

Result<std::optional<std::string>> ReadEntry(cache::CacheRequestHandler& cache,
                                             std::string_view key) {
  ASSIGN_OR_RETURN(const cache::CacheServerResponse answer,
                   cache.HandleRequest(StoreRequest("GET", key, cache::kCacheOnly)));
  // A missing entry is an answer, not an error, so that callers can tell "not there" from "could
  // not be read"; storeStep and RestoreParked both depend on that difference.
  if (answer.StatusCode == 404) return std::nullopt;
  if (answer.StatusCode != 0 && answer.StatusCode != 200) {
    return Errorf("reading %v answered status %d", key, answer.StatusCode);
  }
  return answer.Body;
}

// Takes no lock and compares nothing; within Queue it is reached through writeBytes, whose callers
// hold store_mutex_.
Status WriteEntry(cache::CacheRequestHandler& cache, std::string_view key,
                  const std::string& bytes) {
  http::Request request = StoreRequest("POST", key, cache::kCacheOnly);
  request.body = bytes;
  ASSIGN_OR_RETURN(const cache::CacheServerResponse answer,
                   cache.HandleRequest(std::move(request)));
  if (answer.StatusCode >= 300)
    return Errorf("storing %v answered status %d", key, answer.StatusCode);
  return {};
}

Result<std::vector<std::string>> Queue::Keys() { return ListKeys(*config_.cache); }

Result<std::optional<std::string>> Queue::readBytes(std::string_view key) {
  return ReadEntry(*config_.cache, key);
}

// Here a missing entry does become an error, of the kind EmptyResult, which isDelivered tells
// apart from a failed read or decode. It takes no lock, so it can be called with store_mutex_
// held.
Result<pb::PBAssortmentMatch> Queue::MatchForKey(std::string_view key) {
  ASSIGN_OR_RETURN(const std::optional<std::string> bytes, readBytes(key));
  if (!bytes) return NewEmptyResult(Sprintf("no entry %v", key));
  pb::PBAssortmentMatch match;
  RETURN_IF_ERROR(wire::Decode(*bytes, match), "unable to decode entry %v", key);
  return match;
}

Status Queue::writeBytes(std::string_view key, const std::string& bytes) {
  return WriteEntry(*config_.cache, key, bytes);
}

Status Queue::Delete(std::string_view key) {
  const std::lock_guard lock(store_mutex_);
  return deleteBytes(key);
}

// Expects the caller to hold store_mutex_, as Delete and removeMatches do. A 404 counts as
// deleted, so removing an entry that is already gone succeeds.
Status Queue::deleteBytes(std::string_view key) {
  ASSIGN_OR_RETURN(const cache::CacheServerResponse answer,
                   config_.cache->HandleRequest(StoreRequest("DELETE", key, cache::kCacheOnly)));
  if (answer.StatusCode >= 300 && answer.StatusCode != 404) {
    return Errorf("deleting %v answered status %d", key, answer.StatusCode);
  }
  return {};
}

// Writes whatever is stored under the key, without the comparison that storeStep makes. A pass
// still working on the former entry then finds other bytes at its next step and gives way to this
// one.
Status Queue::Persist(const pb::PBAssortmentMatch& match, bool callback) {
  if (match.orgnum().empty() || match.orderid().empty()) {
    log::Errorf("PRU Persist FAILED - invalid match, missing orgNum/orderId");
    return Errorf("invalid match, missing orgNum/orderId");
  }
  // Encoding comes first, so a match that cannot be encoded reaches neither the callback nor the
  // store.
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(match));
  // Called before store_mutex_ is taken, so the callback does not run under the queue lock.
  if (callback) callbackMatch(match);
  const std::lock_guard lock(store_mutex_);
  return writeBytes(MatchKey(match.orgnum(), match.orderid(), match.isharvester()), bytes);
}

// Gives none when the key is not listed. An entry removed between the listing and the read comes
// back as MatchForKey's error instead.
Result<std::optional<pb::PBAssortmentMatch>> Queue::Get(std::string_view org_num,
                                                        std::string_view order_id, bool harvester) {
  const std::string key = MatchKey(org_num, order_id, harvester);
  ASSIGN_OR_RETURN(const std::vector<std::string> keys, Keys());
  if (std::ranges::find(keys, key) == keys.end()) return std::nullopt;
  ASSIGN_OR_RETURN(pb::PBAssortmentMatch match, MatchForKey(key));
  return match;
}

Status Queue::RemoveAllMatches(std::string_view org_num, std::string_view order_id) {
  return removeMatches(org_num, order_id, /*only_delivered=*/false);
}

Status Queue::RemoveFinishedMatches(std::string_view org_num, std::string_view order_id) {
  return removeMatches(org_num, order_id, /*only_delivered=*/true);
}

// Only a failed listing is returned as an error. A delete that fails is logged, and the loop goes
// on to the order's other key.
Status Queue::removeMatches(std::string_view org_num, std::string_view order_id,
                            bool only_delivered) {
  ASSIGN_OR_RETURN(const std::vector<std::string> keys, Keys());
  // Exactly the order's two keys: another order whose id begins with this one keeps its entries.
  for (const bool harvester : {true, false}) {
    const std::string key = MatchKey(org_num, order_id, harvester);
    if (std::ranges::find(keys, key) == keys.end()) continue;
    // Looked at and deleted under the lock, so that what is deleted is what was looked at.
    const std::lock_guard lock(store_mutex_);
    if (only_delivered && !isDelivered(key)) continue;
    if (Status deleted = deleteBytes(key); !deleted.has_value()) {
      log::Errorf("PRU Unable to delete match for key %v: %v", key, deleted.error());
    }
  }
  return {};
}

// Stricter than the test used for parking: only SUCCESS counts, so a FAILED entry stays when
// finished matches are removed. The caller holds store_mutex_, which keeps the answer true until
// the delete.
bool Queue::isDelivered(std::string_view key) {
  const Result<pb::PBAssortmentMatch> match = MatchForKey(key);
  // An entry that has gone since the keys were listed is passed over without a warning; other
  // errors are logged and the entry is kept.
  if (!match) {
    // One that cannot be read may not have been delivered.
    if (!match.error().As<EmptyResult>()) {
      log::Warnf("PRU Keeping match for key %v, which cannot be read: %v", key, match.error());
    }
    return false;
  }
  if (match->uploadstate() != pb::SUCCESS) {
    log::Infof("PRU Keeping %v until it is delivered (%v)", key,
               pb::PBUploadStateEnum_Name(match->uploadstate()));
    return false;
  }
  return true;
}

// Stores one step of a pass, but only if the store still holds the bytes the pass last read or
// wrote, kept in handled.bytes. Returns true only when the step was written, so a caller can tell
// whether its progress is on record.
bool Queue::storeStep(Handled& handled, const pb::PBAssortmentMatch& match, bool callback) {
  // Once another write has won, every later step of the same pass stops here without touching the
  // store.
  if (handled.lost) return false;
  const Result<std::string> bytes = wire::Encode(match);
  if (!bytes) {
    log::Errorf("PRU handleMatch PERSIST ERROR for %v: %v", handled.key, bytes.error());
    return false;
  }
  {
    const std::lock_guard lock(store_mutex_);
    const Result<std::optional<std::string>> stored = readBytes(handled.key);
    // A failed read does not set lost, since it says nothing about who wrote last; a later step
    // may still succeed.
    if (!stored) {
      log::Errorf("PRU handleMatch PERSIST ERROR for %v: %v", handled.key, stored.error());
      return false;
    }
    // The comparison and the write below share one hold of the lock, so no Persist or Delete can
    // come between them. A removed entry reads as none, which differs from the bytes seen, so the
    // step does not bring it back.
    if (*stored != handled.bytes) {
      // Stored anew or removed while this pass worked on it: that write wins.
      log::Infof("PRU %v changed while it was handled, leaving the newer entry", handled.key);
      handled.lost = true;
      return false;
    }
    if (Status written = writeBytes(handled.key, *bytes); !written.has_value()) {
      log::Errorf("PRU handleMatch PERSIST ERROR for %v: %v", handled.key, written.error());
      return false;
    }
    // The next step compares against this. If a pass goes from A to B and then to C, the step to C
    // must expect B; still expecting A, it would take its own write for someone else's and give
    // up.
    handled.bytes = *bytes;
  }
  // Runs after the lock is released and only for a step that was stored.
  if (callback) callbackMatch(match);
  return true;
}

}  // namespace ovra::uploads
