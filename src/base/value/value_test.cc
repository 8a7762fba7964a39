/*
 * Pins down how dynamic values print, compare, nest and survive assignment from their own parts,
 * and that a Box copies deeply. Values are built from plain literals, so the cases also cover
 * which kind each literal becomes.
 */
#include "base/value/value.h"

#include "base/format/format.h"
#include "base/value/box.h"
#include "testing/check/check.h"

namespace ovra {
namespace {

TEST(Value, HasAPrintedFormAndATypeName) {
  // The integer 1000000 prints in full while the double turns to an exponent. The map is given b
  // first and prints a first, since its keys are sorted.
  const std::pair<Value, std::string_view> cases[] = {
      {nullptr, "null <nil>"},
      {true, "bool true"},
      {1000000, "int64 1000000"},
      {size_t{7}, "int64 7"},
      {1000000.0, "double 1e+06"},
      {123456.0, "double 123456"},
      {"a b", "text a b"},
      {Bytes{"\x01\xFF"}, "bytes [1 255]"},
      {TextList{"a", "b"}, "text list [a b]"},
      {ValueList{1, nullptr, ValueList{}}, "list [1 <nil> []]"},
      {ValueMap{{"b", 0.5}, {"a", "x"}}, "map map[a:x b:0.5]"},
  };
  for (const auto& [value, shown] : cases) EXPECT_EQ(Sprintf("%T %v", value, value), shown);
}

TEST(Value, LooksUpWithoutConvertingOrFailing) {
  const Value document = ValueMap{{"error", ValueMap{{"code", 5}, {"hint", nullptr}}}};
  EXPECT_EQ(document.Get("error").Get("code").Number(), 5.0);
  // Number() widens the integer 5 to 5.0, but as Values the two differ in kind.
  EXPECT_NE(document.Get("error").Get("code"), 5.0);
  EXPECT_EQ(document.Get("error").Get("code").AsText(), "");
  EXPECT_TRUE(document.Get("none").Get("deeper").IsNull());
  EXPECT_NE(document.Get("error").Find("hint"), nullptr);
  EXPECT_EQ(document.Get("error").Find("none"), nullptr);
}

TEST(Value, MayBeAssignedAPartOfItself) {
  const std::string text(100, 'x');
  Value value;
  // Set() answers the new entry, and a null entry becomes a map when set into, so this builds
  // {"a": {"b": {"c": text}}}.
  value.Set("a", nullptr).Set("b", nullptr).Set("c", text);
  value = value.Get("a");
  value = std::move(*value.Find("b"));
  EXPECT_EQ(value, (ValueMap{{"c", text}}));
}

TEST(Box, CopiesAndComparesItsContent) {
  struct Chain {
    int number = 0;
    Box<Chain> next;
    bool operator==(const Chain&) const = default;
  };
  Chain chain = {1, Chain{2, Chain{3}}};
  const Chain copy = chain;
  EXPECT_EQ(copy, chain);
  chain.next = chain.next->next;
  EXPECT_EQ(chain.next->number, 3);
  EXPECT_EQ(copy.next->number, 2);
  EXPECT_NE(copy, chain);
}

}  // namespace
}  // namespace ovra
