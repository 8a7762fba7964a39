// Finds the registered owners of properties in the cadastre.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"
#include "services/matrikkel/answer.h"
#include "services/matrikkel/request.h"

namespace ovra::matrikkel {

// The access token of a map service. It is asked for every query, from several threads at once.
using TokenSource = std::function<Result<std::string>(std::string_view service)>;

// Threads may share it.
class Matrikkel {
 public:
  Matrikkel(std::shared_ptr<http::InternetClient> http, TokenSource tokens,
            const Clock& clock = SystemClock())
      : http_(std::move(http)), tokens_(std::move(tokens)), clock_(clock) {}

  // The owners of the first 50 parcels that match, sorted by title. A failure of the network or on
  // the service's side gets three attempts. The token and the names searched for reach no error and
  // no log.
  Result<std::vector<MatrikkelQueryResult>> Query(const MatrikkelRequest& request,
                                                  const Context& ctx = {}) const;

 private:
  // `shown` is the URL as failures name it.
  Result<CadastreAnswer> ExecuteQueryWithRetry(const Context& ctx, const std::string& url,
                                               const std::string& shown) const;

  const std::shared_ptr<http::InternetClient> http_;
  const TokenSource tokens_;
  const Clock& clock_;
};

}  // namespace ovra::matrikkel
