/*
 * Turns a route or an action argument back into the object it was made from. Both readers first
 * settle by the look of the text whether it is an encoded message or JSON: the one goes to the
 * parser of the schema, the other is query-unescaped and then parsed. That choice is final, so
 * when the chosen form cannot be read the result is an error and the other form is not tried.
 */
#include "devadav/routing/parse.h"

#include <string>
#include <utility>

#include "base/http/redact.h"
#include "base/http/url.h"
#include "base/log/log.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "schema/routes/routes.h"

namespace ovra::routing {
namespace {

// JSON may well contain the marker, as in "protokoll".
bool IsEncodedDestination(std::string_view route) {
  // This runs before the unescaping, so the brace is looked for both plain and escaped. A payload
  // that starts with "%7B" and has "protokoll" among its notes is thus still read as JSON.
  const bool is_json = route.starts_with('{') || text::HasPrefixFold(route, "%7B");
  return !is_json && route.contains("proto");
}

// A route carries the values that a rendered screen filled in, what the user typed too: an error,
// which the host shows and logs, gives it by its size.
std::string RouteForError(std::string_view route) { return http::BodySizeForLog(route); }

Result<std::string> Unescape(std::string_view route) {
  ASSIGN_OR_RETURN(std::string json, http::QueryUnescape(route), "unable to url unescape %v",
                   RouteForError(route));
  return json;
}

}  // namespace

Result<ParsedDestination> parseDestinationRoute(const appdoc::Config& config,
                                                std::string_view route) {
  if (IsEncodedDestination(route)) {
    if (auto details = routes::ParseDestinationRoute(route)) return *std::move(details);
    return Errorf("unable to decode destination %v", RouteForError(route));
  }
  ASSIGN_OR_RETURN(const std::string json, Unescape(route));
  ASSIGN_OR_RETURN(auto destination, ParseJson<appdoc::Destination>(json),
                   "unable to url unmarshal destination %v", RouteForError(route));
  // An unknown name leaves ViewModel empty and the call still succeeds, so a caller has to test it
  // before use. The lookup must precede the move of the destination, which takes the name along.
  auto view_model = config.GetViewModel(destination.ViewModelName);
  if (!view_model) log::Debugf("Unknown view model name %v", destination.ViewModelName);
  return appdoc::Route{.ViewModel = std::move(view_model), .Destination = std::move(destination)};
}

Result<ParsedAction> parseActionRoute(std::string_view route) {
  if (route.starts_with("proto/")) {
    if (auto action = routes::ParseActionArg(route)) return *std::move(action);
    return Errorf("unable to decode action %v", RouteForError(route));
  }
  ASSIGN_OR_RETURN(const std::string json, Unescape(route));
  ASSIGN_OR_RETURN(auto action, ParseJson<appdoc::Action>(json),
                   "unable to url unmarshal action %v", RouteForError(route));
  return action;
}

}  // namespace ovra::routing
