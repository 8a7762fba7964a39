/*
 * Runs whole maps of additional fields through ExtractShadowFieldsMap and compares the complete
 * result, so a surplus attribute fails a test just as a missing one does. The later tests take
 * dates outside the years that a Time holds, then the edges of parseShadowDate and
 * hasLegacyPrefixKey on their own. No planner or database is set up, as the functions work on
 * their arguments alone.
 */
#include "planner/orderdb/shadow_fields.h"

#include <gmock/gmock.h>

#include "base/oqtime/time.h"

namespace ovra::orderdb {
namespace {

using ::testing::Optional;

TEST(ShadowFields, TypedAttributesOfTheAdditionalFields) {
  const double may31 = 1717113600;  // 2024-05-31T00:00:00Z
  // The text "spaced" has a blank where the layouts want a "T", so it stays text like "note". An
  // empty key is kept, while a lone "_" is dropped as a system attribute.
  const ValueMap fields = {
      {"approved", true},
      {"sent", false},
      {"contractDate", "2024-05-31"},
      {"note", "31.05.2024"},
      {"spaced", "2024-05-31 10:00:00"},
      {"zoned", "2024-05-31T10:00:00+02:00"},
      {"utc", "2024-05-31T08:00:00Z"},
      {"local", "2024-05-31T08:00:00.123456789"},
      {"_system", "x"},
      {"_", "x"},
      {"", 1},
      {"gone", nullptr},
      {"lines", ValueList{ValueMap{{"a", 1}}}},
      {"volume", 12.5},
      {"count", 3},
      {"forwardedDate", "2024-01-02"},
      {"forwardedby", "x"},
      {"forwarded", "x"},
      {"forwardedStatus", "old"},
      {"forwardNoticeStatus", "new"},
  };
  const std::optional<ValueMap> shadow = ExtractShadowFieldsMap(fields);
  ASSERT_TRUE(shadow);
  // The zoned 10:00+02:00 and the UTC 08:00 are one instant, hence the equal seconds.
  // "forwardedStatus" gets no copy, because "forwardNoticeStatus" is there and keeps "new".
  const ValueMap expected = {
      {"approved_Boolean", 1},
      {"sent_Boolean", 0},
      {"contractDate_Date", may31},
      {"note", "31.05.2024"},
      {"spaced", "2024-05-31 10:00:00"},
      {"zoned_Date", may31 + 8 * 3600},
      {"utc_Date", may31 + 8 * 3600},
      {"local_Date", may31 + 8 * 3600 + 0.123456789},
      {"", 1},
      {"lines", R"([{"a":1}])"},
      {"volume", 12.5},
      {"count", 3},
      {"forwardedDate_Date", 1704153600.0},
      {"forwardNoticeDate_Date", 1704153600.0},
      {"forwardedby", "x"},
      {"forwarded", "x"},
      {"forwardedStatus", "old"},
      {"forwardNoticeStatus", "new"},
  };
  EXPECT_EQ(*shadow, expected);

  // No fields at all and an empty set of fields stay distinct: the first gives none, the second an
  // empty map.
  EXPECT_EQ(ExtractShadowFieldsMap(std::nullopt), std::nullopt);
  EXPECT_THAT(ExtractShadowFieldsMap(ValueMap()), Optional(ValueMap()));
}

// An open end such as 9999-12-31 lies past the instants that a Time holds: its seconds are those
// of its own date, not of the last instant a Time can hold.
TEST(ShadowFields, DatesOfAnyYearKeepTheirSeconds) {
  const ValueMap fields = {
      {"validTo", "9999-12-31"},
      {"late", "2300-01-01T00:00:00+01:00"},
      {"early", "1600-02-29T00:00:00.5"},
      {"none", "0001-01-01T00:00:00Z"},
  };
  // "late" is 23:00 UTC on the last day of 2299. "early" is half a second after midnight, so the
  // fraction is added to a negative whole: -11670998400 + 0.5. "none" is the zero time, which
  // gives 0 and not its large negative count.
  const ValueMap expected = {
      {"validTo_Date", 253402214400.0},
      {"late_Date", 10413788400.0},
      {"early_Date", -11670998399.5},
      {"none_Date", 0.0},
  };
  EXPECT_EQ(ExtractShadowFieldsMap(fields), expected);
}

TEST(ShadowFields, DatesAndLegacyPrefixes) {
  EXPECT_FALSE(parseShadowDate(""));
  EXPECT_FALSE(parseShadowDate("2024-13-01"));
  EXPECT_EQ(parseShadowDate("0001-01-01"), Time());
  // "Å" takes two bytes in UTF-8, so the check has to decode a character and not look at a single
  // byte.
  EXPECT_TRUE(hasLegacyPrefixKey("forwardedÅr", "forwarded"));
  EXPECT_FALSE(hasLegacyPrefixKey("forwardedår", "forwarded"));
  EXPECT_FALSE(hasLegacyPrefixKey("forwarded", "forwarded"));
  EXPECT_FALSE(hasLegacyPrefixKey("forwarde", "forwarded"));
}

}  // namespace
}  // namespace ovra::orderdb
