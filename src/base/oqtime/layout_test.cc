/*
 * Checks the writing and reading of dates by layout, mostly through tables whose rows one loop
 * runs through. The tests cover the round trip from time to text and back, readings at different
 * offsets and precisions, the wording of errors, and the two readers of outside time stamps that
 * treat a missing offset as UTC.
 */
#include "base/oqtime/layout.h"

#include "testing/check/check.h"

namespace ovra::oqtime {
namespace {

TEST(Layout, WritesEachLayoutAndReadsItBack) {
  const Zone oslo = Zone::Fixed("CET", 3600);
  // The one-digit day and month show the padding, the afternoon hour tells 15 from 3, and 120ms
  // has trailing zeros for ".999999999" to drop.
  const Time t = Date(2024, 3, 5, 14, 30, 9, oslo) + 120ms;
  const struct {
    std::string_view layout, text;
  } cases[] = {
      {kRfc3339, "2024-03-05T14:30:09+01:00"},
      {kRfc3339Nano, "2024-03-05T14:30:09.12+01:00"},
      {kNorwegianDate, "05.03.2024"},
      {kHttpDate, "Tue, 05 Mar 2024 14:30:09 GMT"},
      {"02. Jan 2006 - 15:04", "05. Mar 2024 - 14:30"},
      {"02.01.06", "05.03.24"},
      {"(02.01.2006_15:04)", "(05.03.2024_14:30)"},
      {"02/01-2006", "05/03-2024"},
      {"20060102-150405", "20240305-143009"},
      {"2006-01-02_150405", "2024-03-05_143009"},
      {"log_2006", "log_2024"},
      {"2006-01-02T15:04:05.000000", "2024-03-05T14:30:09.120000"},
      {"2006-01-02T15:04:05.000Z0700", "2024-03-05T14:30:09.120+0100"},
      {"Mon Jan _2 15:04:05 2006", "Tue Mar  5 14:30:09 2024"},
      {"Monday, 02-Jan-06 15:04:05 MST", "Tuesday, 05-Mar-24 14:30:09 CET"},
      {"January 2, 2006 3:04PM -07", "March 5, 2024 2:30PM +01"},
  };
  for (const auto& [layout, text] : cases) {
    EXPECT_EQ(Format(t, layout, oslo), text);
    ASSERT_OK_AND_ASSIGN(const Time read, Parse(layout, text, oslo));
    // Compared as text, not with t, because a layout such as "02.01.2006" loses the time of day.
    EXPECT_EQ(Format(read, layout, oslo), text);
  }
  EXPECT_EQ(ToString(t, oslo), "2024-03-05 14:30:09.12 +0100 CET");
  // Both sides use the local zone, so this holds whatever zone the machine is in.
  EXPECT_EQ(Sprintf("%v", t), ToString(t));
}

TEST(Layout, ReadsRfc3339AtAnyPrecisionAndOffset) {
  const struct {
    std::string_view text, utc;
  } cases[] = {
      {"2024-02-29T23:30:00-01:30", "2024-03-01T01:00:00Z"},
      {"2024-05-06T07:08:09.1234567891234Z", "2024-05-06T07:08:09.123456789Z"},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.5Z"},
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
  };
  // The first row crosses a date: 23:30 at -01:30 is 01:00 UTC a day later. The second has 13
  // digits of fraction, of which nine are kept.
  for (const auto& [text, utc] : cases) {
    ASSERT_OK_AND_ASSIGN(const Time t, Parse(kRfc3339, text));
    EXPECT_EQ(Format(t, kRfc3339Nano, Zone::Utc()), utc);
    EXPECT_EQ(IsZero(t), text.starts_with("0001"));
  }
}

// No instant is made on the way, so the text's own offset, such as +05:45, is there to be written
// back.
TEST(Layout, ACivilReadingKeepsItsYearAndOffset) {
  for (const std::string_view text : {"2999-01-31T10:00:00+05:45", "1600-02-29T00:00:00.5-03:00"}) {
    ASSERT_OK_AND_ASSIGN(const Civil civil, ParseCivil(kRfc3339, text));
    EXPECT_EQ(Format(civil, kRfc3339Nano), text);
  }
}

TEST(Layout, SaysWhyATextDoesNotFit) {
  const struct {
    std::string_view layout, text, error;
  } cases[] = {
      {kDateOnly, "", R"(parsing time "" as "2006-01-02": cannot parse "" as "2006")"},
      {kDateOnly, "2024-5-06", R"(cannot parse "5-06" as "01")"},
      {kDateOnly, "2023-02-29", R"(parsing time "2023-02-29": day out of range)"},
      {kDateOnly, "2024-13-01", "month out of range"},
      {kDateOnly, "2024-05-06T07", R"(extra text: "T07")"},
      {kDateTime, "2024-05-06 24:00:00", "hour out of range"},
      {kRfc3339, "2024-05-06T07:08:09", R"(cannot parse "" as "Z07:00")"},
      {kRfc3339, "2024-05-06T07:08:09+25:00", "time zone offset hour out of range"},
      {"05.000", "09.12", R"(cannot parse ".12" as ".000")"},
      {"Jan", "\xff", "cannot parse"},
  };
  // Rows that give only the tail of a message rely on FailsWith accepting a part of it.
  for (const auto& [layout, text, error] : cases)
    EXPECT_THAT(Parse(layout, text), FailsWith(error));
}

TEST(Layout, TFormattedTextsKeepTheirOffsetAndDropTheirFraction) {
  const struct {
    std::string_view text;
    Time want;
  } cases[] = {
      {"2024-05-06T07:08:09.123+02:00", Date(2024, 5, 6, 5, 8, 9)},
      {"2024-05-06T07:08:09.123Z", Date(2024, 5, 6, 7, 8, 9)},
      {"2024-05-06T07:08:09.1234567", Date(2024, 5, 6, 7, 8, 9)},
      {"2024-05-06T07:08:09", Date(2024, 5, 6, 7, 8, 9)},
      {"2024-05-06T07:08:09 and more", Date(2024, 5, 6, 7, 8, 9)},
  };
  // 07:08:09 at +02:00 is 05:08:09 UTC, as the first row wants. In the last, " and more" is no
  // offset, so the stamp is read as UTC.
  for (const auto& [text, want] : cases) EXPECT_EQ(TimeFromTFormattedString(text), want) << text;
  // Within the hour that autumn repeats, the summer stamp comes first.
  EXPECT_LT(TimeFromTFormattedString("2024-10-27T02:30:00+02:00").value(),
            TimeFromTFormattedString("2024-10-27T02:15:00+01:00").value());
  // Ten characters fill the date part only, so the reading stops at the "T" with nothing left.
  EXPECT_THAT(TimeFromTFormattedString("2024-05-06"), FailsWith(R"(cannot parse "" as "T")"));
}

TEST(Layout, LenientReadingKeepsFractionsAndTakesNoOffsetAsUtc) {
  const struct {
    std::string_view text;
    Time want;
  } cases[] = {
      {"2024-05-06T07:08:09Z", Date(2024, 5, 6, 7, 8, 9)},
      {"2024-05-06T09:08:09.25+02:00", Date(2024, 5, 6, 7, 8, 9) + 250ms},
      {"2024-05-06T07:08:09", Date(2024, 5, 6, 7, 8, 9)},
      {"2024-05-06T07:08:09.5", Date(2024, 5, 6, 7, 8, 9) + 500ms},
  };
  // The last two have no offset and so go through the second attempt, where the half second is
  // picked up after the seconds.
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseLenient(text).value(), want) << text;
  EXPECT_FALSE(ParseLenient("06.05.2024").has_value());
  EXPECT_FALSE(ParseLenient("").has_value());
}

}  // namespace
}  // namespace ovra::oqtime
