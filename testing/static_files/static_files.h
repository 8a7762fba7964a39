// A stand-in for the store of static files from which the planner reads the blank public forms
// and report appendices: a GET of a path answers what a test put there, 404 for anything else,
// and counts the requests of each path. On demand a path answers 500, stalls, is cut short, or
// answers 200 with what is no PDF.
//
//   standin::StaticFiles files;
//   ScopedSettings settings([&](Settings& s) { files.Configure(s); });
//   files.Put("/forms/LDIR-902.pdf", fixture::BuildForm(fixture::RoadApplicationForm()));
//   files.Fail("/forms/LDIR-902.pdf", standin::StaticFileFailure::kServerError);
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/settings/settings.h"
#include "testing/http/server.h"

namespace ovra::standin {

enum class StaticFileFailure {
  kServerError,  // 500 with a short HTML page
  kStall,        // no answer until ReleaseStalled() or ClearFaults()
  kCutShort,     // the connection closes with half the body sent
  kNoPdf,        // 200 with an HTML page
};

// Threads may share it.
class StaticFiles {
 public:
  StaticFiles();

  // Points documents.staticFiles here.
  void Configure(Settings& settings) const;
  std::string url() const { return server_.url(); }
  HttpServer& server() { return server_; }

  // `path` begins with "/". Replaces what was there.
  void Put(std::string_view path, std::string bytes);
  void Remove(std::string_view path);

  // Every GET of `path` fails so until ClearFaults().
  void Fail(std::string_view path, StaticFileFailure failure);
  void ClearFaults() { server_.ClearFaults(); }

  // The GETs of `path` so far, those that failed included.
  size_t Count(std::string_view path) const;

 private:
  http::Response Serve(const Call& call);

  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> files_;
  HttpServer server_;
};

}  // namespace ovra::standin
