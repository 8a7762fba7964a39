/*
 * Checks how input is converted, refused and stored for each field type, and how the set-value
 * rules act on the stored entries. The first tests write through the setters and read back the
 * entry, the log or the error. The rule tests mostly build a field's logic from JSON and call
 * RunSetValueLogic() directly, so that no other write interferes. The last one goes through the
 * setters again to show that the rules follow accepted and refused writes alike. Fields start with
 * a recognisable value where a test must tell a kept value from a written one.
 */
#include "model/logic/write_values.h"

#include "base/error/kinds.h"
#include "base/value/json.h"
#include "model/logic/field_logic.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

using fixture::CollectionWith;
using fixture::StoredValue;
using fixture::ValuesOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The order matters: expected messages name "text" as field 1 and "list" as field 6.
CollectionPtr EveryType() {
  return CollectionWith({{"text"},
                         {"int", "Integer"},
                         {"real", "Double"},
                         {"blob", "Blob"},
                         {"table", "Table"},
                         {"list", "StringList"}});
}

// Covers the accepted inputs, among them the empty text as 0 and null as a cleared value.
TEST(WriteValues, StoresInTheFormOfTheFieldsType) {
  pb::PBValue entry;
  // An id that differs from the target's. The read-back by name finds the entry only if Store()
  // replaces this id, and the 1.5 stays a double in a text field because a ready entry is not
  // converted.
  entry.set_fieldid(77);
  entry.set_doubleval(1.5);
  pb::PBStringList list;
  list.add_values("a");
  // The map form in which a stored table without rows is read back.
  const Value empty_table = ValueMap{{"rows", ValueList{}}};
  const struct {
    const char* name;
    InputValue given;
    Value stored;
  } kCases[] = {
      {"text", 12, "12"},
      {"text", 1e6, "1e+06"},
      {"text", true, "true"},
      {"text", Value(), nullptr},
      {"text", entry, 1.5},
      {"int", "", 0},
      {"int", "-7", -7},
      {"int", -2.5, -3},
      {"int", true, 1},
      {"real", "3,5", 3.5},
      {"real", "", 0.0},
      {"real", 3, 3.0},
      {"blob", Bytes{"x"}, Bytes{"x"}},
      {"table", pb::PBValueTable(), empty_table},
      {"table", "{}", empty_table},
      {"list", list, TextList{"a"}},
      {"list", TextList{"b"}, TextList{"b"}},
  };
  const auto col = EveryType();
  for (const auto& c : kCases) {
    // The text "before" is put into the field whatever its type, so an untouched entry can be told
    // from a converted one.
    pb::PBValues values = ValuesOf(*col, {{c.name, "before"}});
    EXPECT_OK(SetValueForAttrName(*col, values, c.name, c.given));
    EXPECT_EQ(StoredValue(*col, values, c.name), c.stored) << c.name;
    // The feature starts with an entry for each field, so an equal count shows that the write
    // replaced one and appended none.
    EXPECT_EQ(values.values_size(), col->Fields.fields_size());
  }
}

// Some expected errors are only fragments of the message. The sizes count the typed text: "Ola
// 98765432" has 3 + 1 + 8 = 12 characters.
TEST(WriteValues, RefusesWhatDoesNotFitAndKeepsTheOldValue) {
  const struct {
    const char* name;
    InputValue given;
    const char* error;
  } kCases[] = {
      {"int", "2.5", "unable to convert string to int: a text of 3 characters"},
      {"int", "Ola 98765432", "unable to convert string to int: a text of 12 characters"},
      {"int", TextList{"1"},
       "unable to set a value of type text list, 3 characters to attribute int64"},
      {"real", "1,5 m", "unable to convert string to float: a text of 5 characters"},
      {"real", "nan", "unable to convert string to float: a text of 3 characters"},
      {"real", true, "unable to set a value of type bool, 4 characters to attribute float"},
      {"blob", "x", "unable to set a value of type text, 1 characters to attribute blob"},
      {"table", "{", "text, 1 characters to attribute table: unable to parse table JSON: "},
      {"table", R"({"rows": "x"})", "to attribute table: unexpected table rows type text"},
      {"table", ParseJson(R"({"rows": [{"cells": {}}]})").value(),
       "to attribute table: unexpected table cells type map"},
      {"table", pb::PBStringList(), "a value of type PBStringList, "},
      {"list", pb::PBValueTable(), "a value of type PBValueTable, "},
      {"list", "Ola Nordmann",
       "unable to set a value of type text, 12 characters to attribute 6 (string list)"},
  };
  const auto col = EveryType();
  for (const auto& c : kCases) {
    pb::PBValues values = ValuesOf(*col, {{c.name, "before"}});
    const Status set = SetValueForAttrName(*col, values, c.name, c.given);
    EXPECT_THAT(set, FailsWith(c.error));
    // What the user typed may be a name or a phone number.
    EXPECT_FALSE(set.error().text().contains("Ola")) << set.error().text();
    // Holds because the conversion fails before the entry is looked up.
    EXPECT_EQ(StoredValue(*col, values, c.name), Value("before"));
  }
}

TEST(WriteValues, AppendsMissingEntriesAndPassesOverUnknownNames) {
  const auto col = EveryType();
  pb::PBValues values;
  // Finds "real" despite the capitals and appends its entry to the empty feature. The same
  // spelling without folding is a NoOpError two lines below.
  ASSERT_OK(SetValueForAttrNameFold(*col, values, "REAL", 1));
  ASSERT_OK(SetValueForAttrName(*col, values, "", 1));
  EXPECT_TRUE(SetValueForAttrName(*col, values, "REAL", 1).error().As<NoOpError>());

  // Starts only now, because the calls above write log lines of their own, which would upset the
  // exact list below.
  const fixture::LogCapture log;
  SetKeyValuesNoErr(*col, values,
                    {{"int", "Ola Nordmann"}, {"other", 1}, {"real", nullptr}, {"text", true}});
  // The list is exact, so the unknown "other" and the null "real" must leave no line. For "text"
  // the cast warning comes before the debug line, since the value is converted before its entry is
  // looked up.
  EXPECT_THAT(log.Lines(),
              ElementsAre(HasSubstr("WARN Unable to set int to a value of type text, 12 characters "
                                    "in Stand: "),
                          HasSubstr("WARN a value of type bool, 4 characters has bad type bool for "
                                    "target attribute string for field 1 in coll Stand (will cast "
                                    "to string)"),
                          HasSubstr("DEBUG Stand field 1 not in the existing")));
  EXPECT_FALSE(log.Holds("Ola")) << log.Text();
  // "real" was appended first and "text" second. The refused "int" added no entry, and the null
  // left "real" at 1.
  ASSERT_EQ(values.values_size(), 2);
  EXPECT_EQ(values.values(0).doubleval(), 1);
  EXPECT_EQ(values.values(1).stringval(), "true");

  // The same, and then the failures of the attributes that could not be set.
  const Status set =
      SetKeyValues(*col, values, {{"int", "Ola Nordmann"}, {"other", 1}, {"real", 2}});
  EXPECT_THAT(set, FailsWith("unable to set int: unable to convert string to int"));
  EXPECT_FALSE(set.error().text().contains("Ola")) << set.error().text();
  // "int" failed in the same call, yet "real" went from 1 to 2: one failure does not stop or undo
  // the other attributes.
  EXPECT_EQ(values.values(0).doubleval(), 2);
}

// The value of "target" after its rules have run. It starts as "before".
Value AfterRules(const std::string& logic, Value source) {
  // `logic` is the JSON value of the target's "logic" key. Neither the starting values nor the
  // rules convert to the field's type, so a number can stand in either text field.
  const auto col = CollectionWith({{"source"}, {"target", "String", R"("logic": )" + logic}});
  pb::PBValues values = ValuesOf(*col, {{"source", std::move(source)}, {"target", "before"}});
  RunSetValueLogic(*col, values);
  return StoredValue(*col, values, "target");
}

// A source that is null or bytes has nothing to copy, and a section that is never closed does not
// render. In these cases the target keeps "before".
TEST(SetValueRules, WriteConstantsTemplatesAndCopies) {
  // Takes one day of 86,400 seconds off a number: 100,000 becomes 13,600, and the fraction of a
  // double is kept. INT64_MIN would overflow, so nothing is written. A text is copied without the
  // offset.
  const char kDayBefore[] = R"("mutation": {"copyFromFieldName": "source", "offsetDays": -1})";
  const struct {
    const char* then;
    Value source;
    Value target;
  } kCases[] = {
      {R"("intValue": 3)", nullptr, 3},
      {R"("stringValue": "nr {{source}}")", 12, "nr 12"},
      {R"("stringValue": "{{#source}}")", 12, "before"},
      // A stored text is no HTML: what the template copies keeps its "&", quotes and brackets.
      {R"("stringValue": "{{source}} AS")", R"(Ås & "Sønn" <O'Neil>)",
       R"(Ås & "Sønn" <O'Neil> AS)"},
      {R"("stringValue": "{{source}}")", "Grøft\r\nrenskes", "Grøft\r\nrenskes"},
      {R"("copyFromFieldName": "source")", 2.5, 2.5},
      {R"("copyFromFieldName": "source")", nullptr, "before"},
      {R"("copyFromFieldName": "source")", Bytes{"x"}, "before"},
      {R"("copyFromFieldName": "target")", nullptr, "before"},
      {kDayBefore, 100'000.5, 13'600.5},
      {kDayBefore, 100'000, 13'600},
      {kDayBefore, INT64_MIN, "before"},
      {kDayBefore, "text", "text"},
  };
  for (const auto& c : kCases) {
    // An empty allOf is true, so the rule applies whatever the source holds.
    const std::string logic =
        Sprintf(R"({"setValue": {"ifValueIs": {"allOf": []}, "thenSetValue": {%s}}})", c.then);
    EXPECT_EQ(AfterRules(logic, c.source), c.target) << c.then;
  }
}

TEST(SetValueRules, ATemplateThatDoesNotRenderLogsTheNamesOfTheValuesAlone) {
  // The section is opened but not closed, which makes the rendering fail and leaves "x" in place.
  const char kLogic[] = R"("logic": {"setValue": {"ifValueIs": {"allOf": []},
                                       "thenSetValue": {"stringValue": "{{#owner}}"}}})";
  const auto col = CollectionWith({{"owner"}, {"target", "String", kLogic}});
  pb::PBValues values = ValuesOf(*col, {{"owner", "Ola Nordmann, 91234567"}, {"target", "x"}});
  const fixture::LogCapture log;
  RunSetValueLogic(*col, values);
  EXPECT_EQ(StoredValue(*col, values, "target"), Value("x"));
  // The template itself is logged in full, but the values appear by name only. The fixture adds
  // the "_globalId" entry.
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to render string value '{{#owner}}' with values "
                                    "'_globalId, owner, target': "));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Nordmann")));
  EXPECT_THAT(log.Text(), Not(HasSubstr("91234567")));
}

TEST(SetValueRules, TheFirstRuleThatDecidesEndsTheSearch) {
  // Puts `first` into the list of rules, which is asked before the single "setValue". That one
  // always holds, so "last" means that the first rule left the decision open.
  const auto after = [](std::string_view first) {
    return AfterRules(Sprintf(R"({"setValues": [{%s}], "setValue":
        {"ifValueIs": {"allOf": []}, "thenSetValue": {"stringValue": "last"}}})",
                              first),
                      nullptr);
  };
  // Without a condition the rule is passed over, and its else value is not used either.
  EXPECT_EQ(after(R"("elseSetValue": {"intValue": 1})"), Value("last"));
  // An empty anyOf is false. With no else value the search goes on, while the next case has one
  // and ends there.
  EXPECT_EQ(after(R"("ifValueIs": {"anyOf": []}, "thenSetValue": {"intValue": 1})"), Value("last"));
  EXPECT_EQ(after(R"("ifValueIs": {"anyOf": []}, "elseSetValue": {"intValue": 1})"), Value(1));
  // The condition holds but there is no value to write. That still counts as a decision, so the
  // search ends and the target stays as it was.
  EXPECT_EQ(after(R"("ifValueIs": {"allOf": []})"), Value("before"));
}

TEST(SetValueRules, RunOnceInFieldOrderAfterEveryWrite) {
  const auto copy_of = [](std::string_view source) {
    return Sprintf(R"("logic": {"setValue": {"ifValueIs": {"allOf": []},
                                             "thenSetValue": {"copyFromFieldName": %q}}})",
                   source);
  };
  // "early" copies "b" before the rule of "b" has run, and "late" copies it afterwards. This makes
  // the field order visible in the results.
  const auto col = CollectionWith({{"early", "Integer", copy_of("b")},
                                   {"a", "Integer"},
                                   {"b", "Integer", copy_of("a")},
                                   {"late", "Integer", copy_of("b")}});
  pb::PBValues values = ValuesOf(*col);
  ASSERT_OK(SetValueForAttrName(*col, values, "a", 5));
  EXPECT_EQ(StoredValue(*col, values, "late"), Value(5));
  // In the first pass "b" was still empty when "early" copied it, and the rules do not run a
  // second time to catch up.
  EXPECT_EQ(StoredValue(*col, values, "early"), Value());
  // The write is refused, but the rules run all the same. "early" now finds the 5 that the first
  // pass left in "b".
  EXPECT_FALSE(SetValueForAttrName(*col, values, "a", "refused"));
  EXPECT_EQ(StoredValue(*col, values, "early"), Value(5));

  // With no entries to start from, the write appends one for "a". The rules pass over fields that
  // have no entry, so the count stays at 1.
  pb::PBValues sparse;
  ASSERT_OK(SetValueForAttrName(*col, sparse, "a", 5));
  EXPECT_EQ(sparse.values_size(), 1);
}

}  // namespace
}  // namespace ovra::model
