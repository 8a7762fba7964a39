/*
 * Keeps a table of uploaded rows in memory and serves it over HTTP to callers that have logged in.
 * LogIn checks the root token and a box's password, then issues a fresh token; ServeFiles admits
 * requests that carry a token issued this way. Both share one State and hold its lock from the
 * first lookup until they return, so that a check and the change that follows it are one step. A
 * box has to be added before its login can succeed.
 */
#include "testing/field_box/field_box_server.h"

#include "base/crypto/random.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

http::Response Refusal(int status, std::string_view message) {
  return http::JsonResponse(status, ToJson(ValueMap{{"message", message}}).value());
}

http::Response Rowset(const ValueList& rows) {
  return http::JsonResponse(200, ToJson(rows, {.escape_html = false}).value());
}

// What "COLUMN=eq.VALUE" asks for.
std::string Filter(const Call& call, std::string_view column) {
  return std::string(text::TrimPrefix(call.QueryParameters().Get(column), "eq."));
}

}  // namespace

FieldBoxServer::FieldBoxServer() {
  server_.Route("POST /rpc/login", [this](const Call& call) { return LogIn(call); });
  // Where the maker's authentication server takes the same logins.
  server_.Route("POST /auth/rpc/login", [this](const Call& call) { return LogIn(call); });
  server_.Route("/files", [this](const Call& call) { return ServeFiles(call); });
}

void FieldBoxServer::AddBox(int64_t number, std::string cpu_id) {
  // AddBox(1234, "cpu-id") lets the user "ssid1234" log in with the password "cpu-id". Adding the
  // same number again replaces the password.
  state_.Lock()->passwords[Sprintf("ssid%d", number)] = std::move(cpu_id);
}

http::Response FieldBoxServer::LogIn(const Call& call) {
  if (call.headers.Get("Authorization") != Sprintf("Bearer %s", kRootToken)) {
    return Refusal(401, "invalid root token");
  }
  const Value login = ParseJson(call.body).value_or(Value());
  const auto state = state_.Lock();
  const auto password = state->passwords.find(login.Get("bruker").AsText());
  if (password == state->passwords.end() || password->second != login.Get("pass").AsText()) {
    return Refusal(403, "invalid user or password");
  }
  const std::string token = "box-token-" + crypto::NewUuid();
  // Kept with its prefix, since ServeFiles looks up the header's text as it arrives.
  state->authorizations.insert("Bearer " + token);
  return Rowset({ValueMap{{"token", token}, {"server", server_.url() + "/files"}}});
}

http::Response FieldBoxServer::ServeFiles(const Call& call) {
  const auto state = state_.Lock();
  if (!state->authorizations.contains(call.headers.Get("Authorization"))) {
    return Refusal(401, "invalid token");
  }
  // "ssid=eq.ssid1234" looks for "ssid1234". An upload does not use this result: its key comes
  // from the body.
  const auto selected = state->rows.find({Filter(call, "ssid"), Filter(call, "path")});
  if (call.method == "GET") {
    if (selected == state->rows.end()) return Rowset({});
    return Rowset({ValueMap{{"path", selected->first.second}}});
  }

  const Result<Value> row = ParseJson(call.body);
  if (!row) return Refusal(400, "invalid JSON");
  if (call.method == "PATCH") {
    // Replaces the whole row, not single columns, and leaves its key as it was. Without a match
    // nothing changes, and the answer is still 204.
    if (selected != state->rows.end()) selected->second = *row;
    return {.status = 204, .headers = {{"X-Run-Id", crypto::NewUuid()}}};
  }
  const std::pair key(row->Get("ssid").AsText(), row->Get("path").AsText());
  // emplace does not overwrite, so a repeated key gets the 409 and the first row stays.
  if (!state->rows.emplace(key, *row).second) return Refusal(409, "duplicate key");
  return {.status = 201, .headers = {{"X-Run-Id", crypto::NewUuid()}}};
}

}  // namespace ovra::standin
