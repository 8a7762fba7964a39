/*
 * Filters a list of property units by the criteria in a posted JSON object and returns the matches
 * in the order they were added. Answer checks the credentials, then a set failure, then the body,
 * and runs Picks over a copy of the state.
 */
#include "testing/sync/matrikkel_query.h"

#include <utility>

#include "base/value/json.h"

namespace ovra::standin {
namespace {

// Criteria are joined by AND. An empty text or a number of 0 sets no condition.
bool Picks(const Value& asked, const MatrikkelUnit& unit) {
  const auto text = [&](std::string_view key) { return asked.Get(key).AsText(); };
  const auto number = [&](std::string_view key) { return asked.Get(key).Number().value_or(0); };
  if (!text("komnr").empty() && text("komnr") != unit.knr) return false;
  if (number("gnr") != 0 && number("gnr") != static_cast<double>(unit.gnr)) return false;
  if (number("bnr") != 0 && number("bnr") != static_cast<double>(unit.bnr)) return false;
  // No check for emptiness is needed here, since every name starts with the empty prefix.
  if (!unit.first_name.starts_with(text("firstname"))) return false;
  if (!unit.last_name.starts_with(text("lastname"))) return false;
  if (!text("name").empty() && !unit.company.contains(text("name"))) return false;
  const double x = number("x");
  const double y = number("y");
  // The point counts only when both coordinates are nonzero. The edges belong to the square: a
  // unit with x = 500 takes 500 to 600 inclusive.
  if (x != 0 && y != 0 && (x < unit.x || x > unit.x + 100 || y < unit.y || y > unit.y + 100)) {
    return false;
  }
  return true;
}

Value ToValue(const MatrikkelUnit& unit) {
  return ValueMap{
      {"knr", unit.knr},
      {"gnr", unit.gnr},
      {"bnr", unit.bnr},
      {"fnr", 0},
      {"title", unit.title},
      {"attributes",
       ValueList{ValueMap{{"key", "eier"}, {"value", unit.first_name + " " + unit.last_name}}}}};
}

}  // namespace

void MatrikkelQuery::AddUnit(MatrikkelUnit unit) {
  state_.Lock()->units.push_back(std::move(unit));
}

void MatrikkelQuery::Fail(std::optional<http::Response> answer) {
  state_.Lock()->failure = std::move(answer);
}

http::Response MatrikkelQuery::Answer(const Call& call) {
  // Comes before the set failure, so a caller with wrong credentials sees the refusal instead.
  if (std::optional<http::Response> refused = credentials_.Refusal(call)) return *refused;
  const State state = state_.Load();
  if (state.failure) return *state.failure;
  const Result<Value> asked = ParseJson(call.body);
  if (!asked || asked->IfMap() == nullptr)
    return http::TextResponse(400, "not a matrikkel request");
  ValueList found;
  for (const MatrikkelUnit& unit : state.units) {
    if (Picks(*asked, unit)) found.push_back(ToValue(unit));
  }
  return http::JsonResponse(200, ToJson(Value(std::move(found))).value());
}

}  // namespace ovra::standin
