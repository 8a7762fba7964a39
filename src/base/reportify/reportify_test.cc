/*
 * Runs small JSON objects or hand-built maps through the walk and compares the whole result, so an
 * unexpected extra key fails a test just as a missing one does. The later tests cover what the
 * table cannot show: the zone of a date, the reach of the options, and what is logged when a list
 * cannot be converted.
 */
#include "base/reportify/reportify.h"

#include <cstdlib>
#include <ctime>

#include "base/oqtime/device_location.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra {
namespace {

std::string Reportified(std::string_view json, ReportifyOptions options = {}) {
  return ToJson(ReportifyObj(RawJson{std::string(json)}, options).value()).value();
}

TEST(Reportify, DerivesKeysByKindAndName) {
  // The halves and the negative number pin the rounding: 2.5 must give "3", and -0.346 must give
  // "0" without a sign. "a_b" has one underscore, too few for an e-mail key.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"a":null,"b":true,"c":false})", R"({"a":"","b":"Ja","c":"Nei"})"},
      {R"({"a":"Ja","b_lower":"Ø"})", R"({"a":"Ja","a_TF":true,"a_lower":"ja","b_lower":"Ø"})"},
      {R"({"By":"a_B_c_d"})", R"({"By":"a_B_c_d","By_email":"a_B","By_lower":"a_b_c_d"})"},
      {R"({"By":"a_b"})", R"({"By":"a_b","By_lower":"a_b"})"},
      {R"({"a":2.5})", R"({"a":2.5,"a_rounded":"3","a_rounded1":"2.5","a_rounded2":"2.50"})"},
      {R"({"a":-0.346})",
       R"({"a":-0.346,"a_rounded":"0","a_rounded1":"-0.3","a_rounded2":"-0.35"})"},
      {R"({"a_Boolean":1,"b_Boolean":0,"c_Boolean":2})",
       R"({"a_Boolean":"Ja","a_Boolean_TF":true,"b_Boolean":"Nei","c_Boolean":2})"},
      {R"({"a_Date":0})", R"({"a_Date":0,"a_Date_day":"0001-01-01"})"},
      {R"({"m":{"l":[{"a":true}]}})", R"({"m":{"l":[{"a":"Ja"}]}})"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(Reportified(json), expected);
}

TEST(Reportify, GivesADateTheDayTheUserSees) {
  // The system names no zone; the host has named one two hours east of UTC.
  setenv("TZ", "UTC", 1);
  // Makes the C library read TZ again, so it has to follow setenv().
  tzset();
  const oqtime::ScopedDeviceLocation host(oqtime::Zone::Fixed("CEST", 7200));
  // 22:30 UTC is 00:30 the next day at 7200 seconds east, so a day taken in UTC would be June 30
  // and fail.
  EXPECT_EQ(Reportified(R"({"done_Date":1719786600})"),  // 2024-06-30 22:30 UTC.
            R"({"done_Date":1719786600,"done_Date_day":"2024-07-01"})");
}

TEST(Reportify, OptionsReachListsButNotNestedMaps) {
  // The numbers in the JSON arrive as doubles, which is why the nested map's 1 gains rounded keys.
  EXPECT_EQ(Reportified(R"({"a":1,"l":[{"a":1}],"m":{"a":1}})", {.NoRounding = true}),
            R"({"a":1,"l":[{"a":1}],)"
            R"("m":{"a":1,"a_rounded":"1","a_rounded1":"1.0","a_rounded2":"1.00"}})");
}

TEST(Reportify, ParsesDecimalsOnRequest) {
  Value prices = ValueMap{{"a_Decimal2", "1234,5"},
                          {"b_Decimal0", "7"},
                          {"c_Decimal1", "x"},
                          {"d_Decimal2", "nan"},
                          {"e_Decimal1", "-Inf"}};
  Reportify(*prices.IfMap(), {.ParseDecimals = true});
  EXPECT_EQ(prices.Get("a_Decimal2_float"), 1234.5);
  EXPECT_EQ(prices.Get("a_Decimal2_fmt"), "1234.50");
  EXPECT_EQ(prices.Get("b_Decimal0_float"), 7.0);
  // "7" parses but asks for no decimals, so it has a _float key and no _fmt; "x" does not parse
  // and has neither.
  EXPECT_FALSE(prices.Find("b_Decimal0_fmt") || prices.Find("c_Decimal1_float"));
  // A text that is no finite number gives no number, which the report document could not hold.
  for (const char* none : {"d_Decimal2_float", "d_Decimal2_fmt", "e_Decimal1_float"}) {
    EXPECT_FALSE(prices.Find(none)) << none;
  }
  EXPECT_OK(ToJson(prices));
}

TEST(Reportify, KeepsWhatItCannotUse) {
  const fixture::LogCapture log;
  // The list may name people: the line gives its kind and size, not its elements.
  const ValueMap before = {
      {"count", 5}, {"owners", ValueList{"Kari Nordmann", 1}}, {"tags", TextList{"A"}}};
  ValueMap map = before;
  Reportify(map);
  // The integer gains no rounded keys, and the mixed list survives its failed conversion
  // unchanged.
  EXPECT_EQ(map, before);
  // ElementsAre also demands that this is the only line, so the text list must pass in silence.
  EXPECT_THAT(log.Lines(), ::testing::ElementsAre(
                               ::testing::EndsWith("(key was: owners, value was: list of 2)")));
  EXPECT_THAT(log.Text(), ::testing::Not(::testing::HasSubstr("Kari")));
}

TEST(Reportify, TellsNothingFromSomething) {
  for (const Value& v : ValueList{nullptr, 0, 0.0, "  "}) EXPECT_TRUE(NilOrNothing(v));
  for (const Value& v : ValueList{false, ValueList{}, "0", 0.1}) EXPECT_FALSE(NilOrNothing(v));
  // Joins "", "1.500000" and "7".
  EXPECT_EQ(PrettyString(nullptr) + PrettyString(1.5) + PrettyString(7), "1.5000007");
}

}  // namespace
}  // namespace ovra
