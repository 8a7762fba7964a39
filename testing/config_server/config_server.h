// The configuration server: configuration documents, report templates and layer definitions by
// name.
//
//   standin::ConfigServer server;
//   server.Put("planner-ulvmark.json", R"({"name": "Ulvmark"})");
//   server.PutLayerDefinition("UMStand", layer_json);
//   server.http().SetDown(true);
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <string_view>

#include "base/task/guarded.h"
#include "testing/http/server.h"

namespace ovra::standin {

// Starts without documents, and answers 404 for any that it lacks. Threads may share it.
class ConfigServer {
 public:
  ConfigServer();

  std::string url() const { return server_.url(); }
  std::string host() const { return server_.host(); }

  // For the log of requests, and for faults.
  HttpServer& http() { return server_; }

  // Publishes or withdraws a document. `name` is its path: "server.json", "rapporter/a/b.html".
  void Put(std::string_view name, std::string body);
  void Remove(std::string_view name);

  // Publishes "layerdefinitions/COLLECTION.json".
  void PutLayerDefinition(std::string_view collection, std::string json);

  // The library takes a server on plain HTTP for a developer's, and then reads it directly, past
  // the caching proxy. With this on, those reads get 404 and only configserver::Client is answered,
  // so that documents reach the proxy's store as they do in production.
  void ServeOnlyTheClient(bool on) { only_the_client_ = on; }

 private:
  http::Response Serve(const Call& call) const;

  task::Guarded<std::map<std::string, std::string>> documents_;
  std::atomic<bool> only_the_client_ = false;
  HttpServer server_;
};

}  // namespace ovra::standin
