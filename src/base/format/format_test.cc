/*
 * Checks the formatting functions against tables of values and expected texts, with rows chosen at
 * the limits where a form changes and at inputs such as the smallest integers, broken UTF-8 and
 * infinities.
 */
#include "base/format/format.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace ovra {
namespace {

using namespace std::chrono_literals;

TEST(Format, DoublesHaveTwoShortestForms) {
  const struct {
    double value;
    // `general` takes an exponent below 1e-4 and from 1e6, `json` below 1e-6 and from 1e21, so the
    // rows lie on both sides of each limit.
    std::string_view general, json;
  } cases[] = {
      {0, "0", "0"},
      {-2.5, "-2.5", "-2.5"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1e-05", "0.00001"},
      {1e-6, "1e-06", "0.000001"},
      {1.5e-7, "1.5e-07", "1.5e-7"},
      {1e-10, "1e-10", "1e-10"},
      {999999, "999999", "999999"},
      {1e6, "1e+06", "1000000"},
      {6712345.25, "6.71234525e+06", "6712345.25"},
      {1234567890123456.5, "1.2345678901234565e+15", "1234567890123456.5"},
      {-123456789012345678901.0, "-1.2345678901234568e+20", "-123456789012345680000"},
      {1e21, "1e+21", "1e+21"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDouble(c.value), c.general);
    EXPECT_EQ(FormatJsonDouble(c.value), c.json);
  }
  // Past the limit where JSON's form turns to an exponent, this one still writes every place.
  EXPECT_EQ(FormatDecimal(1e22), "10000000000000000000000");
}

TEST(Format, Durations) {
  const std::pair<std::chrono::nanoseconds, std::string_view> cases[] = {
      {0s, "0s"},
      {800ns, "800ns"},
      {250us, "250µs"},
      {1500us, "1.5ms"},
      {90s, "1m30s"},
      {-1050ms, "-1.05s"},
      {1h, "1h0m0s"},
      {1h + 2min + 3500ms, "1h2m3.5s"},
      {std::chrono::nanoseconds::min(), "-2562047h47m16.854775808s"},
  };
  // Goes through "%v" rather than FormatDuration, so that the conversion of each unit to
  // nanoseconds is covered too.
  for (const auto& [duration, text] : cases) EXPECT_EQ(Sprintf("%v", duration), text);
}

// Has nothing but a String() member, which is enough for both "%s" and "%v".
struct Stand {
  std::string String() const { return "stand"; }
};

TEST(Format, Verbs) {
  const double infinity = std::numeric_limits<double>::infinity();
  // The decimals follow the exact binary value, with ties to even: 2.5 gives "2", -3.25 gives
  // "-3.2", and 1.005 is stored slightly lower and gives "1.00". In the RuntimeFormat row, "%d"
  // gets a text and prints it in its default form, and "%v" has no argument left and stays.
  const std::pair<std::string, std::string_view> cases[] = {
      {Sprintf("%v %v %v %v %v", 1, true, "a", 2.5, 0.1f), "1 true a 2.5 0.1"},
      {Sprintf("%5d|%-5d|%05d|%+d|%.3d", 42, 42, -42, 42, 7), "   42|42   |-0042|+42|007"},
      {Sprintf("%d", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Sprintf("%f %.0f %.2f %7.1f", 1.5, 2.5, 1.005, -3.25), "1.500000 2 1.00    -3.2"},
      {Sprintf("%g %.3g %.1e", 1e6, 1234.5, 1234.5), "1e+06 1.23e+03 1.2e+03"},
      {Sprintf("%v %f %v", infinity, -infinity, infinity - infinity), "+Inf -Inf NaN"},
      {Sprintf("%4s|%-4s|%.2s", "æø", "å", "æøå"), "  æø|å   |æø"},
      {Sprintf("%q", "å\"\\\n\x01\xff\u00a0"), R"("å\"\\\n\x01\xff\u00a0")"},
      {Sprintf("%x %04X %#x %x", 255, 255u, 255, "\x01z"), "ff 00FF 0xff 017a"},
      {Sprintf("%t 100%%", false), "false 100%"},
      {Sprintf("%T %T %T", 1.5, "a", std::vector<int>{}), "float64 string std::vector<int>"},
      {Sprintf("%s %v", Stand{}, std::vector<std::string>{"a", "b"}), "stand [a b]"},
      {Sprintf("%v", std::map<std::string, int>{{"b", 2}, {"a", 1}}), "map[a:1 b:2]"},
      {Sprintf("%v %v", std::optional<int>(), std::optional(3)), "<nil> 3"},
      {Sprintf(RuntimeFormat{"%d and %v, 5%"}, "one"), "one and %v, 5%"},
      {Sprint("n", 1, 2, "x"), "n1 2x"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace ovra
