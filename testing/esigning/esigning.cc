/*
 * Keeps envelopes in memory and serves them over two HTTP servers, one for the API and one for
 * uploads. A client fetches a token, creates an envelope, adds documents and recipients, uploads
 * through slots and publishes; the test-side methods change the same stored data directly. Both
 * sides meet in State, whose data is reached under one lock, while a separate mutex tracks reads
 * of single envelopes so that a held read does not block the rest. Answers about envelopes are
 * built by Render at the time of the call, so a change or a dropped field shows in the next one.
 */
#include "testing/esigning/esigning.h"

#include <re2/re2.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "base/crypto/random.h"
#include "base/http/url.h"
#include "base/oqtime/layout.h"
#include "base/text/encoding.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

// Uses the URL alphabet without padding, as the parts of a JWT require.
std::string Segment(std::string_view bytes) {
  return text::Base64Encode(bytes, text::Base64::kUrlRaw);
}

// Nine bytes make exactly twelve Base64 characters. After lowering, these are letters, digits, "-"
// and "_", so an id fits into a URL path without escaping.
std::string NewId() {
  return text::ToLowerAscii(text::Base64Encode(crypto::RandomBytes(9), text::Base64::kUrlRaw));
}

std::string Rfc3339(Time t) { return oqtime::Format(t, oqtime::kRfc3339, oqtime::Zone::Utc()); }

http::Response Json(int status, const Value& body) {
  return http::JsonResponse(status, ToJson(body).value());
}

// The recipient_uid is the full path "/envelopes/ID/recipients/RID", not the bare id, because
// Render compares it with a path built that way.
struct Signature {
  std::string status;
  std::string email;
  std::string recipient_uid;
  Time date;
};

// The id is always set, since routes and the "uid" need it; with_id only decides whether Render
// shows an "id" key and how the "exists" filter answers.
struct Document {
  std::string id;
  std::string name;
  std::vector<std::string> tags;
  bool with_id = true;
  std::string pdf;
  bool uploaded = false;
  std::vector<Signature> signatures;
  bool rejected = false;
};

// The label is kept apart from the posted body, so labelling leaves what the client sent
// unchanged. Render merges the two.
struct Recipient {
  std::string id;
  ValueMap posted;  // As the client sent it.
  std::string label;
  std::vector<std::string> notifications;  // Statuses, in order.
  bool completed = false;
};

// Each flag becomes a top-level key of the rendered envelope. A deleted envelope stays in the
// list, which is how the routes tell 410 from 404.
struct StoredEnvelope {
  std::string id;
  Time created;
  std::map<std::string, bool, std::less<>> flags = {
      {"published", false}, {"completed", false}, {"aborted", false},
      {"trashed", false},   {"expired", false},   {"sequentialSigning", true}};
  std::string greeting;
  int64_t reminders = 1;
  std::vector<Document> documents;
  std::vector<Recipient> recipients;
  bool deleted = false;
};

// A field that a test asked to drop or null, at one of three levels.
void Spoil(ValueMap& object, std::string_view level, const std::set<std::string>& dropped,
           const std::set<std::string>& nulled) {
  // With level "documents" the key "signed" is looked up as "documents.signed"; with an empty
  // level the key stands alone, as "published".
  const std::string prefix = level.empty() ? "" : std::string(level) + ".";
  for (auto it = object.begin(); it != object.end();) {
    const std::string path = prefix + it->first;
    if (dropped.contains(path)) {
      // erase returns the following element, so the loop must not step on as well. A path that is
      // both dropped and nulled is dropped.
      it = object.erase(it);
      continue;
    }
    if (nulled.contains(path)) it->second = Value();
    ++it;
  }
}

}  // namespace

// What the route handlers and the test-side methods share. Functions that take a Data& expect the
// caller to hold the lock on data and must not take it again.
class Esigning::State {
 public:
  explicit State(const Clock& time) : clock(time) {}

  struct Data {
    Duration lifetime = 3600s;
    // A token without an expiry never runs out.
    std::map<std::string, std::optional<Time>> tokens;  // Issued, with their expiry.
    std::vector<StoredEnvelope> envelopes;
    // Holds an index, not a pointer, because adding a document can move the others in memory.
    // Documents are only ever appended, so the index stays right.
    std::map<std::string, std::pair<std::string, size_t>> slots;  // Slot to envelope, document.
    std::set<std::string> dropped, nulled;
    bool drop_location = false, drop_uid = false;
    std::optional<size_t> pad;
  };

  // Held by reference, so the clock must outlive the service.
  const Clock& clock;
  task::Guarded<Data> data;
  std::string upload_base;

  // Guards the four fields below. It is separate from the lock on data, so that reads can wait
  // here while other routes go on working.
  std::mutex reads_mutex;
  std::condition_variable reads_changed;
  int reads = 0, most_reads = 0;
  bool hold_reads = false;

  // Builds a token in the three-part form of a JWT and records it. The last part is random bytes,
  // as Refusal recognises a token by looking up the whole string.
  std::string MakeToken(Data& d, const Value& exp) {
    const std::string header = Segment(R"({"alg":"HS256","typ":"JWT"})");
    ValueMap claims = {{"sub", std::string(kUser)}, {"jti", NewId()}};
    claims["exp"] = exp;
    const std::string token = header + "." + Segment(ToJson(Value(claims)).value()) + "." +
                              Segment(crypto::RandomBytes(16));
    // The claim goes into the token as given, while the expiry is read from a number or from text:
    // 1700000000 and "1700000000" expire at the same second. A claim of another kind, or text that
    // is no integer, leaves the token without expiry.
    std::optional<Time> expires;
    if (const double* number = exp.IfDouble())
      expires = oqtime::FromUnix(static_cast<int64_t>(*number));
    if (const int64_t* number = exp.IfInt()) expires = oqtime::FromUnix(*number);
    if (const std::string* text = exp.IfText()) {
      if (const Result<int64_t> parsed = text::ParseInt(*text)) expires = oqtime::FromUnix(*parsed);
    }
    d.tokens[token] = expires;
    return token;
  }

  // The query parameter is checked before the credentials, so a call that lacks both gets 400.
  // Sending "x-namespace" here is refused like a wrong password.
  http::Response Auth(const Call& call) {
    if (call.QueryParameters().Get("withoutIpLock") != "1") {
      return http::TextResponse(400, "withoutIpLock missing");
    }
    const std::string expected =
        "Basic " + text::Base64Encode(std::string(kUser) + ":" + std::string(kPassword));
    if (call.headers.Get("Authorization") != expected || call.headers.Has("x-namespace")) {
      return http::TextResponse(401, "  invalid credentials\n");
    }
    auto d = data.Lock();
    // With a lifetime of 3600 s and a clock at Unix time 1700000000, "exp" is 1700003600.
    const int64_t exp = oqtime::ToUnix(oqtime::Add(clock.Now(), d->lifetime));
    http::Response answer = Json(200, ValueMap{{"token", MakeToken(*d, Value(exp))}});
    answer.headers.Set("Date", oqtime::Format(clock.Now(), oqtime::kHttpDate, oqtime::Zone::Utc()));
    return answer;
  }

  // Null when the call may go on, else the refusal.
  std::optional<http::Response> Refusal(const Call& call) {
    const std::string authorization = call.headers.Get("Authorization");
    const std::optional<std::string_view> token = text::CutPrefix(authorization, "JWT ");
    auto d = data.Lock();
    // Without the "JWT " prefix the lookup is skipped and the call counts as having an unknown
    // token.
    const auto issued = token ? d->tokens.find(std::string(*token)) : d->tokens.end();
    // The expiry itself is already too late: a token that expires at 1000 passes at 999 and fails
    // at 1000.
    if (issued == d->tokens.end() || (issued->second && !(clock.Now() < *issued->second))) {
      return http::TextResponse(401, "invalid or expired token");
    }
    // Comes after the token check, so a call that is wrong in both respects gets 401, not 403.
    if (call.headers.Get("x-namespace") != "/companies/" + std::string(kCompany)) {
      return http::TextResponse(403, "wrong namespace");
    }
    return std::nullopt;
  }

  // Also finds deleted envelopes; callers that care must check the flag. The pointer holds only
  // under the lock and until another envelope is added, which may move them all.
  static StoredEnvelope* Find(Data& d, std::string_view id) {
    const auto it = std::ranges::find(d.envelopes, id, &StoredEnvelope::id);
    return it == d.envelopes.end() ? nullptr : &*it;
  }

  // Builds the envelope from the inside out: documents, recipients, then the envelope itself. Each
  // object is completed before Spoil runs on it, so a dropped key cannot be put back by a later
  // step.
  Value Render(const Data& d, const StoredEnvelope& e) const {
    ValueList documents;
    for (size_t i = 0; i < e.documents.size(); ++i) {
      const Document& doc = e.documents[i];
      const std::string uid = "/envelopes/" + e.id + "/documents/" + doc.id;
      ValueList signatures;
      // A document is signed when every recipient has a "signed" entry on it. With two recipients
      // and one signature it is false, and a "rejected" entry does not count. Without recipients
      // it starts false, since the loop would otherwise leave it true.
      bool signed_all = !e.recipients.empty();
      for (const Recipient& r : e.recipients) {
        signed_all = signed_all && std::ranges::any_of(doc.signatures, [&](const Signature& s) {
                       return s.recipient_uid == "/envelopes/" + e.id + "/recipients/" + r.id &&
                              s.status == "signed";
                     });
      }
      for (const Signature& s : doc.signatures) {
        signatures.push_back(ValueMap{{"status", s.status},
                                      {"email", s.email},
                                      {"date", Rfc3339(s.date)},
                                      {"recipient", ValueMap{{"uid", s.recipient_uid}}}});
      }
      ValueMap object = {{"uid", uid},
                         {"name", doc.name},
                         {"tags", TextList(doc.tags)},
                         {"signatures", Value(std::move(signatures))},
                         {"signed", signed_all},
                         {"completed", signed_all},
                         {"rejected", doc.rejected},
                         {"created", Rfc3339(e.created)}};
      if (doc.with_id) object["id"] = doc.id;
      // The file's address appears only after an upload. It is relative like the uid and lacks the
      // "/api" prefix under which the file route is served.
      if (doc.uploaded) {
        object["files"] =
            ValueMap{{"document", ValueMap{{"name", doc.name}, {"url", uid + "/files/document"}}}};
      }
      Spoil(object, "documents", d.dropped, d.nulled);
      documents.push_back(std::move(object));
    }
    ValueList recipients;
    for (const Recipient& r : e.recipients) {
      // Starts from what the client posted, so unknown keys are echoed. The keys set below replace
      // posted ones of the same name.
      ValueMap object = r.posted;
      object["id"] = r.id;
      object["uid"] = "/envelopes/" + e.id + "/recipients/" + r.id;
      ValueMap role = {{"action", "sign"}, {"name", "signer"}};
      // A posted role replaces the default as a whole, without merging; the default serves when
      // the role is absent or not an object. The label is added to either.
      if (const ValueMap* posted =
              r.posted.contains("role") ? r.posted.at("role").IfMap() : nullptr) {
        role = *posted;
      }
      if (!r.label.empty()) role["label"] = r.label;
      object["role"] = role;
      ValueMap notifications;
      for (size_t i = 0; i < r.notifications.size(); ++i) {
        // Keys count from one: "delivered" followed by "bounced" gives "n1" and "n2".
        const std::string key = Sprintf("n%d", i + 1);
        notifications[key] = ValueMap{{"id", key}, {"status", r.notifications[i]}};
      }
      object["notifications"] = Value(std::move(notifications));
      object["notified"] = !r.notifications.empty();
      object["completed"] = r.completed;
      Spoil(object, "recipients", d.dropped, d.nulled);
      recipients.push_back(std::move(object));
    }
    ValueMap object = {{"id", e.id},
                       {"uid", "/envelopes/" + e.id},
                       {"documents", Value(std::move(documents))},
                       {"recipients", Value(std::move(recipients))},
                       {"greeting", e.greeting},
                       {"automaticReminders", e.reminders},
                       {"created", Rfc3339(e.created)},
                       {"modified", Rfc3339(e.created)}};
    // Writes whatever flags are stored, so a name that SetFlag introduced appears as a key too.
    for (const auto& [flag, on] : e.flags) object[flag] = on;
    Spoil(object, "", d.dropped, d.nulled);
    return object;
  }

  // Trailing blanks keep the JSON valid. With a pad of 100, a body of 40 bytes gets 60 blanks; one
  // of 100 or more is left as it is.
  http::Response Padded(const Data& d, int status, const Value& body) const {
    std::string text = ToJson(body).value();
    if (d.pad && text.size() < *d.pad) text.append(*d.pad - text.size(), ' ');
    return http::JsonResponse(status, std::move(text));
  }

  // Runs `serve` on the live envelope of the call, or answers 404 or 410.
  http::Response OnEnvelope(const Call& call,
                            const std::function<http::Response(Data&, StoredEnvelope&)>& serve) {
    // Refusal locks the data itself, so it must be done before the lock is taken here. That lock
    // is then held while `serve` runs, so `serve` works on the references it gets and must not
    // lock again.
    if (auto refused = Refusal(call)) return *refused;
    auto d = data.Lock();
    StoredEnvelope* e = Find(*d, call.Param("id"));
    if (e == nullptr) return http::TextResponse(404, "no such envelope");
    if (e->deleted) return http::TextResponse(410, "envelope deleted");
    return serve(*d, *e);
  }

  // The new object is stored whether or not the header is left out, so a client that misses
  // "Location" still leaves its document or recipient behind.
  http::Response Created(Data& d, std::string location, const Value& body = ValueMap{}) {
    http::Response answer = Json(201, body);
    if (!d.drop_location) answer.headers.Set("Location", location);
    return answer;
  }

  // Broken JSON and JSON that is not an object both come back as an error, so handlers need a
  // single check.
  static Result<ValueMap> Body(const Call& call) {
    ASSIGN_OR_RETURN(Value body, ParseJson(call.body));
    if (const ValueMap* map = body.IfMap()) return *map;
    return Errorf("not an object");
  }

  // Knows three pairs of field and operator. Any other filter matches nothing, which empties the
  // answer instead of failing the call.
  static bool Matches(const StoredEnvelope& e, const Value& filter) {
    const ValueMap* f = filter.IfMap();
    if (f == nullptr) return false;
    const auto get = [&](const char* key) { return f->contains(key) ? f->at(key) : Value(); };
    const std::string field = get("field").AsText(), op = get("op").AsText();
    if (field == "documents.id" && op == "exists") {
      // One fitting document is enough: an envelope with one document that has an id and one that
      // has none matches both true and false. An envelope without documents matches neither.
      const bool wanted = get("value").AsBool();
      return std::ranges::any_of(e.documents,
                                 [&](const Document& d) { return d.with_id == wanted; });
    }
    if (field == "documents.name" && op == "regex") {
      // Quiet keeps RE2 from logging a bad pattern, which here matches nothing. The match is
      // unanchored, so "avtale" finds "Min avtale.pdf".
      const RE2 pattern(get("value").AsText(), RE2::Quiet);
      if (!pattern.ok()) return false;
      return std::ranges::any_of(
          e.documents, [&](const Document& d) { return RE2::PartialMatch(d.name, pattern); });
    }
    if (field == "documents.tags" && op == "in") {
      // The copy must stay alive in this variable, because `wanted` points into it.
      const Value value = get("value");
      const ValueList* wanted = value.IfList();
      if (wanted == nullptr) return false;
      return std::ranges::any_of(e.documents, [&](const Document& d) {
        return std::ranges::any_of(d.tags, [&](const std::string& tag) {
          return std::ranges::any_of(
              *wanted, [&](const Value& w) { return text::EqualFold(tag, w.AsText()); });
        });
      });
    }
    return false;
  }

  // Serves both query routes. The window and the sort are checked in either case, the filters only
  // when `filtered` is set.
  http::Response Listing(const Call& call, bool filtered) {
    if (auto refused = Refusal(call)) return *refused;
    const http::Query query = call.QueryParameters();
    // Compared as text, so the same sort written with a blank inside is refused.
    if (query.Get("sort") != R"({"created":-1})") return http::TextResponse(400, "bad sort");
    const Result<int64_t> from = text::ParseInt(query.Get("from"));
    const Result<int64_t> limit = text::ParseInt(query.Get("limit"));
    if (!from || !limit || *from < 0 || *limit < 1) return http::TextResponse(400, "bad window");
    ValueList filters;
    if (filtered) {
      const Result<Value> parsed = ParseJson(query.Get("filters"));
      const ValueMap* object = parsed ? parsed->IfMap() : nullptr;
      // The filters must be an object whose "and" holds a list; an empty list is accepted and lets
      // every envelope through.
      if (object == nullptr || !object->contains("and") || !object->at("and").IfList()) {
        return http::TextResponse(400, "bad filters");
      }
      filters = *object->at("and").IfList();
    }
    auto d = data.Lock();
    std::vector<const StoredEnvelope*> found;
    for (const StoredEnvelope& e : d->envelopes) {
      if (e.deleted) continue;
      // All filters must match. Without filters this is true for each envelope.
      if (std::ranges::all_of(filters, [&](const Value& f) { return Matches(e, f); })) {
        found.push_back(&e);
      }
    }
    // Newest first; envelopes created at the same instant keep the order in which they were added,
    // so pages do not shift between calls.
    std::ranges::stable_sort(found, [](const StoredEnvelope* a, const StoredEnvelope* b) {
      return b->created < a->created;
    });
    ValueList answer;
    // The window applies after filtering and sorting. From 2 with limit 3 over four hits gives the
    // third and fourth; a start past the end gives an empty list.
    for (int64_t i = *from; i < static_cast<int64_t>(found.size()) && i < *from + *limit; ++i) {
      answer.push_back(Render(*d, *found[i]));
    }
    return Padded(*d, 200, Value(std::move(answer)));
  }

  void Routes(HttpServer& server, HttpServer& uploads);
};

// The handlers keep a pointer to this State, so it must outlive both servers. Esigning declares
// state_ before them, and members are destroyed in reverse order.
void Esigning::State::Routes(HttpServer& server, HttpServer& uploads) {
  server.Route(kAuth, [this](const Call& call) { return Auth(call); });
  server.Route(kCreateEnvelope, [this](const Call& call) {
    if (auto refused = Refusal(call)) return *refused;
    auto d = data.Lock();
    StoredEnvelope e{.id = NewId(), .created = clock.Now()};
    d->envelopes.push_back(e);
    // The envelope is already stored when the uid is left out, so it still shows up in EnvelopeIds
    // and in queries.
    return Json(201, d->drop_uid ? ValueMap{} : ValueMap{{"uid", "/envelopes/" + e.id}});
  });
  server.Route(kAddDocument, [this](const Call& call) {
    return OnEnvelope(call, [&](Data& d, StoredEnvelope& e) {
      const Result<ValueMap> body = Body(call);
      if (!body || !body->contains("name")) return http::TextResponse(400, "bad document");
      Document doc{.id = NewId(), .name = body->at("name").AsText()};
      e.documents.push_back(doc);
      return Created(d, "/api/envelopes/" + e.id + "/documents/" + doc.id);
    });
  });
  server.Route(kFileSlot, [this](const Call& call) {
    return OnEnvelope(call, [&](Data& d, StoredEnvelope& e) {
      const auto doc = std::ranges::find(e.documents, call.Param("doc"), &Document::id);
      if (doc == e.documents.end()) return http::TextResponse(404, "no such document");
      const std::string slot = NewId();
      d.slots[slot] = {e.id, static_cast<size_t>(doc - e.documents.begin())};
      return Json(200, ValueMap{{"id", slot}, {"url", upload_base + "/upload/" + slot}});
    });
  });
  // The slot id alone leads to the document. A slot is not used up, so a second upload to it
  // replaces the first.
  uploads.Route(kUpload, [this](const Call& call) {
    if (call.headers.Has("Authorization") || call.headers.Has("x-namespace")) {
      return http::TextResponse(400, "credentials are not taken here");
    }
    auto d = data.Lock();
    const auto slot = d->slots.find(call.Param("slot"));
    if (slot == d->slots.end()) return http::TextResponse(404, "no such slot");
    // Cannot be null: a slot is made for an existing envelope, and deleting only marks it.
    StoredEnvelope* e = Find(*d, slot->second.first);
    Document& doc = e->documents[slot->second.second];
    doc.pdf = call.body;
    doc.uploaded = true;
    return http::TextResponse(200, "");
  });
  server.Route(kTagDocument, [this](const Call& call) {
    return OnEnvelope(call, [&](Data&, StoredEnvelope& e) {
      const auto doc = std::ranges::find(e.documents, call.Param("doc"), &Document::id);
      const Result<ValueMap> body = Body(call);
      if (doc == e.documents.end()) return http::TextResponse(404, "no such document");
      if (!body || !body->contains("tags")) return http::TextResponse(400, "bad tags");
      // The posted list replaces the old tags; it does not add to them.
      doc->tags.clear();
      for (const Value& tag : body->at("tags").AsList()) doc->tags.push_back(tag.AsText());
      return Json(200, ValueMap{});
    });
  });
  server.Route(kAddRecipient, [this](const Call& call) {
    return OnEnvelope(call, [&](Data& d, StoredEnvelope& e) {
      const Result<ValueMap> body = Body(call);
      if (!body || !body->contains("email")) return http::TextResponse(400, "bad recipient");
      Recipient r{.id = NewId(), .posted = *body};
      e.recipients.push_back(r);
      return Created(d, "/api/envelopes/" + e.id + "/recipients/" + r.id);
    });
  });
  server.Route(kLabelRecipient, [this](const Call& call) {
    return OnEnvelope(call, [&](Data&, StoredEnvelope& e) {
      const auto r = std::ranges::find(e.recipients, call.Param("rid"), &Recipient::id);
      const Result<ValueMap> body = Body(call);
      if (r == e.recipients.end()) return http::TextResponse(404, "no such recipient");
      // The label is nested in "role". Other keys of that role are ignored here, and the recipient
      // keeps the role it was posted with.
      const ValueMap* role = body && body->contains("role") ? body->at("role").IfMap() : nullptr;
      if (role == nullptr || !role->contains("label")) return http::TextResponse(400, "bad role");
      r->label = role->at("label").AsText();
      return Json(200, ValueMap{});
    });
  });
  // Changes only the keys that are present, so a body with just "greeting" leaves the signing
  // order and the reminders alone.
  server.Route(kConfigure, [this](const Call& call) {
    return OnEnvelope(call, [&](Data&, StoredEnvelope& e) {
      const Result<ValueMap> body = Body(call);
      if (!body) return http::TextResponse(400, "bad body");
      if (body->contains("sequentialSigning")) {
        e.flags["sequentialSigning"] = body->at("sequentialSigning").AsBool();
      }
      if (body->contains("greeting")) e.greeting = body->at("greeting").AsText();
      if (body->contains("automaticReminders")) {
        // A value that is not a number becomes 0.
        e.reminders = static_cast<int64_t>(body->at("automaticReminders").Number().value_or(0));
      }
      return Json(200, ValueMap{});
    });
  });
  server.Route(kPublish, [this](const Call& call) {
    return OnEnvelope(call, [&](Data&, StoredEnvelope& e) {
      const Result<ValueMap> body = Body(call);
      if (!body || !body->contains("published") || !body->at("published").AsBool()) {
        return http::TextResponse(400, "bad publish");
      }
      // Each publish adds a "delivered" to the recipients present at that time, so publishing
      // twice gives two, and a recipient added afterwards has none.
      e.flags["published"] = true;
      for (Recipient& r : e.recipients) r.notifications.push_back("delivered");
      return Json(200, ValueMap{});
    });
  });
  server.Route(kDelete, [this](const Call& call) {
    return OnEnvelope(call, [&](Data&, StoredEnvelope& e) {
      // Only marked, so that later calls can tell it from an id that never existed.
      e.deleted = true;
      return http::Response{.status = 204};
    });
  });
  server.Route(kGetEnvelope, [this](const Call& call) {
    {
      std::unique_lock lock(reads_mutex);
      // Counted before the wait and before the token check, so held reads and refused ones are in
      // the figures.
      most_reads = std::max(most_reads, ++reads);
      reads_changed.notify_all();
      // Waiting releases the mutex, which lets further reads arrive and be counted. With three
      // reads held, both the current count and the peak can reach three.
      reads_changed.wait(lock, [&] { return !hold_reads; });
    }
    // Runs outside reads_mutex, so reads that were let go do not queue behind one another there.
    // The answer is not padded, unlike that of the single-envelope query below.
    http::Response answer =
        OnEnvelope(call, [&](Data& d, StoredEnvelope& e) { return Json(200, Render(d, e)); });
    const std::lock_guard lock(reads_mutex);
    --reads;
    reads_changed.notify_all();
    return answer;
  });
  server.Route("GET /api/envelopes/{id}/documents/{doc}/files/document", [this](const Call& call) {
    return OnEnvelope(call, [&](Data&, StoredEnvelope& e) {
      const auto doc = std::ranges::find(e.documents, call.Param("doc"), &Document::id);
      if (doc == e.documents.end() || !doc->uploaded) return http::TextResponse(404, "no file");
      http::Response answer{.body = doc->pdf};
      answer.headers.Set("Content-Type", "application/pdf");
      return answer;
    });
  });
  // Sets the flag alone: an aborted envelope can still be read, and its recipients and signatures
  // stay.
  server.Route(kAbort, [this](const Call& call) {
    return OnEnvelope(call, [&](Data&, StoredEnvelope& e) {
      e.flags["aborted"] = true;
      return http::Response{.status = 202};
    });
  });
  server.Route(kQuery, [this](const Call& call) { return Listing(call, false); });
  server.Route(kSearch, [this](const Call& call) { return Listing(call, true); });
  server.Route(kQueryOne, [this](const Call& call) {
    return OnEnvelope(call,
                      [&](Data& d, StoredEnvelope& e) { return Padded(d, 200, Render(d, e)); });
  });
}

Esigning::Esigning(const Clock& clock) : state_(std::make_unique<State>(clock)) {
  // Set before the routes exist, because the answer for a file slot builds its upload address from
  // it.
  state_->upload_base = uploads_.url();
  state_->Routes(server_, uploads_);
}

// Lets held reads go before the members are destroyed. Otherwise their handlers would wait for a
// release that can no longer come.
Esigning::~Esigning() { HoldEnvelopeReads(false); }

// Applies to tokens issued from now on through the auth route; those already out keep the expiry
// recorded with them.
void Esigning::SetTokenLifetime(Duration lifetime) { state_->data.Lock()->lifetime = lifetime; }

std::string Esigning::IssueToken(const Value& exp) {
  auto d = state_->data.Lock();
  return state_->MakeToken(*d, exp);
}

// Stores the envelope without any HTTP call, so neither token nor injected fault plays a part. Its
// documents start without a PDF.
std::string Esigning::AddEnvelope(const EnvelopeSpec& spec) {
  auto d = state_->data.Lock();
  StoredEnvelope e{.id = NewId(), .created = spec.created.value_or(state_->clock.Now())};
  // The flag and the "delivered" entries below follow the same setting, to match what the publish
  // route would leave.
  e.flags["published"] = spec.published;
  for (const DocumentSpec& doc : spec.documents) {
    e.documents.push_back(
        {.id = NewId(), .name = doc.name, .tags = doc.tags, .with_id = doc.with_id});
  }
  for (const RecipientSpec& r : spec.recipients) {
    e.recipients.push_back({.id = NewId(),
                            .posted = {{"email", r.email},
                                       {"givenName", r.given_name},
                                       {"familyName", r.family_name},
                                       {"role", ValueMap{{"action", "sign"}, {"name", r.role}}}},
                            .label = r.label,
                            .notifications = spec.published ? std::vector<std::string>{"delivered"}
                                                            : std::vector<std::string>{}});
  }
  d->envelopes.push_back(e);
  return e.id;
}

std::vector<std::string> Esigning::EnvelopeIds() const {
  std::vector<std::string> ids;
  for (const StoredEnvelope& e : state_->data.Lock()->envelopes) {
    if (!e.deleted) ids.push_back(e.id);
  }
  return ids;
}

// Renders a deleted envelope too, where the routes answer 410. Dropped and nulled fields are
// missing or null here as well.
Value Esigning::Envelope(std::string_view id) const {
  auto d = state_->data.Lock();
  const StoredEnvelope* e = State::Find(*d, id);
  return e == nullptr ? Value() : state_->Render(*d, *e);
}

// A document without an upload gives an empty string, so positions match those of the documents.
// An unknown id gives an empty list.
std::vector<std::string> Esigning::UploadedPdfs(std::string_view id) const {
  auto d = state_->data.Lock();
  std::vector<std::string> pdfs;
  if (const StoredEnvelope* e = State::Find(*d, id)) {
    for (const Document& doc : e->documents) pdfs.push_back(doc.pdf);
  }
  return pdfs;
}

namespace {

// Adds one entry per document for this recipient; the caller holds the lock. A position past the
// last recipient throws from at() before anything is changed.
void AddSignature(StoredEnvelope& e, size_t recipient, Time at, std::string status,
                  std::optional<std::string> email) {
  Recipient& r = e.recipients.at(recipient);
  const std::string address = email ? *email : r.posted["email"].AsText();
  for (Document& doc : e.documents) {
    doc.signatures.push_back({.status = status,
                              .email = address,
                              .recipient_uid = "/envelopes/" + e.id + "/recipients/" + r.id,
                              .date = at});
    if (status == "rejected") doc.rejected = true;
  }
  // The latest act decides: a recipient who signs and then rejects is no longer completed. The
  // rejected mark on the documents, by contrast, stays once set.
  r.completed = status == "signed";
  // With two recipients the flag stays false after the first signature and turns true after the
  // second.
  e.flags["completed"] = std::ranges::all_of(e.recipients, &Recipient::completed);
}

}  // namespace

// The id must name a stored envelope, as the result of Find is used directly; the same goes for
// the methods down to TagDocument.
void Esigning::Sign(std::string_view id, size_t recipient, Time at,
                    std::optional<std::string> email) {
  auto d = state_->data.Lock();
  AddSignature(*State::Find(*d, id), recipient, at, "signed", std::move(email));
}

void Esigning::Reject(std::string_view id, size_t recipient, Time at) {
  auto d = state_->data.Lock();
  AddSignature(*State::Find(*d, id), recipient, at, "rejected", std::nullopt);
}

// Appended after any "delivered", so the history stays in order and the bounce is the last
// notification.
void Esigning::Bounce(std::string_view id, size_t recipient) {
  auto d = state_->data.Lock();
  State::Find(*d, id)->recipients.at(recipient).notifications.push_back("bounced");
}

// A flag that the envelope does not have yet is created.
void Esigning::SetFlag(std::string_view id, std::string_view flag, bool value) {
  auto d = state_->data.Lock();
  State::Find(*d, id)->flags[std::string(flag)] = value;
}

void Esigning::TagDocument(std::string_view id, size_t document, std::string tag) {
  auto d = state_->data.Lock();
  State::Find(*d, id)->documents.at(document).tags.push_back(std::move(tag));
}

// Paths add up over calls and hold for every envelope, including those that exist already.
void Esigning::DropField(std::string_view path) {
  state_->data.Lock()->dropped.insert(std::string(path));
}

void Esigning::NullField(std::string_view path) {
  state_->data.Lock()->nulled.insert(std::string(path));
}

void Esigning::DropLocation(bool drop) { state_->data.Lock()->drop_location = drop; }
void Esigning::DropUid(bool drop) { state_->data.Lock()->drop_uid = drop; }
// No value turns the padding off again.
void Esigning::PadQueryAnswers(std::optional<size_t> bytes) { state_->data.Lock()->pad = bytes; }

int Esigning::EnvelopeReadsInFlight() const {
  const std::lock_guard lock(state_->reads_mutex);
  return state_->reads;
}

// The peak is kept for the life of the service and does not fall when reads end.
int Esigning::MostEnvelopeReadsInFlight() const {
  const std::lock_guard lock(state_->reads_mutex);
  return state_->most_reads;
}

// All waiting reads wake and check the flag again: after a release they go on, after a new hold
// they keep waiting. A read already past the wait is not stopped.
void Esigning::HoldEnvelopeReads(bool hold) {
  const std::lock_guard lock(state_->reads_mutex);
  state_->hold_reads = hold;
  state_->reads_changed.notify_all();
}

}  // namespace ovra::standin
