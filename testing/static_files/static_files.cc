/*
 * Serves files from memory by their path and makes chosen paths fail on demand. One route takes
 * every GET to a lookup in a map, which is changed and read under the same mutex. Failures are
 * faults set on the server and leave the map alone, so a file is served again once they are
 * cleared.
 */
#include "testing/static_files/static_files.h"

#include <utility>

namespace ovra::standin {
namespace {

http::Response Html(int status, std::string_view text) {
  http::Response response{.status = status,
                          .body = "<html><body>" + std::string(text) + "</body></html>"};
  response.headers.Set("Content-Type", "text/html");
  return response;
}

}  // namespace

StaticFiles::StaticFiles() {
  // The pattern takes in the whole path, slashes included, so a file can be added later without a
  // route of its own.
  server_.Route("GET /{path...}", [this](const Call& call) { return Serve(call); });
}

void StaticFiles::Configure(Settings& settings) const { settings.Documents.StaticFiles = url(); }

void StaticFiles::Put(std::string_view path, std::string bytes) {
  const std::lock_guard lock(mutex_);
  files_.insert_or_assign(std::string(path), std::move(bytes));
}

void StaticFiles::Remove(std::string_view path) {
  const std::lock_guard lock(mutex_);
  // Removing a path that is not there does nothing.
  if (const auto found = files_.find(path); found != files_.end()) files_.erase(found);
}

void StaticFiles::Fail(std::string_view path, StaticFileFailure failure) {
  switch (failure) {
    case StaticFileFailure::kServerError:
      server_.Inject(Fault::WithResponse(Html(500, "Internal Server Error")).On(path));
      return;
    case StaticFileFailure::kStall:
      server_.Inject(Fault::Stall().On(path));
      return;
    case StaticFileFailure::kCutShort:
      server_.Inject(Fault::CutShort().On(path));
      return;
    case StaticFileFailure::kNoPdf:
      // The status says success, so a client finds this failure only by looking at the content or
      // its type.
      server_.Inject(Fault::WithResponse(Html(200, "Vedlikehold")).On(path));
      return;
  }
}

size_t StaticFiles::Count(std::string_view path) const {
  return server_.RequestCount(Sprintf("GET %s", path));
}

http::Response StaticFiles::Serve(const Call& call) {
  const std::lock_guard lock(mutex_);
  const auto found = files_.find(call.Path());
  if (found == files_.end()) return Html(404, "Not Found");
  // The bytes are copied while the lock is held, so a later Put or Remove cannot disturb this
  // answer.
  http::Response response{.body = found->second};
  // The ending is compared with its case: "a.pdf" is a PDF, "a.PDF" is plain bytes.
  response.headers.Set("Content-Type", found->first.ends_with(".pdf") ? "application/pdf"
                                                                      : "application/octet-stream");
  return response;
}

}  // namespace ovra::standin
