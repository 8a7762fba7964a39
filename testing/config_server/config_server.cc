/*
 * Serves named documents from memory over HTTP. Put and Remove change the map that Serve reads,
 * under one lock, so a test can swap a document between requests.
 */
#include "testing/config_server/config_server.h"

#include "base/text/strings.h"

namespace ovra::standin {
namespace {

// Makes "/a.json" and "a.json" the same document for Put and Remove.
std::string KeyOf(std::string_view name) { return std::string(text::TrimLeft(name, "/")); }

// Goes by the ending, case included: "a.PNG" is served as plain bytes.
const char* ContentTypeOf(std::string_view name) {
  if (name.ends_with(".json")) return "application/json";
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".png")) return "image/png";
  if (name.ends_with(".pdf")) return "application/pdf";
  return "application/octet-stream";
}

}  // namespace

ConfigServer::ConfigServer() {
  server_.Route("GET /{name...}", [this](const Call& call) { return Serve(call); });
}

void ConfigServer::Put(std::string_view name, std::string body) {
  documents_.Lock()->insert_or_assign(KeyOf(name), std::move(body));
}

void ConfigServer::Remove(std::string_view name) { documents_.Lock()->erase(KeyOf(name)); }

void ConfigServer::PutLayerDefinition(std::string_view collection, std::string json) {
  // A collection "X" is thus served at /layerdefinitions/X.json.
  Put(text::Concat({"layerdefinitions/", collection, ".json"}), std::move(json));
}

http::Response ConfigServer::Serve(const Call& call) const {
  // The client is known by its cache-busting parameter.
  const bool admitted = !only_the_client_ || call.QueryParameters().Has("r");
  const auto documents = documents_.Lock();
  const auto found = documents->find(call.Param("name"));
  // A request that is not admitted gets the same answer as one for a missing document.
  if (!admitted || found == documents->end()) return http::TextResponse(404, "not found");
  return {.headers = {{"Content-Type", ContentTypeOf(found->first)}}, .body = found->second};
}

}  // namespace ovra::standin
