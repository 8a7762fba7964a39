#include "services/fieldbox/server.h"

#include <algorithm>

#include "base/http/errors.h"
#include "base/log/log.h"
#include "base/text/uuid.h"

namespace ovra::fieldbox {
namespace {

Error TransferFailure(const Error& cause, std::string_view method, std::string_view url) {
  if (cause.Is(http::kInvalidRequest)) {
    return Errorf("unable to create %v request to %v: %w", method, url, cause);
  }
  if (cause.Is(http::kBodyIncomplete)) return cause.Wrap("unable to read file exist response body");
  return Errorf("unable to perform %v %v: %w", method, url, cause);
}

// A path with a backslash or a quote does not stand in the JSON as it is.
bool MentionsPath(std::string_view answer, std::string_view path) {
  if (answer.contains(path)) return true;
  const Value rows = ParseJson(answer).value_or(Value());
  return std::ranges::any_of(rows.AsList(),
                             [&](const Value& row) { return row.Get("path").AsText() == path; });
}

}  // namespace

Result<bool> Server::FileExists(const Context& ctx, const Box& box, const File& file) const {
  const std::string query = Sprintf("?ssid=eq.%v&select=path&path=eq.%v",
                                    http::QueryEscape(box.Ssid), http::QueryEscape(file.Path));
  ASSIGN_OR_RETURN(const auto response,
                   performRequest(box, {.url = query, .context = ctx}).response);
  return MentionsPath(response.body, file.Path);
}

Result<std::string> Server::UploadFile(const Context& ctx, const Box& box, const File& file) const {
  ASSIGN_OR_RETURN(const bool exists, FileExists(ctx, box, file), "unable to check if file exists");
  http::Request request{.method = exists ? "PATCH" : "POST",
                        .url = Sprintf("?ssid=eq.%v&path=eq.%v", http::QueryEscape(box.Ssid),
                                       http::QueryEscape(file.Path)),
                        .headers = {{"Content-Type", "application/json; charset=utf-8"}},
                        .context = ctx};
  ASSIGN_OR_RETURN(request.body, ToJson(file), "unable to marshal %v body %v", request.method,
                   file.Path);

  const auto [status, response] = performRequest(box, request);
  if (!response) {
    return Error::With(UploadError{status},
                       Sprintf("status code: %d: %v", status, response.error()),
                       {response.error()});
  }
  log::Debugf("Upload %v %v returned %v", request.method, request.url, status);
  return text::ParseUuid(response->headers.Get("X-Run-Id")).value_or(text::kNilUuid);
}

Server::Attempt Server::performRequest(const Box& box, const http::Request& request) const {
  Attempt first = doPerformRequest(box, request);
  if (first.status != 401) return first;
  log::Infof("Performing request %v %v once again after 401", request.method, request.url);
  return doPerformRequest(box, request);
}

Server::Attempt Server::doPerformRequest(const Box& box, http::Request request) const {
  const Result<Token> token = GetToken(request.context, box, *client_, login_url_);
  if (!token) return {.response = token.error()};
  if (token->Server.empty()) return {.response = Errorf("token missing server")};

  const std::string method = request.method;
  const std::string url = token->Server + request.url;
  request.url = url;
  request.headers.SetBearerToken(token->Bearer);
  log::Debugf("StanForD performing %v %v", method, url);
  Result<http::Response> response = client_->Do(std::move(request));
  if (!response) return {.response = TransferFailure(response.error(), method, url)};

  const int status = response->status;
  if (status < 300) {
    log::Debugf("DM %v %v got status code %v", method, url, status);
    return {status, std::move(response)};
  }
  // A refused row comes back in the body, with the order's token and the parties' names: its
  // place in the line stays empty.
  log::Warnf("StanForD request %v %v response code %v, response body %v", method, url, status, "");
  return {status, Errorf("%v %v got unexpected status code %v", method, url, status)};
}

}  // namespace ovra::fieldbox
