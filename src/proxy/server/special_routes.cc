/*
 * Answers the requests that look into the store or tidy it, and hands back nothing for the rest.
 * AnswerSpecialRoute fixes the order in which collection, mode and method are tested, and each
 * handler turns one store call into a response. A failure comes back either as an error Result or,
 * for a vacuum or a missing tag, as a response with its own status code. The handlers keep no
 * state: whatever they read or change lies in the Store.
 */
#include "proxy/server/special_routes.h"

#include "base/http/redact.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::proxy {
namespace {

using cache::CacheServerResponse;
using Answer = Result<CacheServerResponse>;

CacheServerResponse Ok(std::string body, double updated = 0) {
  return {.Body = std::move(body), .Updated = updated, .StatusCode = 200};
}

// The answer is 200 even when the id cannot be read; the body is then the address alone. With a
// stored id "abc" it is "abc", a line break and the address.
Answer handlePingRequest(const CacheServerRequest& request, Store& store) {
  const auto stored = store.getUrlFromDb("client_id", cache::kLocalObjects);
  std::string client_id;
  if (!stored) {
    log::Errorf("Unable to read client_id from db: %v", stored.error());
  } else if (!*stored || (*stored)->Body.empty()) {
    log::Errorf("Unable to read client_id from db, no entry");
  } else {
    client_id = (*stored)->Body + "\n";
  }
  return Ok(client_id + request.Request.remote_address);
}

Answer Vacuum(Store& store) {
  const Status done = store.Vacuum();
  return done ? Ok("") : CacheServerResponse{.Body = done.error().text(), .StatusCode = 500};
}

Answer ListKeys(const CacheServerRequest& request, Store& store, const Clock& clock) {
  ASSIGN_OR_RETURN(const std::vector<std::string> keys, store.GetKeysFromColl(request.coll));
  // An empty list is answered as the JSON null, while DumpCollection gives [] for an empty
  // collection.
  if (keys.empty()) return Ok("null", oqtime::EpochD(clock));
  ASSIGN_OR_RETURN(std::string json, ToJson(keys));
  return Ok(std::move(json), oqtime::EpochD(clock));
}

// The values are put in as they are stored, which for such collections is JSON.
Answer DumpCollection(const CacheServerRequest& request, Store& store) {
  ASSIGN_OR_RETURN(const KeyValues all, store.GetKeyValuesFromColl(request.coll));
  std::vector<std::string> objects;
  for (const KeyValue& row : all.rows) {
    objects.push_back(Sprintf(R"({"updated": %v, "key":%s,"Value":%s})", row.updated,
                              QuoteJson(row.Key, /*escape_html=*/false), row.Value));
  }
  return Ok(text::Concat({"[", text::Join(objects, ","), "]"}), all.oldest);
}

Answer DeleteKey(const CacheServerRequest& request, Store& store) {
  // A key without a row counts as deleted too, since the store does not pass on the number of
  // rows.
  if (const Status deleted = store.deleteFromColl(request.coll, request.urlString); !deleted) {
    return log::Failuref(deleted.error(), "Unable to delete %v", request.RedactedTarget());
  }
  return Ok(Sprintf("%v deleted from %v OK", request.urlString, request.coll));
}

CacheServerResponse Announce(std::string outcome) {
  log::Info(outcome);
  return Ok(std::move(outcome));
}

Answer DeleteTag(const CacheServerRequest& request, Store& store) {
  if (request.tag.empty())
    return CacheServerResponse{.Body = "header 'tag' missing", .StatusCode = 400};
  const Result<int64_t> rows = store.DeleteTag(request.tag);
  // The delete uses the tag as it was sent; this form of it is for the log and the reply.
  const std::string tag = http::CallerTextForLog(request.tag);
  if (!rows) return log::Failuref(rows.error(), "Unable to tag %v", tag);
  return Announce(Sprintf("%d rows deleted with tag %v", *rows, tag));
}

Answer DeleteCollection(const CacheServerRequest& request, Store& store) {
  const Result<int64_t> rows = store.DeleteCollection(request.coll);
  const std::string collection = http::CallerTextForLog(request.coll);
  if (!rows) return log::Failuref(rows.error(), "Unable to delete %v", collection);
  return Announce(Sprintf("%d rows deleted from collection %v", *rows, collection));
}

}  // namespace

std::optional<Answer> AnswerSpecialRoute(const CacheServerRequest& request, Store& store,
                                         const Clock& clock) {
  if (request.coll == "ping") return handlePingRequest(request, store);
  if (request.coll == "favicon.ico") return Answer(CacheServerResponse{.StatusCode = 404});
  if (request.coll == "vacuum") return Vacuum(store);
  if (request.mode == cache::kCollectionKeys) return ListKeys(request, store, clock);
  if (request.mode == cache::kAllCachedObjectsJSON) return DumpCollection(request, store);
  // The method outranks the two delete modes below: a DELETE sent with kDeleteTag removes the one
  // key and leaves the tag's other rows alone. It stands before the check for a missing mode
  // because it needs none.
  if (request.Request.method == "DELETE" && request.mode != cache::kWebNoCache)
    return DeleteKey(request, store);

  if (request.coll.empty()) return Answer(std::unexpect, "collection missing from request");
  if (request.mode.empty()) return Answer(std::unexpect, "mode missing from request");
  if (request.mode == cache::kDeleteTag) return DeleteTag(request, store);
  if (request.mode == cache::kDeleteCollection) return DeleteCollection(request, store);
  return std::nullopt;
}

}  // namespace ovra::proxy
