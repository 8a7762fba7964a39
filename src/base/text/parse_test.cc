#include "base/text/parse.h"

#include <cmath>
#include <limits>

#include "testing/check/check.h"

namespace ovra::text {
namespace {

TEST(Parse, Integers) {
  EXPECT_EQ(ParseInt("+007").value(), 7);
  EXPECT_EQ(ParseInt("-9223372036854775808").value(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ParseUint("fF", 16).value(), 255);
  for (const char* bad : {"", "+", "-", "+-1", "++1", " 1", "1 ", "1.0", "1_000", "0x10"}) {
    EXPECT_THAT(ParseInt(bad), FailsWith("invalid syntax")) << bad;
  }
  EXPECT_THAT(ParseUint("-1"), FailsWith("parsing \"-1\": invalid syntax"));
  EXPECT_THAT(ParseInt("9223372036854775808"), FailsWith("value out of range"));
  EXPECT_THAT(ParseInt32("2147483648"), FailsWith("value out of range"));
}

TEST(Parse, Doubles) {
  const std::pair<const char*, double> good[] = {
      {"6651234.567", 6651234.567}, {".5", 0.5},   {"5.", 5},           {"+1E3", 1000},
      {"5e-324", 5e-324},           {"1e-999", 0}, {"-Inf", -HUGE_VAL},
  };
  for (const auto& [text, value] : good) EXPECT_EQ(ParseDouble(text).value(), value) << text;
  EXPECT_TRUE(std::isnan(ParseDouble("NaN").value()));
  for (const char* bad : {"", ".", "1,5", " 1", "1e", "+-1", "0x10", "nan(1)"}) {
    EXPECT_THAT(ParseDouble(bad), FailsWith("invalid syntax")) << bad;
  }
  EXPECT_THAT(ParseDouble("-1e999"), FailsWith("value out of range"));
  EXPECT_THAT(ParseFiniteDouble("inf"), FailsWith("invalid syntax"));
}

TEST(Parse, Booleans) {
  EXPECT_TRUE(ParseBool("True").value());
  EXPECT_FALSE(ParseBool("0").value());
  for (const char* bad : {"", "yes", "tRUE", " true"}) EXPECT_FALSE(ParseBool(bad).has_value());
}

}  // namespace
}  // namespace ovra::text
