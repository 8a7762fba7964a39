/*
 * Runs an in-memory sync server: it stores pushed features and deletes, and answers pulls from the
 * same collections. The constructor ties routes to handlers; single and batched syncs both end in
 * Exchange, which checks the input, pushes, pulls and then runs the test's hook. Stored content
 * and the behaviour that tests set have separate locks, and the code here does not hold both at
 * once. Tests reach the content directly through the SyncServer methods, which draw versions from
 * the same counter as the clients' pushes.
 */
#include "testing/sync/sync_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <utility>

#include "base/http/client.h"
#include "base/task/guarded.h"
#include "base/text/strings.h"
#include "geo/geometry/wkb.h"
#include "model/collection/from_layer_info.h"
#include "schema/wire/wire.h"
#include "sync/messages/exchange.h"
#include "sync/server/batch.h"
#include "testing/collection/collection.h"
#include "testing/sync/filter_match.h"
#include "testing/sync/server_collection.h"

namespace ovra::standin {
namespace {

// Lets the handlers tell an unknown collection, a 404 or NOT_FOUND, from input that is wrong in
// itself.
constexpr Sentinel kUnknownCollection{"no such collection"};

// Ends the process, for mistakes in the test itself that no client should see as a response.
[[noreturn]] void Misused(const std::string& how) {
  std::fprintf(stderr, "sync server stand-in: %s\n", how.c_str());
  std::abort();
}

// Hands out the token that the default check accepts, so clients from NewClient get in until a
// test sets another check.
class FixedToken final : public http::TokenSource {
 public:
  std::string GetBearerSource() const override { return "oq"; }
  std::string GetTemplateKey() const override { return "oqtoken"; }
  Result<std::string> GetTokenForURL(std::string_view) override {
    return std::string(SyncServer::kToken);
  }
};

http::Response MessageResponse(const wire::Message& message) {
  Result<std::string> body = wire::Encode(message);
  if (!body) return http::TextResponse(500, body.error().text());
  return {.headers = {{"Content-Type", "application/x-protobuf"}}, .body = *std::move(body)};
}

// Runs before anything is stored, so input refused here leaves the collections unchanged.
Status CheckInput(const pb::PBSyncInput& input) {
  if (input.clientprotocolversion() != syncmessages::kClientProtocolVersion) {
    return Errorf("unknown protocol version %d", input.clientprotocolversion());
  }
  if (input.clientid().empty()) return Errorf("no client id");
  for (const pb::PBSlimFeature& feature : input.features()) {
    if (feature.geometry().globalid().empty()) return Errorf("feature without a global id");
  }
  RETURN_IF_ERROR(CheckFilter(input.filter()));
  return CheckFilter(input.tempfilteror());
}

Result<pb::PBSyncBatchInput> ReadBatch(std::string_view body) {
  ASSIGN_OR_RETURN(auto batch, wire::Decode<pb::PBSyncBatchInput>(body));
  RETURN_IF_ERROR(syncserver::validateSyncBatchInput(batch));
  for (const pb::PBSyncBatchItemInput& item : batch.items()) {
    // One item with another client id fails the whole batch, before any item is exchanged.
    if (item.input().clientid() != batch.items(0).input().clientid()) {
      return Errorf("sync batch mixes client ids");
    }
  }
  return batch;
}

}  // namespace

class SyncServer::State {
 public:
  // The version counter is shared by all collections, so a version is not used again for a later
  // write anywhere.
  struct Content {
    std::map<std::string, ServerCollection, std::less<>> collections;
    std::map<std::string, int64_t, std::less<>> last_atomic_ints;
    int64_t last_version = 0;

    // The reference points into the guarded map, so the caller must hold the content lock for as
    // long as it uses it.
    ServerCollection& Named(std::string_view name) {
      const auto found = collections.find(name);
      if (found == collections.end()) Misused(Sprintf("%q has no layer", name));
      return found->second;
    }

    // Follows the clock but rises even when the clock stands still or goes back. After version
    // 1000, a clock at 1000 gives 1001 and a clock at 5000 gives 5000.
    int64_t NextVersion(const Clock& clock) {
      return last_version = std::max(last_version + 1, oqtime::EpochMs(clock));
    }
  };

  struct Behaviour {
    std::function<bool(std::string_view)> accepts = [](std::string_view token) {
      return token == kToken;
    };
    std::optional<std::string> batch_retry_after;  // Set while batches are disabled.
    std::map<std::string, pb::PBSyncBatchItemError, std::less<>> item_errors;
    std::map<std::string, int, std::less<>> exchange_statuses;
    ExchangeHook hook;
  };

  // The clock is kept by reference and must outlive the server.
  explicit State(const Clock& time) : clock(time) {}

  bool IsAuthorized(const Call& call) const {
    // Must stay a named variable, because the token below is a view into it.
    const std::string authorization = call.headers.Get("Authorization");
    const std::optional<std::string_view> token = text::CutPrefix(authorization, "Bearer ");
    // Copied out, so that the test's function runs without the lock and may itself change the
    // behaviour.
    const auto accepts = behaviour.Lock()->accepts;
    return token && call.headers.Has("BearerSource") && accepts(*token);
  }

  http::Response Ping(const Call&) { return http::TextResponse(200, "pong"); }

  http::Response Sync(const Call& call) {
    const Result<pb::PBSyncInput> input = wire::Decode<pb::PBSyncInput>(call.body);
    if (!input) return http::TextResponse(400, input.error().text());
    // The collection's name is in the body, so this has to wait for decoding. It comes before the
    // exchange, so a forced failure stores nothing.
    if (const std::optional<int> status = ForcedStatus(input->collection())) {
      return http::TextResponse(*status, "failing on demand");
    }
    const Result<pb::PBSyncOutput> output = Exchange(*input);
    if (output) return MessageResponse(*output);
    return http::TextResponse(output.error().Is(kUnknownCollection) ? 404 : 400,
                              output.error().text());
  }

  http::Response SyncBatch(const Call& call) {
    // Checked before the body is read, so even an invalid batch gets the 204 while batches are
    // disabled.
    if (const auto retry_after = behaviour.Load().batch_retry_after) {
      http::Response refusal{.status = 204};
      // An empty text still disables batches and only leaves the header out.
      if (!retry_after->empty()) refusal.headers.Set("Retry-After", *retry_after);
      return refusal;
    }
    const Result<pb::PBSyncBatchInput> batch = ReadBatch(call.body);
    if (!batch) return http::TextResponse(400, batch.error().text());
    pb::PBSyncBatchOutput answers;
    for (const pb::PBSyncBatchItemInput& item : batch->items()) {
      *answers.add_items() = AnswerItem(item);
    }
    // Any order is allowed, so no client may come to rely on that of its request.
    std::reverse(answers.mutable_items()->pointer_begin(), answers.mutable_items()->pointer_end());
    return MessageResponse(answers);
  }

  http::Response AtomicInt(const Call& call) {
    // A new collection starts from 0, so its first number is 1. Increment and read happen under
    // one lock, which keeps concurrent callers from getting the same number.
    const int64_t number = ++content.Lock()->last_atomic_ints[call.Param("collection")];
    return http::TextResponse(200, std::to_string(number));
  }

  const Clock& clock;
  task::Guarded<Content> content;
  task::Guarded<Behaviour> behaviour;

 private:
  // Push and pull share one lock, so no other client's change can fall between them. What the
  // client pushed lies after its delimiter as a rule, and can come back in the same answer if the
  // filter lets it through.
  Result<pb::PBSyncOutput> PushAndPull(const pb::PBSyncInput& input) {
    const auto locked = content.Lock();
    const auto found = locked->collections.find(input.collection());
    if (found == locked->collections.end()) return Error(kUnknownCollection);
    ServerCollection& collection = found->second;
    // A read-only input draws no version.
    if (!syncmessages::IsReadOnly(input)) {
      const int64_t version = locked->NextVersion(clock);
      for (const pb::PBSlimFeature& feature : input.features()) collection.Put(feature, version);
      // Deletes come after the features, so an id sent in both ends up deleted.
      for (const std::string& global_id : input.deletes()) collection.Delete(global_id, version);
    }
    return collection.Pull(input);
  }

  Result<pb::PBSyncOutput> Exchange(const pb::PBSyncInput& input) {
    RETURN_IF_ERROR(CheckInput(input));
    ASSIGN_OR_RETURN(pb::PBSyncOutput output, PushAndPull(input));
    // The hook runs after the push is stored and with no lock held, so it may call back into the
    // server. It is handed the output before that is sent.
    const ExchangeHook hook = behaviour.Lock()->hook;
    if (hook) hook(input, output);
    return output;
  }

  // Returns a copy, since the lock ends with the call.
  std::optional<int> ForcedStatus(std::string_view collection) const {
    const auto locked = behaviour.Lock();
    const auto found = locked->exchange_statuses.find(collection);
    return found == locked->exchange_statuses.end() ? std::nullopt : std::optional(found->second);
  }

  std::optional<pb::PBSyncBatchItemError> ForcedError(std::string_view collection) const {
    const auto locked = behaviour.Lock();
    const auto found = locked->item_errors.find(collection);
    return found == locked->item_errors.end() ? std::nullopt : std::optional(found->second);
  }

  // Items are answered one by one: an error goes into that item's answer and the others carry on.
  // The request id ties the answer to its item, because the order is not kept.
  pb::PBSyncBatchItemOutput AnswerItem(const pb::PBSyncBatchItemInput& item) {
    pb::PBSyncBatchItemOutput answer;
    answer.set_requestid(item.requestid());
    answer.set_collection(item.input().collection());
    // A forced error takes the place of the exchange, so the item's changes are not stored.
    if (const auto forced = ForcedError(answer.collection())) {
      *answer.mutable_error() = *forced;
    } else if (Result<pb::PBSyncOutput> output = Exchange(item.input())) {
      *answer.mutable_output() = *std::move(output);
    } else {
      answer.mutable_error()->set_code(output.error().Is(kUnknownCollection)
                                           ? pb::PBSyncBatchItemError::NOT_FOUND
                                           : pb::PBSyncBatchItemError::INVALID_ARGUMENT);
      answer.mutable_error()->set_message(output.error().text());
    }
    return answer;
  }
};

SyncServer::SyncServer(const Clock& clock) : state_(std::make_unique<State>(clock)) {
  // Puts the token check in front of a State handler, given as a member pointer. The routes
  // further down that go to other objects repeat the check themselves.
  const auto route = [this](std::string_view pattern, http::Response (State::*serve)(const Call&)) {
    server_.Route(pattern, [&state = *state_, serve](const Call& call) {
      return state.IsAuthorized(call) ? (state.*serve)(call)
                                      : http::TextResponse(401, "invalid bearer token");
    });
  };
  route("GET /ping", &State::Ping);
  route("POST /sync", &State::Sync);
  route("POST /sync/batch", &State::SyncBatch);
  route("GET /sync/{collection}/atomic_int", &State::AtomicInt);
  server_.Route("POST /skogfond/{orgnr}", [this](const Call& call) {
    return state_->IsAuthorized(call) ? skogfond_->Answer(call)
                                      : http::TextResponse(401, "invalid bearer token");
  });
  server_.Route("GET /reports/{report}", [this](const Call& call) {
    return state_->IsAuthorized(call) ? reports_->Answer(call)
                                      : http::TextResponse(401, "invalid bearer token");
  });
  server_.Route("POST /sync/query_sync_orders", [this](const Call& call) {
    return state_->IsAuthorized(call) ? orders_->Answer(call)
                                      : http::TextResponse(401, "invalid bearer token");
  });
  // No bearer check for these two: the cadastre route checks Basic credentials of its own, and the
  // search for earlier harvests asks for none.
  server_.Route("POST /matrikkel-query",
                [this](const Call& call) { return matrikkel_->Answer(call); });
  server_.Route("POST /connectedfeatures",
                [this](const Call& call) { return connected_->Answer(call); });
  server_.Route("GET /signer-login", [this](const Call& call) {
    const std::optional<SignerLogin> login = signer_login_.Load();
    // Forbidden until a test sets a login. The header has to be present, but its content is not
    // compared with anything.
    if (!login || call.headers.Get("Authorization").empty()) {
      return http::TextResponse(403, "forbidden");
    }
    http::Response answer = http::TextResponse(200, "");
    answer.headers.Set("u", login->user);
    answer.headers.Set("p", login->password);
    answer.headers.Set("c", login->company);
    return answer;
  });
}

void SyncServer::SetSignerLogin(std::optional<SignerLogin> login) {
  *signer_login_.Lock() = std::move(login);
}

// Defined here because State is complete only in this source, and the unique_ptr needs the full
// type to destroy it.
SyncServer::~SyncServer() = default;

std::shared_ptr<syncserver::WiredSyncServerClientWithAuth> SyncServer::NewClient(
    std::shared_ptr<http::InternetClient> http) const {
  // A null argument gets a client of its own.
  if (!http) http = std::make_shared<http::Client>();
  return syncserver::NewWiredSyncServerClientWithAuth(
      url(), "s", std::move(http), std::make_shared<FixedToken>(), state_->clock);
}

// Adds a collection or changes the definition of one that exists. A layer that cannot be converted
// aborts the test.
model::CollectionPtr SyncServer::SetLayer(std::string_view collection,
                                          const featurelayer::FeatureLayerInfo& layer) {
  const Result<model::CollectionPtr> definition =
      model::NewCollectionFromFeatureLayerInfo(layer, std::string(collection), 1);
  if (!definition) Misused(definition.error().text());
  const auto content = state_->content.Lock();
  const auto [entry, is_new] = content->collections.try_emplace(std::string(collection));
  // A first definition gets 0; a later one draws a new version, which makes Pull send the
  // definition again to clients behind it.
  entry->second.Define(*definition, is_new ? 0 : content->NextVersion(state_->clock));
  return *definition;
}

// Aborts for a collection without a layer, as do the other methods that go through Named.
model::CollectionPtr SyncServer::Collection(std::string_view collection) const {
  return state_->content.Lock()->Named(collection).definition();
}

void SyncServer::Put(std::string_view collection, std::string_view global_id, ValueMap attributes,
                     const std::optional<geometry::Geometry>& geom) {
  // Takes and releases the lock, which the overload at the end takes again; holding it across that
  // call would lock twice.
  const model::CollectionPtr definition = Collection(collection);
  // Adds the global id as an attribute unless the test gave one under that name.
  attributes.try_emplace(definition->GlobalIdField, global_id);
  std::vector<pb::PBSlimFeature> features(1);
  features[0].mutable_geometry()->set_globalid(std::string(global_id));
  if (geom) features[0].mutable_geometry()->set_geom(geometry::MarshalWkb(*geom));
  *features[0].mutable_values() = fixture::ValuesOf(*definition, attributes);
  Put(collection, std::move(features));
}

// All features of one call share a version, so clients pull them in the order of their global ids,
// not of the vector.
void SyncServer::Put(std::string_view collection, std::vector<pb::PBSlimFeature> features) {
  const auto content = state_->content.Lock();
  ServerCollection& target = content->Named(collection);
  const int64_t version = content->NextVersion(state_->clock);
  for (pb::PBSlimFeature& feature : features) target.Put(std::move(feature), version);
}

// An id that was never put gets a delete entry as well, which clients will pull.
void SyncServer::Delete(std::string_view collection, std::string_view global_id) {
  const auto content = state_->content.Lock();
  content->Named(collection).Delete(std::string(global_id), content->NextVersion(state_->clock));
}

std::map<std::string, pb::PBSlimFeature> SyncServer::Rows(std::string_view collection) const {
  return state_->content.Lock()->Named(collection).Rows();
}

std::set<std::string> SyncServer::Deletes(std::string_view collection) const {
  return state_->content.Lock()->Named(collection).Deletes();
}

// A null value for a deleted or unknown object.
Value SyncServer::Attribute(std::string_view collection, std::string_view global_id,
                            std::string_view name) const {
  const auto content = state_->content.Lock();
  const ServerCollection& source = content->Named(collection);
  const pb::PBSlimFeature* feature = source.Find(std::string(global_id));
  return feature ? fixture::StoredValue(*source.definition(), feature->values(), name) : Value();
}

void SyncServer::SetNextAtomicInt(std::string_view collection, int64_t next) {
  // One less, because the route increments before it answers: a next of 100 is stored as 99 and
  // sent as 100.
  state_->content.Lock()->last_atomic_ints[std::string(collection)] = next - 1;
}

void SyncServer::SetTokenCheck(std::function<bool(std::string_view token)> accepts) {
  state_->behaviour.Lock()->accepts = std::move(accepts);
}

void SyncServer::DisableBatches(std::string retry_after) {
  state_->behaviour.Lock()->batch_retry_after = std::move(retry_after);
}

void SyncServer::EnableBatches() { state_->behaviour.Lock()->batch_retry_after.reset(); }

// Applies to items of batches only; FailExchanges does the same for single syncs.
void SyncServer::FailBatchItems(std::string_view collection,
                                std::optional<pb::PBSyncBatchItemError> error) {
  const auto behaviour = state_->behaviour.Lock();
  // Erasing first lets a new error replace an old one, as emplace keeps an existing entry. Without
  // an error, the erase alone ends the failure.
  behaviour->item_errors.erase(std::string(collection));
  if (error) behaviour->item_errors.emplace(collection, *std::move(error));
}

// Applies to "/sync" only and leaves batches alone. No status ends the failure.
void SyncServer::FailExchanges(std::string_view collection, std::optional<int> status) {
  const auto behaviour = state_->behaviour.Lock();
  behaviour->exchange_statuses.erase(std::string(collection));
  if (status) behaviour->exchange_statuses.emplace(collection, *status);
}

void SyncServer::OnExchange(ExchangeHook hook) { state_->behaviour.Lock()->hook = std::move(hook); }

// Decoded again from the server's request log, so inputs that were refused after decoding can
// appear too. Batches are spread out into their items, in the order sent, and bodies that do not
// decode are left out.
std::vector<pb::PBSyncInput> SyncServer::Inputs() const {
  std::vector<pb::PBSyncInput> inputs;
  for (const http::Request& request : server_.Requests()) {
    if (request.Path() == "/sync") {
      if (auto input = wire::Decode<pb::PBSyncInput>(request.body)) inputs.push_back(*input);
    } else if (request.Path() == "/sync/batch") {
      const auto batch = wire::Decode<pb::PBSyncBatchInput>(request.body);
      if (!batch) continue;
      for (const pb::PBSyncBatchItemInput& item : batch->items()) inputs.push_back(item.input());
    }
  }
  return inputs;
}

}  // namespace ovra::standin
