/*
 * Checks that structs with field tables convert to and from Value and JSON, and that an override
 * merges into the record that holds it. Value conversion goes by the C++ member names, JSON by the
 * declared keys. Config and Override refer to each other, which also exercises a recursive table.
 */
#include "base/value/record.h"

#include "base/value/json.h"
#include "testing/check/check.h"

namespace ovra {
namespace {

struct Track {
  int Meters = 0;
  int Seconds = 0;
};
RECORD(Track) = {FIELD(Meters, "m"), FIELD(Seconds, "s")};

// Declared ahead because Config holds a list of Override, which derives from Config and so cannot
// be complete yet.
struct Override;

struct Config {
  std::string AppName;
  bool Prod = false;
  int64_t Interval = 0;
  std::optional<TextList> Flags;
  std::optional<Track> Log;
  Track Limits;
  std::vector<Override> Overrides;
};
RECORD(Config) = {
    FIELD(AppName, "name"),
    FIELD(Prod, "prod"),
    FIELD(Interval, "interval"),
    FIELD(Flags, "flags"),
    FIELD(Log, "log"),
    FIELD(Limits, "limits"),
    FIELD(Overrides, "overrides", kOmitEmpty),
};

struct Override : Config {
  int FromBuild = 0;
};
RECORD(Override) = {EMBED_BASE(Config), FIELD(FromBuild, "frombuild")};

TEST(Record, ConvertsToAndFromValueByDeclaredNames) {
  const Override record = {{.AppName = "a", .Interval = 1000000, .Flags = TextList{"x"}}, 7};
  const Value value =
      ValueMap{{"AppName", "a"},           {"Prod", false},
               {"Interval", 1000000},      {"Flags", TextList{"x"}},
               {"Log", nullptr},           {"Limits", ValueMap{{"Meters", 0}, {"Seconds", 0}}},
               {"Overrides", ValueList{}}, {"FromBuild", 7}};
  EXPECT_EQ(ToValue(record), value);

  Override back;
  ASSERT_OK(FromValue(value, back));
  // Members of the embedded Config print without braces of their own, while the plain member
  // Limits keeps its pair.
  EXPECT_EQ(Sprint(back), "{a false 1000000 [x] <nil> {0 0} [] 7}");
  EXPECT_THAT(FromValue(ValueMap{{"Limits", ValueMap{{"Meters", "far"}}}}, back),
              FailsWith("Limits.Meters: cannot read a text as int32"));
}

TEST(Record, AnOverrideReplacesWholeMembersAndNeverWithAnEmptyOne) {
  ASSERT_OK_AND_ASSIGN(auto config, ParseJson<Config>(R"({
      "name": "a", "prod": true, "interval": 1, "flags": ["x"], "log": {"m": 1, "s": 2},
      "limits": {"m": 3, "s": 4},
      "overrides": [{"name": "", "prod": false, "interval": 5, "flags": [], "log": {"m": 6}}]})"));
  // The empty name and the false prod change nothing, and interval goes from 1 to 5. The flags are
  // present though empty, so they replace ["x"]. Log is replaced whole, which takes its s from 2
  // to 0.
  MergeOverride(config, config.Overrides[0]);
  // Emptied so that kOmitEmpty leaves the key out of the JSON.
  config.Overrides.clear();
  EXPECT_EQ(ToJson(config), R"({"name":"a","prod":true,"interval":5,"flags":[],)"
                            R"("log":{"m":6,"s":0},"limits":{"m":3,"s":4}})");
}

TEST(Record, AnOverrideMayReplaceTheListThatHoldsIt) {
  ASSERT_OK_AND_ASSIGN(auto config, ParseJson<Config>(R"({
      "overrides": [{"overrides": [{"frombuild": 1}, {"frombuild": 2}]}]})"));
  // The source is an element of the list being replaced, so its content must outlive the old
  // elements.
  MergeOverride(config, config.Overrides[0]);
  ASSERT_EQ(config.Overrides.size(), 2U);
  EXPECT_EQ(config.Overrides[1].FromBuild, 2);
}

}  // namespace
}  // namespace ovra
