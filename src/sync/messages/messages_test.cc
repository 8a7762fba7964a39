/*
 * Checks the filter and exchange functions on messages written in protobuf's text format, so that
 * inputs and expected outcomes can be read side by side. Parse turns such a text into a message;
 * outcomes are compared as values or log texts, or searched for in a captured log. Each test
 * builds its own messages and depends on no other.
 */
#include <google/protobuf/text_format.h>

#include "schema/wire/log_text.h"
#include "sync/messages/exchange.h"
#include "sync/messages/filters.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::syncmessages {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Alternative = pb::PBAttributeQueryFilter;
using Filter = pb::PBSyncInputFilter;

template <class M>
M Parse(const std::string& text) {
  M message;
  // A text that does not parse fails the test and is printed, but the message is still returned
  // and the test goes on.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

// AreEqual can't be called from here, so each pair goes through ContainsFilter with a filter of
// one alternative. The pairs show that the operator is ignored, that capitals in a key matter,
// that any-of lists compare as sets and override the single value, and that an empty text is not
// the same as no value.
TEST(Filters, Equality) {
  const struct {
    std::string a, b;
    bool equal;
  } kCases[] = {
      {"Key: 's' int32Val: 3", "Key: 's' int32Val: 3 operator: '>'", true},
      {"Key: 's' int32Val: 3", "Key: 's' stringVal: '3'", false},
      {"Key: 's' stringVal: 'x'", "Key: 'S' stringVal: 'x'", false},
      {"Key: 's' anyOfVal: ['a','b','a']", "Key: 's' anyOfVal: ['b','a'] stringVal: 'x'", true},
      {"Key: 's' anyOfVal: ['a']", "Key: 's' anyOfVal: ['a','b']", false},
      {"Key: 's' stringVal: 'a'", "Key: 's' stringVal: 'a' anyOfVal: ['a']", false},
      {"Key: 's' containsStringVal: 'a'", "Key: 's' containsStringVal: 'a'", true},
      {"Key: 's' containsStringVal: 'a'", "Key: 's' containsStringVal: 'b'", false},
      {"Key: 's' containsStringVal: 'a'", "Key: 's' stringVal: 'a'", false},
      {"Key: 's'", "Key: 's'", true},
      {"Key: 's'", "Key: 's' stringVal: ''", false},
  };
  for (const auto& [a, b, equal] : kCases) {
    EXPECT_EQ(ContainsFilter(FilterOf(Parse<Alternative>(a)), Parse<Alternative>(b)), equal) << a;
  }
}

TEST(Filters, ListsAreSearchedAndEditedInOrder) {
  const Alternative a = StringFilter("job", "a");
  const Alternative b = StringFilter("job", "b");
  Filter filter = Parse<Filter>("RequiredValueFilter { Key: 'year' int32Val: 2024 }");
  // The same test stands first and last, so that the removal below can show which of the two goes.
  for (const Alternative& next : {a, b, StringFilter("org", "1"), a}) {
    *filter.add_attributequeryfilter() = next;
  }
  EXPECT_TRUE(ContainsFilters(filter, Filter()));
  EXPECT_FALSE(ContainsFilters(FilterOf(a), filter));
  EXPECT_EQ(FiltersForField(filter, "job").size(), 3);
  EXPECT_EQ(FiltersMissingInNewList(FilterOf(a), {a, b}).at(0).stringval(), "b");
  EXPECT_TRUE(ContainsFilter(PBAttributeQueryFilters{a}, b));

  const fixture::LogCapture log;
  RemoveFilter(filter, a);
  // No alternative tests for "c", so this leaves the filter alone and only logs.
  RemoveFilter(filter, StringFilter("job", "c"));
  // Of a, b, org 1, a the first a is gone, which leaves b before a. The keys come out sorted
  // within the alternatives, and the requirement follows them.
  EXPECT_EQ(CompactString(filter), "OR job: [&{b}, &{a}] OR org: [&{1}] AND year: [&{2024}]");
  EXPECT_THAT(log.Text(), HasSubstr("does not contain attribute filter"));
}

TEST(Filters, OnlyAttributeTestsCountAsFiltering) {
  // Neither an extent nor an empty group inside a group counts.
  EXPECT_FALSE(HasFilter(Parse<Filter>("Extent { Xmax: 1 } FilterGroup { groups {} }")));
  EXPECT_TRUE(HasFilter(Parse<Filter>("FilterGroup { groups { filters { Key: 'a' } } }")));
  EXPECT_TRUE(HasFilter(Parse<pb::PBSyncInput>("Filter { RequiredValueFilter {} }")));
}

TEST(Filters, TheLogTextLeavesEveryTestedValueOut) {
  const auto filter = Parse<Filter>(
      "Extent { Xmax: 1 } AttributeQueryFilter { Key: 'email' stringVal: 'kari@skog.no' } "
      "RequiredValueFilter { Key: 'owner' containsStringVal: 'Nordmann' } "
      "FilterGroup { filters { Key: 'phone' int32Val: 91234567 } "
      "groups { filters { Key: 'name' operator: 'anyOf' anyOfVal: ['Kari', 'Ola'] } } }");
  // Emptied fields still appear with their kind, but a cleared any-of list leaves no trace beyond
  // its operator.
  EXPECT_EQ(LogTextWithoutValues(filter),
            "Extent { Xmax: 1 } AttributeQueryFilter { Key: \"email\" stringVal: \"\" } "
            "RequiredValueFilter { Key: \"owner\" containsStringVal: \"\" } "
            "FilterGroup { filters { Key: \"phone\" int32Val: 0 } "
            "groups { filters { Key: \"name\" operator: \"anyOf\" } } }");
  EXPECT_EQ(LogTextWithoutValues(filter.attributequeryfilter(0)), "Key: \"email\" stringVal: \"\"");

  const fixture::LogCapture log;
  // RemoveFilter needs a filter it may change. The address sought differs from the stored one, so
  // nothing is found and both tests are logged, blanked.
  Filter stored = filter;
  RemoveFilter(stored, StringFilter("email", "ola@skog.no"));
  EXPECT_THAT(log.Text(), HasSubstr("does not contain attribute filter Key: \"email\""));
  EXPECT_THAT(log.Text() + LogMessage(Parse<pb::PBSyncInput>(
                               "Collection: 'C' Filter { AttributeQueryFilter { Key: "
                               "'email' stringVal: 'kari@skog.no' } }")),
              Not(HasSubstr("@skog.no")));
}

TEST(Exchange, TheLogTextOfOneRowShowsItsFieldsWithoutTheirValues) {
  const std::string logged = LogMessage(Parse<pb::PBSyncInput>(
      "Collection: 'C' Features { Geometry { GlobalId: 'g1' } Values { "
      "values { fieldId: 3 stringVal: 'Kari Nordmann' } values { fieldId: 4 intVal: 91234567 } "
      "values { fieldId: 5 stringListVal { values: ['kari@skog.no'] } } } }"));
  EXPECT_THAT(logged, HasSubstr("C 1 feature g1 with values: "));
  // Field 3 comes first in the row and so fits before the cut at kLoggedValueBytes.
  EXPECT_THAT(logged, HasSubstr("\"fieldId\":3"));
  for (const std::string_view typed : {"Kari", "9123", "skog.no"}) {
    EXPECT_THAT(logged, Not(HasSubstr(typed)));
  }
}

TEST(Exchange, CompanyPrefix) {
  // Ø takes two bytes in UTF-8 but counts as one letter, a third capital is left out, and a small
  // first letter ends the search at once.
  for (const auto& [name, prefix] : std::map<std::string, std::string>{
           {"ØKskog", "ØK"}, {"ABCdef", "AB"}, {"Xjobs", "X"}, {"sKog", ""}, {"", ""}}) {
    EXPECT_EQ(CollectionCompanyPrefix(name), prefix);
  }
}

TEST(Exchange, TheWireCopyHasTextsForIntegersEverywhere) {
  // Builds the input and the expected message from one pattern: `zero` goes into the alternative,
  // `minus` into a nested group and into the second filter's requirement. The "contains" test must
  // come through unchanged.
  const auto with = [](std::string_view zero, std::string_view minus) {
    return Sprintf(
        "Filter { AttributeQueryFilter { %s } RequiredValueFilter { containsStringVal: 'x' }"
        " FilterGroup { groups { filters { %s } } } } TempFilterOr { RequiredValueFilter { %s } }",
        zero, minus, minus);
  };
  const auto input = Parse<pb::PBSyncInput>(with("int32Val: 0", "int32Val: -7"));
  const auto expected = Parse<pb::PBSyncInput>(with("stringVal: '0'", "stringVal: '-7'") +
                                               "ClientProtocolVersion: 1");
  EXPECT_EQ(wire::LogText(CopyForWire(input)), wire::LogText(expected));
  EXPECT_FALSE(CopyForWire({}).has_filter());
}

TEST(Exchange, TheWireFormIsMadeInPlaceAndKnownAgain) {
  // Between them the inputs have an integer in each list and in deeper groups, or only a version
  // to change: the first gives none and the last gives 9.
  const char* const kInputs[] = {
      "",
      "Filter { AttributeQueryFilter { int32Val: 4 } }",
      "Filter { RequiredValueFilter { int32Val: 4 } }",
      "Filter { FilterGroup { groups { groups { filters { int32Val: 4 } } } } }",
      "TempFilterOr { FilterGroup { filters { int32Val: 4 } } }",
      "Filter { AttributeQueryFilter { stringVal: '4' } } ClientProtocolVersion: 9",
  };
  for (const char* text : kInputs) {
    pb::PBSyncInput input = Parse<pb::PBSyncInput>(text);
    EXPECT_FALSE(IsInWireForm(input)) << text;
    // Taken first, since ToWireForm changes the input.
    const pb::PBSyncInput copy = CopyForWire(input);
    ToWireForm(input);
    EXPECT_EQ(wire::LogText(input), wire::LogText(copy)) << text;
    EXPECT_TRUE(IsInWireForm(input)) << text;
  }
}

TEST(Exchange, MoreResultsNeedsProgress) {
  const auto check = [](const std::string& input, const std::string& output) {
    return CheckProgress(
        Parse<pb::PBSyncInput>("PrevSyncLastObject { GlobalId: 'a' ObjectVersion: 5 } " + input),
        Parse<pb::PBSyncOutput>(output));
  };
  // Each call asks from a at 5. The first has no more results, the second pushed a delete, and the
  // third moved to b at the same version. The last two stand still, the final one for want of a
  // valid position.
  EXPECT_OK(check("", ""));
  EXPECT_OK(check("Deletes: 'x'", "MoreResults: true"));
  EXPECT_OK(check("", "MoreResults: true LastObject { GlobalId: 'b' ObjectVersion: 5 }"));
  EXPECT_FALSE(check("", "MoreResults: true LastObject { GlobalId: 'a' ObjectVersion: 5 }"));
  EXPECT_FALSE(check("", "MoreResults: true"));
}

TEST(Exchange, LogTexts) {
  // Three rows are only counted. The version is not given and reads 0, and the line break belongs
  // to the client id's entry, after the comma.
  EXPECT_EQ(
      LogMessage(Parse<pb::PBSyncInput>(
          "Collection: 'C' Features {} Features {} Features {} Deletes: ['a', 'b'] "
          "BatchSize: 100 ClientId: 'c_x' PrevSyncLastObject { GlobalId: 'g' }")),
      "C 3 features, 2 deletes, batch size: 100, \nclient id: *_x, prev sync last obj: g (0)");
  // An answer has no special text for a single row, hence "1 features".
  EXPECT_EQ(LogMessage(Parse<pb::PBSyncOutput>(
                "ClientId: 'c' GlobalIdField: 'id' InfoJson: '{}' Features {} MoreResults: true "
                "LastObject { GlobalId: 'g' ObjectVersion: 7 }")),
            "clientId: *, globalIdField: id, new info json, 1 features, more results, "
            "last object: g (7)");
}

}  // namespace
}  // namespace ovra::syncmessages
