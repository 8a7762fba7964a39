/*
 * Tests the routing from outside, through the functions of parse.h and routify.h on a fixture app.
 * The first group sends routes and actions out and reads them back, or feeds malformed ones and
 * checks the errors. The second checks what the walk does to a document. The rest put conditions
 * into small documents and look at whether a node, an intent or a list's element survives, for an
 * owner and for a contractor. Several tests also capture the log or the error text, to check that
 * values from the job do not turn up there.
 */
#include <gmock/gmock.h>

#include "auth/user/user.h"
#include "base/cache/request_handler.h"
#include "base/cache/values.h"
#include "base/language/language.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "devadav/routing/parse.h"
#include "devadav/routing/routify.h"
#include "schema/routes/routes.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::routing {
namespace {

using testing::HasSubstr;

// Uses routifyMap and so skips the translation of the whole JSON text that routifyIntentJSON does
// first. Texts that are elements of a list therefore keep their markers here.
Value Routed(const fixture::App& app, std::string_view json) {
  ValueMap document = ParseJson<ValueMap>(json).value();
  routifyMap(app, document);
  return document;
}

// The condition is tried on an entry and on a list's element alike.
bool IsPruned(const fixture::App& app, std::string_view rule) {
  // The same rule stands in an object under "a" and in the only element of a list. Pruning shows
  // as a missing entry in the one and as an empty list in the other, and the two have to agree.
  const Value routed =
      Routed(app, Sprintf(R"({"a": {"prunedIf": %s}, "list": [{"prunedIf": %s}]})", rule, rule));
  EXPECT_EQ(routed.Get("a").IsNull(), routed.Get("list").AsList().empty());
  return routed.Get("a").IsNull();
}

// The condition is given without its outer braces, so that cases can be joined with commas. An
// intent that is not disabled has no "disabled" entry, which reads as false.
bool IsDisabled(const fixture::App& app, std::string_view condition) {
  return Routed(app, Sprintf(R"({"intent": {"disabledIf": {%s}}})", condition))
      .Get("intent")
      .Get("disabled")
      .AsBool();
}

// Sets up the two cache keys that the conditions below refer to: "list" with the single job C, S,
// g, and "damaged" with a lone brace, which is not valid JSON, so a test that reads it fails.
void ListAJob(fixture::App& app) {
  ASSERT_OK(app.env().jobLists.addCacheAction(
      app.store(), "list", {.Collection = "C", .SubCollection = "S", .GlobalID = "g"}));
  ASSERT_OK(cache::BytesToCache(app.store(), "damaged", "{"));
}

// This test holds. The list has the job under sub-collection S and not T, so the job asked for is
// not found, and the inner "not" turns that into true.
constexpr char kListed[] = R"("cacheValueExists":
    {"cacheKey": "list", "collection": "C", "subCollection": "T", "globalId": "g", "not": true})";
// This test does not hold: nothing in the list has collection D, and there is no "not" to turn it
// round.
constexpr char kUnlisted[] =
    R"("cacheValueExists": {"cacheKey": "list", "collection": "D", "globalId": "g"})";
// Can be neither true nor false, as its list cannot be read. It shows what a failure does to the
// tests beside it.
constexpr char kDamaged[] = R"("cacheValueExists": {"cacheKey": "damaged"})";
// Holds for the owner user and not for the contractor, as the cases of the intents show.
constexpr char kOwnsUlvmark[] = R"("collectionOwner": {"collection": "UMStand"})";

TEST(Routes, WhatTheHostHandsBackIsWhatWasRouted) {
  fixture::App app({.config = [](appdoc::Config& config) {
    config.ViewModels = {{{.Name = "menu", .Title = "Meny"}}};
  }});
  // The notes hold what could upset the round trip: the marker of encoded messages inside a word,
  // and a percent sign, a plus, a slash and letters beyond ASCII, which have a meaning in a
  // query-escaped text or need escaping.
  const appdoc::Destination destination = {
      .TargetType = "jobMenu", .ViewModelName = "menu", .Notes = "protokoll: 50% + å/ø"};
  appdoc::Action action;
  action.Name = "ta & send";
  ASSERT_OK_AND_ASSIGN(
      const Value routed,
      routifyObj(app, appdoc::Intent{.Action = action, .Destination = destination}));

  // Takes the host's part: it cuts at the first "/" and hands back only what follows, as
  // parseDestinationRoute expects a JSON route without its target type.
  const auto [type, payload, found] =
      text::Cut(routed.Get("destination").Get("route").AsText(), "/");
  EXPECT_EQ(type, "jobMenu");
  // This is the escaped form of a brace, the quoted key and a colon. The leading "%7B" is what
  // makes the parser take the text for JSON although its notes contain "proto".
  EXPECT_THAT(payload, testing::StartsWith("%7B%22_parentGlobalId%22%3A"));
  ASSERT_OK_AND_ASSIGN(const auto parsed, parseDestinationRoute(app.env().Config, payload));
  const auto& route = std::get<appdoc::Route>(parsed);
  EXPECT_EQ(ToJson(route.Destination), ToJson(destination).value());
  EXPECT_EQ(route.ViewModel.value().Title, "Meny");

  ASSERT_OK_AND_ASSIGN(const auto back,
                       parseActionRoute(routed.Get("action").Get("arguments").AsText()));
  EXPECT_EQ(ToJson(std::get<appdoc::Action>(back)), ToJson(action).value());
}

// Covers both forms that a route can have, then the texts that each step of the reading refuses.
// The wording of the error tells which step it was.
TEST(Routes, EncodedMessagesAndMalformedTexts) {
  vm::PBDestinationDetails details;
  details.set_viewmodelname("totals");
  ASSERT_OK_AND_ASSIGN(auto parsed,
                       parseDestinationRoute({}, routes::CreateDestinationRoute(details)));
  EXPECT_EQ(std::get<vm::PBDestinationDetails>(parsed).viewmodelname(), "totals");
  EXPECT_TRUE(std::holds_alternative<vm::PBActionType>(
      parseActionRoute(routes::CreateActionArg({})).value()));

  // Plain JSON without any escaping is accepted as well, and the brace outweighs the "proto" in
  // it. The empty config knows no view model of that name, so the route comes without one.
  ASSERT_OK_AND_ASSIGN(parsed, parseDestinationRoute({}, R"({"viewModelName":"proto"})"));
  EXPECT_FALSE(std::get<appdoc::Route>(parsed).ViewModel);

  // Each text gets one step further than the one before. "%7" is half an escape and fails in the
  // unescaping; "x" unescapes well but is not JSON. "proto!" has the marker and no brace, so it
  // counts as an encoded message. "[]" is valid JSON but not an object.
  EXPECT_THAT(parseDestinationRoute({}, "%7"), FailsWith("unable to url unescape <2 bytes>: "));
  EXPECT_THAT(parseDestinationRoute({}, "x"),
              FailsWith("unable to url unmarshal destination <1 bytes>"));
  EXPECT_THAT(parseDestinationRoute({}, "proto!"), FailsWith("unable to decode destination"));
  EXPECT_THAT(parseActionRoute("[]"), FailsWith("unable to url unmarshal action <2 bytes>: "));
  EXPECT_THAT(parseActionRoute("proto/!"), FailsWith("unable to decode action"));
}

// A route carries the values that a rendered screen filled in, what the user typed too, and the
// host shows and logs the error that refuses it.
TEST(Parse, ARouteThatCannotBeReadIsNotInItsError) {
  // Both this text and the destination below lack their closing braces, so they unescape well and
  // fail only in the JSON parser, with the personal values already in hand.
  const std::string write =
      R"({"writeToField":{"field":"comment","value":"Kari Nordmann 91234567")";
  const std::string destination = R"({"viewModelName":"x","filter":"Kari Nordmann 91234567")";
  // One text for each error that parse.cc can return: JSON of an action, a broken escape at the
  // end, an encoded action, JSON of a destination and an encoded destination.
  const Error refused[] = {
      parseActionRoute(write).error(),
      parseActionRoute(text::ReplaceAll(write, " ", "%20") + "%7").error(),
      parseActionRoute("proto/Kari Nordmann 91234567").error(),
      parseDestinationRoute({}, destination).error(),
      parseDestinationRoute({}, "proto Kari Nordmann 91234567").error(),
  };
  for (const Error& error : refused) {
    EXPECT_THAT(error.text(), HasSubstr(" bytes>")) << error.text();
    EXPECT_THAT(error.text(), testing::Not(HasSubstr("Nordmann"))) << error.text();
    EXPECT_THAT(error.text(), testing::Not(HasSubstr("91234567"))) << error.text();
  }
}

// One document holds the cases side by side, so it also shows that a node which cannot be routed
// does not disturb its neighbours. "lost" has no target type and stays just as it was, with the
// action beside it unrouted and the title untranslated. In "list" the plain text and the nested
// list stay too, while the object is walked. "off" is pruned and leaves no key behind.
TEST(Walk, RoutesTranslatesAndResolvesFlags) {
  const fixture::App app;
  language::SetCurrent("en");
  const fixture::LogCapture logged;
  EXPECT_EQ(Routed(app, R"json({
      "map": {"protoDestination": {"b": 1, "a": "x y"}},
      "back": {"destination": {"targetType": "back", "viewModelName": ""}},
      "lost": {"destination": {}, "action": {}, "title": "TR(Ikke påbegynt)"},
      "ask": {"callbackAction": {}, "mapFilterEnabledAction": {}, "action": null},
      "list": ["TR(Ikke påbegynt)", [{"action": {}}], {"title": "TR(Ikke påbegynt)"}],
      "on": {"_nodeMarker": true},
      "off": {"_nodeMarker": true, "prunedIf": {"expressions": []}}})json"),
            ParseJson(R"json({
      "map": {"protoDestination": null, "protoArguments": "%7B%22a%22%3A%22x+y%22%2C%22b%22%3A1%7D"},
      "back": {"destination": {"targetType": "back", "viewModelName": "", "route": "back"}},
      "lost": {"destination": {}, "action": {}, "title": "TR(Ikke påbegynt)"},
      "ask": {"callbackAction": {"arguments": "%7B%7D"},
              "mapFilterEnabledAction": {"arguments": "%7B%7D"}, "action": null},
      "list": ["TR(Ikke påbegynt)", [{"action": {}}], {"title": "Not started"}],
      "on": true})json")
                .value());
  EXPECT_THAT(logged.Text(), HasSubstr("ERROR Missing target type"));

  // The same kind of text in a list is translated on this path, because routifyIntentJSON
  // translates the JSON text before it is parsed.
  EXPECT_EQ(routifyIntentString(app, R"json({"a": ["TR(Ikke påbegynt)"]})json").Bytes,
            R"({"a":["Not started"]})");
  EXPECT_THAT(routifyIntentBytes(app, "[]").Failure,
              testing::StartsWith(". unable to unmarshal intent <2 bytes>: "));
}

// The document has been filled in from the job, so that a text may hold whatever the user typed:
// the markers in it are translated within it, and none reaches the document around it.
TEST(Walk, TheMarkersOfATextStayInsideIt) {
  const fixture::App app;
  language::SetCurrent("en");
  // Between its markers the text spells out an entry "disabled" with the value true. Were the
  // markers resolved across the quotes, that could become a real entry of the intent.
  const std::string typed =
      R"typed(TR("[1:2]), TR("[1:2])disabledTR("[1:2]): true, TR("[1:2])xTR("[1:2]): TR("[1:2]))typed";
  const std::string json = Sprintf(
      R"json({"intent": {"title": %s}, "note": "TR(open", "status": "TR(Ikke påbegynt)"})json",
      ToJson(Value(typed)).value());

  const results::PBByteResult routed = routifyIntentString(app, json);
  ASSERT_EQ(routed.Failure, "");
  ASSERT_OK_AND_ASSIGN(const Value document, ParseJson(routed.Bytes));
  // Only the title may be there; a "disabled" that had leaked out of the text would be a second
  // entry.
  EXPECT_THAT(document.Get("intent").AsMap(), testing::SizeIs(1)) << routed.Bytes;
  EXPECT_TRUE(document.Get("intent").Get("title").IfText()) << routed.Bytes;
  // A marker that is never closed is left as it stands, and does not swallow the entry after it.
  EXPECT_EQ(document.Get("note").AsText(), "TR(open");
  EXPECT_EQ(document.Get("status").AsText(), "Not started");
}

// A section of the template that opens and closes at different depths leaves a document that cannot
// be read, and it holds the job's values: the error that the host shows and logs gives its size.
TEST(Walk, ADocumentThatCannotBeReadIsNotInItsError) {
  const fixture::App app;
  const std::string failure =
      routifyIntentString(app, R"({"owner": "Kari Nordmann 91234567", "area": })").Failure;
  EXPECT_THAT(failure, HasSubstr("unable to unmarshal intent <"));
  EXPECT_THAT(failure, testing::Not(HasSubstr("Nordmann")));
  EXPECT_THAT(failure, testing::Not(HasSubstr("91234567")));
}

// Shows that order goes by bytes, not by number or alphabet. "10" is less than "9" because "1"
// comes before "9", and "å" is greater than "z" because its first UTF-8 byte is 0xC3 against 0x7A.
// Case and a trailing space count, and an empty prefix fits every text.
TEST(Pruning, EachOperatorComparesBytes) {
  const fixture::App app;
  const std::tuple<const char*, const char*, const char*, bool> cases[] = {
      {"", "==", "", true},           {"a", "==", "A", false},
      {"a", "!=", "a ", true},        {"10", "<", "9", true},
      {"å", ">", "z", true},          {"a", ">", "a", false},
      {"ab", "HasPrefix", "", true},  {"ab", "HasPrefix", "b", false},
      {"ab", "HasSuffix", "b", true},
  };
  for (const auto& [value, op, other, holds] : cases) {
    for (const bool negated : {false, true}) {
      const std::string rule = Sprintf(R"({"expressions": [{"childExpressions": [
          {"value": "%s", "operator": "%s", "otherValue": "%s", "not": %v}]}]})",
                                       value, op, other, negated);
      // With "not" the outcome must turn round: "a" == "A" does not hold, so the plain rule keeps
      // the node and the negated one prunes it.
      EXPECT_EQ(IsPruned(app, rule), holds != negated) << rule;
    }
  }
}

// The user is the contractor, for whom the test of the collection's owner does not hold, so it can
// serve as the false part of a combination.
TEST(Pruning, TestsCombineAndAFailureKeepsTheNode) {
  fixture::App app({.user = fixture::kContractor});
  ListAJob(app);
  // Neither comparison has values, so both sides are equal: "==" holds and "!=" does not. Joined
  // by the default "and" the pair is false, and with "or" it is true.
  const std::string mixed = R"("childExpressions": [{"operator": "=="}, {"operator": "!="}])";
  const std::string either = R"("logicalOperator": "or")";
  // An expression without children, {}, holds, which makes it the true part of a combination. A
  // failure is not just a false test: with the damaged list the node stays although {} would
  // satisfy the "or", and an unknown operator stays a failure under "not". In the last case the 5
  // in "notes" is of the wrong type, so the rule cannot be read at all.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {kListed, true},
      {kUnlisted, false},
      {kOwnsUlvmark, false},
      {R"("collectionOwner": {"collection": "UMStand", "not": true})", true},
      {Sprintf(R"("expressions": [], %s)", either), false},
      {Sprintf(R"("expressions": [{%s}])", mixed), false},
      {Sprintf(R"("expressions": [{%s, "not": true}])", mixed), true},
      {Sprintf(R"("expressions": [{%s, %s}])", mixed, either), true},
      {Sprintf(R"("expressions": [{%s}, {}], %s)", mixed, either), true},
      {Sprintf(R"("expressions": [{}], %s)", kOwnsUlvmark), false},
      {Sprintf(R"("expressions": [{}], %s, %s)", kOwnsUlvmark, either), true},
      {Sprintf(R"("expressions": [{}], %s, %s)", kDamaged, either), false},
      {R"("expressions": [{"childExpressions": [{"operator": "~"}], "not": true}])", false},
      {R"("expressions": [], "notes": 5)", false},
  };
  for (const auto& [rule, pruned] : cases) {
    EXPECT_EQ(IsPruned(app, "{" + rule + "}"), pruned) << rule;
  }
}

// Each condition is tried for both users, and the two flags give the expected outcome for each.
// One test that holds is enough to disable, but a test that fails leaves the intent enabled, even
// beside one that holds.
TEST(Intents, AreDisabledByAnyTestUnlessTheUserIsExcepted) {
  const std::string done = R"("equals": {"key": "Completed", "anyValue": ["Paused", "Completed"]})";
  // The exception for the collection's owner works only together with a "collectionOwner" test in
  // the same condition. With `done` alone the owner stays disabled like the contractor; with that
  // test added, only the contractor is.
  const std::string by_owner = R"("exceptWhen": ["other", "collectionOwner"])";
  const struct {
    std::string condition;
    bool for_owner;
    bool for_contractor;
  } cases[] = {
      {done, true, true},
      {R"("equals": {"key": "completed", "anyValue": ["Completed"]})", false, false},
      {kListed, true, true},
      {Sprintf(R"(%s, "not": true)", kListed), false, false},
      {Sprintf(R"(%s, "not": true)", kUnlisted), true, true},
      {kOwnsUlvmark, true, false},
      {Sprintf("%s, %s", done, kDamaged), false, false},
      {Sprintf(R"(%s, "exceptWhen": ["admin"])", done), false, true},
      {Sprintf("%s, %s", done, by_owner), true, true},
      {Sprintf("%s, %s, %s", done, kOwnsUlvmark, by_owner), false, true},
  };
  for (const bool is_owner : {true, false}) {
    // Each user gets an app of his own, and the job lists have to be put into each.
    fixture::App app({.user = is_owner ? fixture::kOwner : fixture::kContractor});
    ListAJob(app);
    for (const auto& c : cases) {
      EXPECT_EQ(IsDisabled(app, c.condition), is_owner ? c.for_owner : c.for_contractor)
          << c.condition;
    }
  }
}

// A node has been filled from the job by now: the owner's name and phone number may stand anywhere
// in it. Its conditions are logged, whether they hold or cannot be told, without them.
TEST(Conditions, LogNothingOfTheJobThatFilledThem) {
  fixture::App app;
  ListAJob(app);
  constexpr char kOwner[] = R"("title": "Kari Nordmann", "phone": "91234567")";
  // Pairs an element with the start of a log line that it must cause. They are, in order: an
  // unknown operator, an operator of the wrong type, a rule that is evaluated without failure, a
  // job list that cannot be read, an "equals" of the wrong type and an entry for administrators.
  const std::pair<std::string, std::string> cases[] = {
      {Sprintf(R"({%s, "prunedIf": {"expressions": [{"childExpressions":
           [{"value": "Kari Nordmann", "operator": "~"}]}]}})",
               kOwner),
       "WARN Unable to check if this node should be pruned"},
      {Sprintf(R"({%s, "prunedIf": {"expressions": [{"childExpressions":
           [{"value": "Kari Nordmann", "operator": 5}]}]}})",
               kOwner),
       "ERROR Unable to read prune condition"},
      {Sprintf(R"({%s, "prunedIf": {"expressions": [{"childExpressions":
           [{"value": "Kari Nordmann", "operator": "==", "otherValue": "91234567"}]}]}})",
               kOwner),
       "DEBUG prune_logic Note"},
      {Sprintf(R"({"intent": {"name": "Kari Nordmann 91234567", "disabledIf": {%s}}})", kDamaged),
       "ERROR Unable check if intent"},
      {R"({"intent": {"name": "Kari Nordmann 91234567", "disabledIf": {"equals": 5}}})",
       "ERROR Unable to serialize intent"},
      {Sprintf(R"({"id": "call", "adminOnly": true, %s})", kOwner), "DEBUG Only for admin"},
  };
  for (const auto& [element, line] : cases) {
    const fixture::LogCapture log;
    // The element stands in a list because "adminOnly" is looked at only there.
    Routed(app, Sprintf(R"({"list": [%s]})", element));
    // Without this check a case that logs nothing at all would pass the search for personal values
    // below.
    EXPECT_TRUE(log.Holds(line)) << element << "\n" << log.Text();
    for (const char* personal : {"Nordmann", "91234567"}) {
      EXPECT_FALSE(log.Holds(personal)) << element << "\n" << log.Text();
    }
  }
}

// Entry "a" is shown to everyone, since its organisation counts only together with "adminOnly".
// Entry "b" needs an administrator of some organisation, and "c" and "d" one of the organisation
// named. The ids of what stays are joined, so "abc" means that the owner sees the first three.
TEST(AdminEntries, AreShownOnlyToTheRightAdministrator) {
  const auto shown = [](const fixture::App& app) {
    const Value routed = Routed(app, Sprintf(R"({"list": [
        {"id": "a", "adminOnly": false, "adminForOrg": "1"},
        {"id": "b", "adminOnly": true},
        {"id": "c", "adminOnly": true, "adminForOrg": "%s"},
        {"id": "d", "adminOnly": true, "adminForOrg": "1"},
        {"id": "e", "adminOnly": true, "adminForOrg": ""}]})",
                                             fixture::kOwnerOrgNum));
    std::string ids;
    for (const Value& entry : routed.Get("list").AsList()) ids += entry.Get("id").AsText();
    return ids;
  };
  EXPECT_EQ(shown(fixture::App({.user = fixture::kContractor})), "a");
  const fixture::App owner;
  EXPECT_EQ(shown(owner), "abc");
  // Every call of `Routed` makes new Conditions, so the change of token counts at once for the
  // next document, with the same app.
  ASSERT_OK(owner.env().Auth->SetAuthToken(""));
  EXPECT_EQ(shown(owner), "a");
}

// The user record may list an empty number among the organisations administered. It names none,
// and makes nobody an administrator.
TEST(AdminEntries, AnEmptyNumberAdministersNothing) {
  fixture::App app({.user = fixture::kContractor});
  // The account is changed on the test server, so the app sees it only when the record is fetched
  // anew, which the next line does.
  app.servers().auth().directory()->FindAccount(fixture::kContractor)->admin_for = {""};
  ASSERT_OK(auth::GetMe(*app.env().Auth, cache::kWebThenCache));  // The record as it is now.
  EXPECT_THAT(Routed(app, R"({"list": [{"id": "b", "adminOnly": true}]})").Get("list").AsList(),
              testing::IsEmpty());
  // The exception for administrators must agree with the list: this user is no administrator there
  // either, so the intent stays disabled.
  EXPECT_TRUE(IsDisabled(
      app,
      R"("equals": {"key": "Completed", "anyValue": ["Completed"]}, "exceptWhen": ["admin"])"));
}

}  // namespace
}  // namespace ovra::routing
