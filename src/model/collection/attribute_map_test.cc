/*
 * Pins down how attribute values change form on their way into typed entries and back. Convert
 * sends a single named value through PBFieldsFromMap, and the result is read either straight from
 * the entries or through ToMap. Tables of cases cover the conversions by field type, the failures,
 * and the choice between leaving out and failing. Several tests also capture the log, because what
 * a user typed must show up neither there nor in an error text.
 */
#include "model/collection/attribute_map.h"

#include <cmath>

#include "base/value/json.h"
#include "model/collection/read_values.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

class AttributeMap : public ::testing::Test {
 protected:
  // The name must be one of the fields below; any other is ignored by the conversion and gives no
  // entry and no error.
  Result<pb::PBValues> Convert(const std::string& name, Value value) {
    return PBFieldsFromMap({{name, std::move(value)}}, col_->Fields);
  }

  // The tests that call SetValue count on ids given out in this order from 1: 1 is "text", 2 is
  // "int" and 3 is "real".
  const CollectionPtr col_ = fixture::CollectionWith({{"text"},
                                                      {"int", "Integer"},
                                                      {"real", "Double"},
                                                      {"blob", "Blob"},
                                                      {"table", "Table"},
                                                      {"list", "StringList"}});
};

TEST_F(AttributeMap, RoundTripsEveryType) {
  const ValueMap attributes{
      {"text", ""},
      {"int", -7},
      {"real", 0.1},
      {"blob", "AP8="},
      {"table",
       ParseJson(R"({"rows": [{"cells": []}, {"cells": [{"column": "c", "value": "v"}]}]})")
           .value()},
      {"list", TextList{"a", "b"}}};
  ASSERT_OK_AND_ASSIGN(const pb::PBValues values, PBFieldsFromMap(attributes, col_->Fields));
  // Six entries for six attributes: the empty text is a value too and must not be dropped.
  EXPECT_EQ(values.values_size(), 6);
  // Comparing whole maps also checks that the empty row of the table is still there and that the
  // base64 text is spelled as before.
  EXPECT_EQ(ToMap(values, AttributeIdMaps(col_->Fields)), attributes);
}

TEST_F(AttributeMap, ConvertsByTheFieldsType) {
  const struct {
    const char* name;
    Value given;
    Value stored;  // Null for no entry.
  } kCases[] = {
      {"text", 1'500'000.0, "1.5e+06"},
      {"text", nullptr, nullptr},
      {"int", -2.9, -2},
      {"int", 1e300, INT64_MAX},
      {"int", "-5", -5},
      {"int", "1 234 stk", 1234},
      {"real", "", nullptr},
      {"real", std::nan(""), nullptr},
      {"real", -HUGE_VAL, nullptr},  // JSON has no word for it: the feature could not be sent
      {"blob", "", Bytes{}},
      {"blob", "not base64", nullptr},
      {"blob", 1, nullptr},
      {"table", "", ValueMap{{"rows", ValueList{}}}},
      {"table", R"({"rows": [1, {"cells": [2, {"column": "c", "value": 5}]}]})",
       ParseJson(R"({"rows": [{"cells": [{"column": "c", "value": ""}]}]})").value()},
      {"table", "[]", nullptr},
      {"table", R"({"rows": "x"})", nullptr},
      {"table", R"({"rows": [{"cells": "x"}]})", nullptr},
      {"table", R"({"rows": null})", ValueMap{{"rows", ValueList{}}}},
      {"list", ValueList{"a"}, TextList{"a"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Sprintf("%v given %v", c.name, c.given));
    ASSERT_OK_AND_ASSIGN(const pb::PBValues values, Convert(c.name, c.given));
    // Counting entries tells a field that was left out from one stored with an empty value, such
    // as the empty blob.
    EXPECT_EQ(values.values_size(), c.stored.IsNull() ? 0 : 1);
    EXPECT_EQ(fixture::StoredValue(*col_, values, c.name), c.stored);
  }

  // The four failures below happen under the default setting too, since leaving out applies to
  // blobs and tables only.
  EXPECT_THAT(Convert("int", true),
              FailsWith("unable to make a value of type bool, 4 characters into an int64 for "
                        "field"));
  // A whole number is refused for a decimal field: JSON values must arrive here as doubles.
  EXPECT_THAT(Convert("real", 3), FailsWith("unable to make field real value a value of type "
                                            "int64, 1 characters into a float"));
  EXPECT_THAT(Convert("list", "a,b"), FailsWith("field list: unexpected string-list value type"));
  EXPECT_THAT(Convert("list", ValueList{"a", 1}), FailsWith("element 1 is int64, want string"));
}

TEST_F(AttributeMap, KeepsWhatWasTypedForANumberOutOfTheLog) {
  const fixture::LogCapture log;
  // One text has digits after the name and the other has none. Both miss the strict parse and take
  // the looser one.
  for (const char* typed : {"Ola 98765432", "Ola Nordmann"}) {
    ASSERT_OK_AND_ASSIGN(const pb::PBValues values, Convert("int", typed));
    // A text without a number still gives an entry, not a failure.
    EXPECT_EQ(values.values_size(), 1);
  }
  EXPECT_EQ(log.Count({"unable to cast value of", "to int64 for field int"}), 2) << log.Text();
  // This line comes from the looser number reading, not from StoreInt, so the log of that helper
  // is covered as well.
  EXPECT_TRUE(log.Holds("Unable to create number out of")) << log.Text();
  EXPECT_FALSE(log.Holds("Ola") || log.Holds("98765432")) << log.Text();
}

TEST_F(AttributeMap, KeepsAValueThatAFieldCannotHoldOutOfTheLogAndTheError) {
  const struct {
    const char* name;
    Value given;
    const char* error;  // Empty where the value is logged and left out.
  } kCases[] = {
      {"int", ValueList{"Ola Nordmann"}, "unable to make a value of type list, 14 characters into"},
      {"real", "Ola 98765432", "value a value of type text, 12 characters into a float"},
      {"blob", "Ola 98765432", ""},
      {"blob", ValueList{"Ola 98765432"}, ""},
  };
  // The capture is made anew for each case, so a line from one case cannot satisfy the check of
  // the next.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fixture::LogCapture log;
    const Result<pb::PBValues> values = Convert(c.name, c.given);
    // Blobs are the cases left out here: the conversion succeeds without an entry, and the log
    // names the field.
    if (*c.error == '\0') {
      ASSERT_OK(values);
      EXPECT_EQ(values->values_size(), 0);
      EXPECT_TRUE(log.Holds("for attribute blob")) << log.Text();
    } else {
      EXPECT_THAT(values, FailsWith(c.error));
      // The 14 characters expected for the list are the 12 of the name and two brackets, which
      // shows that the text was measured but not printed.
      EXPECT_FALSE(values.error().text().contains("Ola")) << values.error().text();
    }
    EXPECT_FALSE(log.Holds("Ola") || log.Holds("98765432")) << log.Text();
  }
}

TEST_F(AttributeMap, CanFailOnABlobOrATableThatCannotBeRead) {
  const struct {
    const char* name;
    Value given;
    const char* error;
  } kCases[] = {
      {"blob", "Ola 98765432", "unable to make a value of type text, 12 characters into bytes"},
      {"blob", 98765432, "unable to make a value of type int64, 8 characters into bytes"},
      {"table", "Ola", "unable to read the table value for field table: unable to parse table"},
      {"table", R"({"rows": "Ola"})", "field table: unexpected table rows type text"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The same kinds of input give a log line and no entry under the default setting.
    const Result<pb::PBValues> values =
        PBFieldsFromMap({{c.name, c.given}}, col_->Fields, Unreadable::kFails);
    EXPECT_THAT(values, FailsWith(c.error));
    EXPECT_FALSE(values.error().text().contains("Ola")) << values.error().text();
  }
  // An empty blob and an empty table are read, and an empty decimal is left out as ever.
  ASSERT_OK_AND_ASSIGN(const pb::PBValues values,
                       PBFieldsFromMap({{"blob", ""}, {"table", ""}, {"real", ""}}, col_->Fields,
                                       Unreadable::kFails));
  // The blob and the table count, and the decimal does not.
  EXPECT_EQ(values.values_size(), 2);
}

TEST_F(AttributeMap, ReadsEntriesAsTheirFieldsType) {
  // Entries whose kind does not match the field: the integer field holds 2.5 and reads as 0, while
  // the table field holds text and is omitted.
  pb::PBValues values = fixture::ValuesOf(*col_, {{"int", 2.5}, {"table", "x"}});
  // No field id is set, so it stays at the protobuf default of 0, which no field here has.
  values.add_values()->set_intval(1);  // Of no field.
  EXPECT_EQ(ToMap(values, AttributeIdMaps(col_->Fields)), (ValueMap{{"int", 0}}));
}

TEST_F(AttributeMap, ReadsTheFirstEntryOfAFieldHeldTwice) {
  // A row from the server may hold a field twice; reads and edits go by the first entry.
  pb::PBValues values = fixture::ValuesOf(*col_, {{"int", 1}, {"text", "old"}});
  // Merging appends the repeated entries, so each field is now held twice. The copy is needed
  // because a message must not be merged into itself.
  values.MergeFrom(pb::PBValues(values));
  ASSERT_OK(SetValue(values, 5, 2));
  ASSERT_OK(SetValue(values, "new", 1));
  // The second entries still hold 1 and "old", so this fails if a later entry ever wins.
  EXPECT_EQ(ToMap(values, AttributeIdMaps(col_->Fields)), (ValueMap{{"int", 5}, {"text", "new"}}));

  // The first entry holds no value, so the field has none.
  MutableValueForFieldID(values, 2)->clear_value();
  // The second entry of field 2 still holds 1, and that must not take the place of the emptied
  // first one.
  EXPECT_EQ(ToMap(values, AttributeIdMaps(col_->Fields)), (ValueMap{{"text", "new"}}));
}

TEST_F(AttributeMap, SetValueReportsWhatItDoesNotStore) {
  // SetValue replaces but never adds, so the entries for ids 2 and 3 have to exist already, here
  // without a value.
  pb::PBValues values = fixture::ValuesOf(*col_);
  ASSERT_OK(SetValue(values, true, 2));
  ASSERT_OK(SetValue(values, oqtime::FromUnixMilli(1500), 3));
  // Field 2 was set to 1 above, and the last check shows that this refused list did not disturb
  // it.
  EXPECT_THAT(SetValue(values, ValueList{"Ola"}, 2),
              FailsWith("Unknown type list for a value of type list, 5 characters"));
  const fixture::LogCapture log;
  const Status unknown = SetValue(values, "Ola Nordmann 99887766", 99);
  EXPECT_THAT(unknown, FailsWith("Unknown attribute with id 99, could not set a value of type "
                                 "text, 21 characters"));
  EXPECT_FALSE(log.Holds("Ola")) << log.Text();
  // The yes/no value was stored as 1 and the 1500 milliseconds as 1.5 seconds.
  EXPECT_EQ(ToMap(values, AttributeIdMaps(col_->Fields)), (ValueMap{{"int", 1}, {"real", 1.5}}));
}

}  // namespace
}  // namespace ovra::model
