/*
 * Finds a unit by its number. LookupEnhet checks the number's form, then the answers in known_,
 * and calls Fetch only for a number it has no answer for. Fetch sorts the outcome into a unit,
 * kNotRegistered or another error, and that kind decides whether LookupEnhet stores it.
 */
#include "services/brreg/client.h"

#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "base/value/json.h"

namespace ovra::brreg {
namespace {

constexpr size_t kOrgNumDigits = 9;
constexpr size_t kMaxQuotedBytes = 2048;
constexpr int64_t kMaxAnswerBytes = 16 << 20;

Error DescribeTransportFailure(const Error& error, std::string_view org_num) {
  if (error.Is(http::kInvalidRequest)) return Errorf("brreg request for %s: %w", org_num, error);
  if (error.Is(http::kBodyIncomplete)) {
    return Errorf("brreg lookup for %s: read body: %w", org_num, error);
  }
  return Errorf("brreg lookup for %s: %w", org_num, error);
}

Result<Enhet> ReadEnhet(std::string_view body, std::string_view org_num) {
  ASSIGN_OR_RETURN(Enhet unit, ParseJson<Enhet>(body), "brreg lookup for %s: decode", org_num);
  // Wrapping kNotRegistered makes LookupEnhet remember an answer without a name just as it
  // remembers a 404.
  if (unit.Name.empty()) return Errorf("%w: %s (200 with no navn)", Error(kNotRegistered), org_num);
  if (unit.OrgNum.empty()) unit.OrgNum = org_num;
  return unit;
}

}  // namespace

Client::Client(std::shared_ptr<http::InternetClient> http, std::string base_url)
    : http_(http ? std::move(http)
                 : std::make_shared<http::Client>(http::ClientOptions{.timeout = 10s})),
      base_url_(std::move(base_url)) {}

Result<Enhet> Client::LookupEnhet(const Context& ctx, const std::string& org_num) {
  // This comes before the number reaches the map or the request path. "../123456" has nine
  // characters, so it is the digit test that keeps it out.
  if (org_num.size() != kOrgNumDigits || !text::IsDigits(org_num)) {
    return Errorf("%w: %q is not a nine-digit org number", Error(kNotRegistered), org_num);
  }
  // The lock lasts until the end of this if statement, so the unit is copied while it is held.
  // Fetch runs without it: two threads may both ask for the same new number, and the answer stored
  // last stays.
  if (const auto known = known_.Lock(); known->contains(org_num)) {
    if (const std::optional<Enhet>& unit = known->at(org_num)) return *unit;
    return Errorf("%w: %s", Error(kNotRegistered), org_num);
  }

  Result<Enhet> unit = Fetch(ctx, org_num);
  if (unit) {
    known_.Lock()->insert_or_assign(org_num, *unit);
  } else if (unit.error().Is(kNotRegistered)) {
    // Null marks a number without a unit. Other errors are not stored, so the next call asks
    // again.
    known_.Lock()->insert_or_assign(org_num, std::nullopt);
  }
  return unit;
}

Result<std::string> Client::BaseUrl() const {
  if (!base_url_.empty()) return base_url_;
  return GetSettings().Registers.Companies.Require();
}

Result<Enhet> Client::Fetch(const Context& ctx, const std::string& org_num) const {
  ASSIGN_OR_RETURN(const std::string base_url, BaseUrl(), "brreg request for %s", org_num);
  const Result<http::Response> response =
      http_->Do({.url = text::Concat({text::TrimRight(base_url, "/"), "/enheter/", org_num}),
                 .headers = {{"Accept", "application/json"}},
                 .context = ctx,
                 .transfer = {.max_response_bytes = kMaxAnswerBytes}});
  if (!response) return DescribeTransportFailure(response.error(), org_num);

  switch (response->status) {
    case 200:
      return ReadEnhet(response->body, org_num);
    case 400:
    case 404:
    case 410:
      return Errorf("%w: %s (status %d)", Error(kNotRegistered), org_num, response->status);
    default:
      return Errorf("brreg lookup for %s: unexpected status %d: %s", org_num, response->status,
                    text::TruncateUtf8(text::TrimSpace(response->body), kMaxQuotedBytes));
  }
}

}  // namespace ovra::brreg
