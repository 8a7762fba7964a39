/*
 * Checks the parsed tree directly and through ParseJson() and ToJson(): order and exact numbers,
 * texts that must be refused, the limit on nesting, the mending of odd input, and doubles that
 * must survive writing and reading.
 */
#include "base/value/json_document.h"

#include <bit>
#include <cmath>
#include <random>

#include "base/text/strings.h"
#include "base/value/json.h"
#include "testing/check/check.h"

namespace ovra {
namespace {

TEST(JsonDocument, IsWalkedInOrderWithExactNumbers) {
  ASSERT_OK_AND_ASSIGN(const auto document, JsonDocument::Parse(R"(
      {"b": [9007199254740993, 5.0, 18446744073709551615, -1], "a": 1, "a": "<"})"));
  const JsonNode root = document.root();
  // 9007199254740993 is one more than 2^53 and has no double of its own, so its digits show that
  // String() does not go through one. Both members named "a" are kept.
  EXPECT_EQ(root.String(), R"({"b":[9007199254740993,5.0,18446744073709551615,-1],"a":1,"a":"<"})");
  EXPECT_EQ(root.Find("a")->Text(), "<");
  EXPECT_FALSE(root.Find("A"));
  EXPECT_EQ(root.Elements().begin(), root.Elements().end());

  std::string numbers;
  // <nil> marks what does not fit: 5.0 is neither, because of its fraction, and -1 has no unsigned
  // form.
  for (JsonNode n : root.Find("b")->Elements()) numbers += Sprintf("%v/%v ", n.Int(), n.Uint());
  EXPECT_EQ(numbers,
            "9007199254740993/9007199254740993 <nil>/<nil> <nil>/18446744073709551615 -1/<nil> ");
}

TEST(JsonDocument, RefusesWhatIsNotOneValue) {
  for (std::string_view json :
       {"", " ", "{}{}", "[1,]", "{\"a\" 1}", "'a'", "nul", "01", "1e999", "NaN", "\"\n\"",
        R"("\x")", R"("\ud8")", "[1,\xFF]", "[1] x", "<html>", "-", "[012345678901234567890123]"}) {
    // Some of these go through the mending and must fail even so, such as 1e999, or the byte \xFF
    // outside a text.
    EXPECT_THAT(JsonDocument::Parse(json), FailsWith("invalid JSON")) << json;
  }
}

TEST(JsonDocument, RefusesEveryTruncation) {
  // The invalid byte and the surrogate pair send many of the cut texts through Repair() too.
  const std::string json = "{\"a\":[1.5e3,true,null,{\"\xFF\":\"æ\\ud83c\\udf32\\\\\"}],\"c\":{}}";
  ASSERT_TRUE(IsValidJson(json));
  for (size_t size = 0; size < json.size(); ++size) {
    // A buffer of exactly this size lets a memory checker notice a read beyond the cut.
    const std::vector<char> exact(json.begin(), json.begin() + size);
    EXPECT_FALSE(IsValidJson({exact.data(), size})) << size;
  }
}

TEST(JsonDocument, LimitsNesting) {
  const auto nested = [](size_t depth) {
    return text::Repeat("[", depth) + "1" + text::Repeat("]", depth);
  };
  // 512 lists around a number are just allowed; the number is not a level.
  ASSERT_OK_AND_ASSIGN(const Value deepest, ParseJson(nested(kMaxJsonDepth)));
  EXPECT_EQ(ToJson(deepest), nested(kMaxJsonDepth));
  EXPECT_THAT(ParseJson(nested(kMaxJsonDepth + 1)), FailsWith("nested more than"));
  EXPECT_THAT(ParseJson(nested(100'000)), FailsWith("nested more than"));
  // These are both too deep and never closed, so the test leaves open which of the two is
  // reported.
  EXPECT_THAT(ParseJson(text::Repeat("[", 100'000)), FailsWith("invalid JSON"));
  EXPECT_THAT(ParseJson(text::Repeat("{\"a\":", 100'000)), FailsWith("invalid JSON"));
}

TEST(JsonDocument, MendsWhatHasAnEvidentMeaning) {
  // Digits inside a text and an escaped backslash before "ud800" must come through unchanged.
  const std::pair<std::string_view, Value> cases[] = {
      {"\"bl\xE5\xE5 ø\"", "bl\uFFFD\uFFFD ø"},
      {R"("\ud800 \udc00\ud83c\udf32\ud800\u0041 \\ud800")", "\uFFFD \uFFFD🌲\uFFFDA \\ud800"},
      {R"([100000000000000000000, -9223372036854775809, "\"100000000000000000000"])",
       ValueList{1e20, -9223372036854775809.0, "\"100000000000000000000"}},
      {"100000000000000000000", 1e20},
  };
  for (const auto& [json, value] : cases) EXPECT_EQ(ParseJson(json), value) << json;
}

TEST(JsonDocument, ReadsBackEveryDoubleExactly) {
  // The fixed seed gives the same numbers on each run.
  std::mt19937_64 random(1);
  std::vector<double> numbers = {1e20, 1.5e19, -1e19, 5e-324, 1.7976931348623157e308};
  while (numbers.size() < 10'000) {
    // Random bits reach all magnitudes, including the tiniest; NaN and the infinities are left
    // out, as JSON cannot hold them.
    const double any = std::bit_cast<double>(random());
    if (std::isfinite(any)) numbers.push_back(any);
    numbers.push_back(std::uniform_real_distribution(6e6, 8e6)(random));
  }
  ASSERT_OK_AND_ASSIGN(const std::string json, ToJson(numbers));
  EXPECT_EQ(ParseJson<std::vector<double>>(json), numbers);
}

}  // namespace
}  // namespace ovra
