// The configuration server as the caching proxy sees it.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "base/http/message.h"
#include "base/http/url.h"
#include "base/task/context.h"

namespace ovra::cache {

// Answers the proxy's web reads of the collection "config". Several threads may call it at once.
class ConfigSource {
 public:
  virtual ~ConfigSource() = default;

  // The body and headers of the document at `path`, which has no leading "/". An answer that is
  // not the document is an error.
  virtual Result<http::Response> Fetch(const Context& ctx, std::string_view path) = 0;

  // The server's address, which never changes.
  virtual http::Url URL() const = 0;
};

}  // namespace ovra::cache
