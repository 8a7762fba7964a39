// The direct client of the configuration server. Nothing that it reads is cached: to have a
// document offline too, read it through the caching proxy, as org/appconfig and org/orgconfig do.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cache/config_source.h"
#include "base/http/internet_client.h"
#include "org/mapservices/server_json.h"
#include "schema/messages/messages.h"

namespace ovra::configserver {

// Where the caching proxy serves a file of the server at `host`: "/config/HOST/FILE".
std::string ProxyPath(std::string_view host, std::string_view file_name);

// Immutable, so threads may share it. It neither logs nor retries.
class Client final : public cache::ConfigSource {
 public:
  // Fails when either is missing.
  static Result<std::shared_ptr<Client>> New(std::optional<http::Url> base,
                                             std::shared_ptr<http::InternetClient> ic);

  http::Url URL() const override { return base_; }
  const std::string& Host() const { return base_.host; }  // With its port.
  const std::string& Scheme() const { return base_.scheme; }

  // Any status but 200 is an error. Each request carries a random parameter, so that no cache on
  // the way answers it.
  Result<http::Response> Fetch(const Context& context, std::string_view path) override;

  Result<mapservices::ServerDocument> ServerJSON(const Context& context);

  Result<pb::Config> GetOrgConfigForFileName(const Context& context, std::string_view file_name);

  // Serves only the app "planner", in "production", "staging", "testing" and "development". These
  // files are named differently from those of orgconfig::OrgConfigNameForRelease().
  Result<pb::Config> GetOrgConfigForCompanyApp(const Context& context,
                                               const companypb::Company& company,
                                               std::string_view app, std::string_view environment);

 private:
  Client(http::Url base, std::shared_ptr<http::InternetClient> ic)
      : ic_(std::move(ic)), base_(std::move(base)) {}

  const std::shared_ptr<http::InternetClient> ic_;
  const http::Url base_;
};

}  // namespace ovra::configserver
