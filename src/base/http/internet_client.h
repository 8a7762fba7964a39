// The interface through which every client of an outside service sends its requests.
#pragma once

#include <functional>
#include <utility>

#include "base/error/error.h"
#include "base/http/message.h"

namespace ovra::http {

// Implemented by Client, by the caching proxy, and by wrappers that add headers or limits. Several
// threads may call Do() at once.
class InternetClient {
 public:
  virtual ~InternetClient() = default;

  // An answer of any status is a Response. An error means that no whole answer came; see
  // base/http/errors.h for its kinds.
  virtual Result<Response> Do(Request request) = 0;
};

// Makes an InternetClient of a function.
class FunctionClient final : public InternetClient {
 public:
  explicit FunctionClient(std::function<Result<Response>(Request)> send) : send_(std::move(send)) {}

  Result<Response> Do(Request request) override { return send_(std::move(request)); }

 private:
  const std::function<Result<Response>(Request)> send_;
};

}  // namespace ovra::http
