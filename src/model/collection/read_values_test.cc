/*
 * Checks the readers against one table of stored kinds, then the quiet readers' log lines, the
 * global id, and the display texts, comparison and validation of values. The cases build a
 * collection with CollectionWith and a feature with ValuesOf, which also puts in entries for
 * fields that the case leaves out, as the empty "end_Date" among the expected texts shows. Second
 * entries for a field and entries with unknown ids are added to that result afterwards.
 */
#include "model/collection/read_values.h"

#include <time.h>

#include <cstdlib>

#include "base/error/kinds.h"
#include "base/oqtime/device_location.h"
#include "model/collection/value_texts.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

using fixture::CollectionWith;
using fixture::ValuesOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

template <typename T>
std::string Shown(const Result<std::optional<T>>& reading) {
  // The three outcomes stay distinguishable: an empty text shows as nothing between the bars, a
  // missing value as "none".
  return !reading ? "error" : *reading ? Sprint(**reading) : "none";
}

TEST(ReadValues, EachReaderConvertsEachStoredKind) {
  // The stored value is put in without regard to the type of field "a", because the readers go by
  // what the entry holds and not by the field's definition.
  const auto col = CollectionWith({{"a"}});
  const struct {
    Value stored;
    const char* text_int_bool_double_has;
  } kCases[] = {
      {nullptr, "none|none|none|none|false"},
      {"", "|none|none|0|false"},
      {"-12", "-12|-12|none|-12|true"},
      {"1.5", "1.5|error|none|1.5|true"},
      {"1,5", "1,5|error|none|error|true"},
      {"nan", "nan|error|none|error|true"},
      {"-Infinity", "-Infinity|error|none|error|true"},
      {0, "0|0|false|0|true"},
      {1, "1|1|true|1|true"},
      {2, "2|2|false|2|true"},
      {2.5, "2|none|none|2.5|true"},
      {3.5, "4|none|none|3.5|true"},
      {-0.4, "-0|none|none|-0.4|false"},
      {Bytes{"x"}, "none|none|none|error|true"},
      {ValueMap{}, "none|none|none|error|false"},
      {TextList{"x"}, "none|none|none|error|true"},
  };
  for (const auto& c : kCases) {
    const pb::PBValues values = ValuesOf(*col, {{"a", c.stored}});
    // The columns follow the order in the member's name: text, integer, yes/no, double, filled in.
    // A new reader needs a column in the format and in each row.
    EXPECT_EQ(
        Sprintf("%s|%s|%s|%s|%t", Shown(StringValueForAttrName(*col, values, "a")),
                Shown(IntValueForAttrName(*col, values, "a")),
                Shown(BoolValueForAttrName(*col, values, "a")),
                Shown(DoubleValueForAttrName(*col, values, "a")), HasValueNoErr(*col, values, "a")),
        c.text_int_bool_double_has);
  }
}

TEST(ReadValues, QuietReadersLogAllButUnknownAttributes) {
  const auto col = CollectionWith({{"a"}, {"b_Boolean", "Integer"}, {"c"}});
  const pb::PBValues values =
      ValuesOf(*col, {{"a", "Kari Nordmann"}, {"b_Boolean", 2}, {"c", "inf"}});
  const fixture::LogCapture log;
  EXPECT_EQ(StringValueForAttrNameNoErr(*col, values, "unknown"), "");
  EXPECT_EQ(DecimalValueForAttrNameNoErr(*col, values, "a"), 0);
  EXPECT_EQ(DecimalValueForAttrNameNoErr(*col, values, "c"), 0);
  EXPECT_FALSE(HasValueNoErr(*col, values, "b_Boolean"));
  // None of the calls so far may log: the attribute is unknown, a decimal's text does not parse,
  // or a stored 2 is simply not filled in.
  EXPECT_THAT(log.Lines(), IsEmpty());

  EXPECT_EQ(IntValueForAttrNameNoErr(*col, values, "a"), 0);
  EXPECT_EQ(DoubleValueForAttrNameNoErr(*col, values, "a"), 0);
  // The empty braces are a feature without entries, which is an error even though the collection
  // knows "a".
  EXPECT_EQ(StringValueForAttrNameNoErr(*col, {}, "a"), "");
  // ElementsAre fixes the order and the number of lines as well as the levels, which differ
  // between the three readers.
  EXPECT_THAT(
      log.Lines(),
      ElementsAre(StartsWith("WARN Unable to get a: "),
                  StartsWith("ERROR Unable to get double value for a: "),
                  "INFO Unable to get value for attribute a: valueForAttrId: attrs is nil"));
  // What the user typed stays out of the log; it may well be a name.
  EXPECT_THAT(log.Text(), Not(HasSubstr("Nordmann")));
  // Neither the values nor the collection has id 9. An entry with that id would have been returned
  // without the collection being asked.
  EXPECT_THAT(PBValueForAttrId(*col, values, 9), FailsWith("Unknown attribute id 9"));
}

TEST(ReadValues, GlobalIdIsATextOrAnInteger) {
  const auto col = CollectionWith({{"a"}});
  EXPECT_EQ(GlobalIdFromValues(*col, ValuesOf(*col, {{"_globalId", 42}})), "42");
  EXPECT_THAT(GlobalIdFromValues(*col, ValuesOf(*col, {{"_globalId", 4.2}})),
              FailsWith("Global id field _globalId expected string, got double"));
  pb::PBValues values;
  EXPECT_TRUE(GlobalIdFromValues(*col, values).error().As<EmptyResult>());
  // One entry for another field gets past the check for an empty feature, so the error for a
  // missing global id can be reached.
  values.add_values()->set_fieldid(1);
  EXPECT_THAT(GlobalIdFromValues(*col, values), FailsWith("Unable to find global id '_globalId'"));
}

TEST(ValueTexts, ShowsEveryEntryAndItsDate) {
  // The zone is one hour ahead of UTC, so 1699000000, which is 08:26:40 on 3 November 2023 in UTC,
  // shows as 09:26:40.
  const oqtime::ScopedDeviceLocation zone(oqtime::Zone::Fixed("CET", 3600));
  const auto col = CollectionWith({{"note"}, {"start_Date", "Date"}, {"end_Date", "Date"}});
  pb::PBValues values = ValuesOf(*col, {{"note", "a\r\nb"}, {"start_Date", 1'699'000'000.0}});
  // The collection has no field 99, so this entry must leave no text behind in the result below.
  values.add_values()->set_fieldid(99);
  EXPECT_EQ(KeyValueStrings(*col, values), (AttributeTexts{{"_globalId", ""},
                                                           {"end_Date", ""},
                                                           {"note", R"(a\r\nb)"},
                                                           {"start_Date", "1699000000.000000"},
                                                           {"start_Date_Str", "Nov  3 09:26:40"}}));
  EXPECT_EQ(RenderedString(*col, values, "fra {{start_Date_Str}}"), "fra Nov  3 09:26:40");
  // The section is opened but not closed, so rendering fails and the template comes back
  // unchanged.
  EXPECT_EQ(RenderedString(*col, values, "{{#note}}"), "{{#note}}");
  // These attributes go through the text reader and its "%.0f", hence no decimals here, against
  // six of them in KeyValueStrings.
  EXPECT_EQ(FeatureAttributes(*col, values).at("start_Date"), Value("1699000000"));
}

TEST(ValueTexts, ShowTheFirstEntryOfAFieldHeldTwice) {
  // A row from the server may hold a field twice; reads and edits go by the first entry.
  const auto col = CollectionWith({{"note"}, {"start_Date", "Date"}});
  const pb::PBValues first = ValuesOf(*col, {{"note", "new"}, {"start_Date", 1'699'000'000.0}});
  pb::PBValues values = first;
  // Merging appends repeated entries, so the old ones end up behind the new ones with the same
  // ids.
  values.MergeFrom(ValuesOf(*col, {{"note", "old"}, {"start_Date", 1'600'000'000.0}}));
  ASSERT_EQ(StringValueForAttrNameNoErr(*col, values, "note"), "new");
  // Comparing whole maps also covers "start_Date_Str", which must be derived from the first date
  // and not from the second.
  EXPECT_EQ(KeyValueStrings(*col, values), KeyValueStrings(*col, first));
  EXPECT_EQ(KeyValueTexts(*col, values), KeyValueTexts(*col, first));
  EXPECT_EQ(RenderedString(*col, values, "{{note}}"), "new");
}

TEST(ValueTexts, ShowsADateWithTheOffsetOfItsOwnDay) {
  // No zone from the host and a local zone of UTC: dates are shown in Norway's time.
  setenv("TZ", "UTC", 1);
  // The C library takes up the changed TZ here, so this has to follow setenv and precede the
  // formatting.
  tzset();
  const oqtime::ScopedDeviceLocation none(std::nullopt);
  const auto col = CollectionWith({{"winter_Date", "Date"}, {"summer_Date", "Date"}});
  // Both moments are noon in UTC. Norway is one hour ahead in January and two in July, so using
  // one offset for both would get one of them wrong.
  const AttributeTexts texts = KeyValueStrings(
      *col, ValuesOf(*col, {{"winter_Date", 1'768'478'400.0}, {"summer_Date", 1'782'907'200.0}}));
  EXPECT_EQ(texts.at("winter_Date_Str"), "Jan 15 13:00:00");
  EXPECT_EQ(texts.at("summer_Date_Str"), "Jul  1 14:00:00");
}

TEST(ValueTexts, EqualityIgnoresOnlyTheModificationDate) {
  const auto col = CollectionWith(
      {{"_modified_Date", "Date"}, {"n", "Integer"}, {"tags", "StringList"}, {"plots", "Table"}});
  const auto table = [](const char* cell) {
    const ValueMap row{{"cells", ValueList{ValueMap{{"column", "c"}, {"value", cell}}}}};
    return ValueMap{{"rows", ValueList{row}}};
  };
  const ValueMap base{
      {"_modified_Date", 1e9}, {"n", 1}, {"tags", TextList{"a"}}, {"plots", table("x")}};
  // Compares the base with a copy in which one field is replaced, so the answer depends on that
  // field alone.
  const auto equal_with = [&](const std::string& name, Value value) {
    ValueMap changed = base;
    changed[name] = std::move(value);
    return KeyValuesEquals(*col, ValuesOf(*col, base), ValuesOf(*col, changed));
  };
  EXPECT_TRUE(equal_with("_modified_Date", 2e9));
  EXPECT_FALSE(equal_with("n", 2));
  EXPECT_FALSE(equal_with("tags", TextList{"b"}));
  EXPECT_FALSE(equal_with("plots", table("y")));
  // The left side has entries and the right side has none, so the differing sizes decide.
  EXPECT_FALSE(KeyValuesEquals(*col, ValuesOf(*col), {}));
  // A field held more than once, and a field that the collection lacks, compare entry by entry.
  for (const int32_t field_id : {2, 99}) {
    pb::PBValues first = ValuesOf(*col, base), second = first;
    for (const char* text : {"a", "b"}) {
      first.add_values()->set_fieldid(field_id);
      first.mutable_values()->rbegin()->set_stringval(text);
    }
    *second.add_values() = first.values(first.values_size() - 1);
    *second.add_values() = first.values(first.values_size() - 1);
    // The added entries are "a", "b" in one and "b", "b" in the other. Sizes and last entries
    // agree, so comparing just those would call the two equal.
    EXPECT_FALSE(KeyValuesEquals(*col, first, second)) << field_id;
    EXPECT_TRUE(KeyValuesEquals(*col, first, first)) << field_id;
  }

  EXPECT_OK(ValidateTableValues(*col, ValuesOf(*col, base)));
  // A table field without a value passes; what fails below is a value of another kind, even a text
  // that looks like an empty object.
  EXPECT_OK(ValidateTableValues(*col, ValuesOf(*col)));
  EXPECT_THAT(ValidateTableValues(*col, ValuesOf(*col, {{"plots", "{}"}})),
              FailsWith("field plots is a table field but carries no table value (text)"));
}

}  // namespace
}  // namespace ovra::model
