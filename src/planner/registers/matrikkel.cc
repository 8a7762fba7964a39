/*
 * Completes a cadastre request from the planner's state, posts it as JSON to the sync server and
 * parses the reply as a list of units, ending at the first step that fails.
 */
#include "planner/registers/matrikkel.h"

#include <memory>
#include <utility>

#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/authhttp/authhttp.h"

namespace ovra::planner {
namespace {

constexpr char kUlvmarkTenant[] = "ulv";
constexpr char kTenant[] = "ovragis";

}  // namespace

Result<std::vector<MatrikkelQueryResult>> Matrikkel(PlannerEnv& env, const PlannerStatePtr& state,
                                                    matrikkel::MatrikkelRequest request) {
  const std::string& ulvmark = companies::Ulvmark().orgnum();
  // An empty registry number never selects the first tenant, even when the state's own number is
  // empty as well.
  request.GdoAccount = !ulvmark.empty() && state->orgNum == ulvmark ? kUlvmarkTenant : kTenant;
  request.Email = state->email;
  request.Test = !state->release.SdEnv.empty();
  if (!state->appConfig) return Errorf("no app config for the matrikkel endpoint");
  ASSIGN_OR_RETURN(std::string body, ToJson(request));
  ASSIGN_OR_RETURN(
      http::Request post,
      newHttpRequestWithNoopAuth("POST", state->appConfig->SyncServerRoot + kMatrikkelQueryPath,
                                 std::move(body)));
  ASSIGN_OR_RETURN(const http::Response answer,
                   NewHttpLogoutClientWithAuth(env)->Do(std::move(post)));
  // The reply's body joins the error text, so callers can show the endpoint's own reason.
  if (answer.status >= 300) {
    return Errorf("unexpected status code from matrikkel endpoint %v: %v", answer.status,
                  answer.body);
  }
  return ParseJson<std::vector<MatrikkelQueryResult>>(answer.body);
}

}  // namespace ovra::planner
