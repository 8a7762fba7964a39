/*
 * Applies change logs to records, maps and lists and checks the resulting data, the flags and the
 * error texts. Hand-made changes probe single outcomes of a patch. The round-trip tests instead
 * diff an old value against an edited one, patch a copy of the old with the log, and expect the
 * edited value back; several repeat this with the log written to JSON and parsed again. A list may
 * come back in another order after a removal, so some tests compare multisets or sorted copies
 * rather than the lists themselves. Targets are built afresh for the separate cases, because a
 * patch changes its target in place.
 */
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "base/diff/diff.h"
#include "base/value/json.h"
#include "testing/check/check.h"

namespace ovra::diff {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct Part {
  std::string Name;
  int64_t Count = 0;
};
// The quoted names are those of the JSON form and of the map values passed as a parent. The paths
// of changes use the member names instead, so a path says "Count" where the JSON says "count".
RECORD(Part) = {FIELD(Name, "name"), FIELD(Count, "count")};

// Offers one field for each kind of step a path can take: an optional and a plain scalar, lists of
// scalars and of records, a null record, a null map, a map with integer keys and a field that must
// not change.
struct Target {
  std::optional<int64_t> Num;
  int64_t Plain = 0;
  std::vector<std::string> Letters;
  std::vector<Part> Parts;
  std::optional<Part> Maybe;
  std::optional<std::map<std::string, int64_t>> Counts;
  std::map<int64_t, std::string> Numbered;
  // Declared immutable below, so the tests expect it to stay empty whatever a log asks for.
  std::string Locked;
};
RECORD(Target) = {
    FIELD(Num, "num"),           FIELD(Plain, "plain"),
    FIELD(Letters, "letters"),   FIELD(Parts, "parts"),
    FIELD(Maybe, "maybe"),       FIELD(Counts, "counts"),
    FIELD(Numbered, "numbered"), FIELD(Locked, "locked", kDiffImmutable),
};

// A listed record whose content may all sit in a map or a list of its own.
struct Tagged {
  std::string Name;
  std::map<std::string, int64_t> Counts;
  std::vector<std::string> Notes;
};
RECORD(Tagged) = {FIELD(Name, "name"), FIELD(Counts, "counts"), FIELD(Notes, "notes")};
struct Tags {
  std::vector<Tagged> Items;
};
RECORD(Tags) = {FIELD(Items, "items")};

// Builds one change by hand. The parent is the value of the whole record that the change came
// from; a patch can take the remaining fields from it when it has to make a missing element.
Change Make(std::string_view type, std::vector<std::string> path, Value from, Value to,
            std::shared_ptr<const Value> parent = nullptr) {
  return {.Type = std::string(type),
          .Path = std::move(path),
          .From = std::move(from),
          .To = std::move(to),
          .parent = std::move(parent)};
}

// Gives an empty text when the entry has no error, so it can be used in a failure message without
// a check first.
std::string Text(const PatchLogEntry& entry) { return entry.Errors ? entry.Errors->text() : ""; }

// Fields not named here keep their defaults: Plain is 0, Maybe and Counts are null, Numbered is
// empty and Locked is the empty text. Several cases depend on those nulls.
Target Seed() {
  return {.Num = 3, .Letters = {"a", "b", "c"}, .Parts = {{"p", 1}, {"q", 2}, {"r", 3}}};
}

TEST(Patch, EachChangeEndsWithItsFlagsAndError) {
  // Its count of 9 differs from the 4.0 that the change writes. The expected record, named "old"
  // with a count of 4, thus shows that the name came from the parent and the count from the
  // change.
  const auto parent = std::make_shared<const Value>(ValueMap{{"name", "old"}, {"count", 9}});
  struct Case {
    const char* name;
    bool convert;
    Change change;
    uint32_t flags;        // Exactly these.
    const char* error;     // Contained in the error's text; empty for none.
    std::string expected;  // The target's JSON afterwards, the letters and parts.
  };
  constexpr uint32_t kUpdated = PatchApplied | PatchUpdated;
  // Has the form that the check at the end of the loop builds: the letters, one space, then the
  // parts. Cases that must leave both lists alone expect exactly this text.
  const std::string seeded = R"(["a","b","c"] [{"name":"p","count":1},{"name":"q","count":2},)"
                             R"({"name":"r","count":3}])";
  // A delete moves the last element into the gap rather than shifting the rest: removing position
  // 1 of a, b, c gives a, c, but removing position 0 gives c, b. The change's From value matters
  // too. Position 5 does not exist, so the list is searched for the value: "x" is nowhere and the
  // delete is ignored, while "a" is found at 0 and removed there.
  const Case cases[] = {
      {"a double into an optional integer", true, Make(UPDATE, {"Num"}, 3, 7.0), kUpdated, "",
       seeded},
      {"the same without conversion", false, Make(UPDATE, {"Num"}, 3, 7.0),
       PatchFailed | PatchUpdated, "value of type double is not assignable to type int64", seeded},
      {"a text into an integer", true, Make(UPDATE, {"Plain"}, 0, "x"), PatchFailed | PatchUpdated,
       "Value of type text is not convertible to int64", seeded},
      {"a fraction cut toward zero", true, Make(UPDATE, {"Plain"}, 0, -2.7), kUpdated, "", seeded},
      {"a deleted element takes the last one's place", true,
       Make(DELETE, {"Letters", "1"}, "b", nullptr), PatchDeleted | PatchParentSetApplied, "",
       R"(["a","c"] [{"name":"p","count":1},{"name":"q","count":2},{"name":"r","count":3}])"},
      {"the first of three deleted", true, Make(DELETE, {"Letters", "0"}, "a", nullptr),
       PatchDeleted | PatchParentSetApplied, "",
       R"(["c","b"] [{"name":"p","count":1},{"name":"q","count":2},{"name":"r","count":3}])"},
      {"a delete past the end", true, Make(DELETE, {"Letters", "5"}, "x", nullptr),
       PatchIgnored | PatchInvalidTarget,
       " Value index 5 is invalid (cause count 1)\n scanning for Value index (cause count 0)\n",
       seeded},
      {"a delete that finds its element moved", true, Make(DELETE, {"Letters", "5"}, "a", nullptr),
       PatchDeleted | PatchParentSetApplied, " Value changed index to 0 (cause count 0)\n",
       R"(["c","b"] [{"name":"p","count":1},{"name":"q","count":2},{"name":"r","count":3}])"},
      {"an update past the end makes the element from the parent", true,
       Make(UPDATE, {"Parts", "5", "Count"}, 9, 4.0, parent), PatchCreated | kUpdated,
       "Value index 5 is invalid",
       R"(["a","b","c"] [{"name":"p","count":1},{"name":"q","count":2},{"name":"r","count":3},)"
       R"({"name":"old","count":4}])"},
      {"a create at the end appends", true, Make(CREATE, {"Letters", "3"}, nullptr, "d"),
       PatchCreated | kUpdated, "",
       R"(["a","b","c","d"] [{"name":"p","count":1},{"name":"q","count":2},)"
       R"({"name":"r","count":3}])"},
      {"a field the record lacks", true, Make(UPDATE, {"Nothing"}, 1, 2), PatchInvalidTarget,
       "Unable to access path position 0. Target field is invalid", seeded},
      {"a position that is no number", true, Make(UPDATE, {"Letters", "x"}, 1, 2),
       PatchInvalidTarget, "invalid index in path. x is not a number", seeded},
      {"an immutable field", true, Make(UPDATE, {"Locked"}, "", "x"),
       PatchImmutable | PatchIgnored | PatchUpdated, "", seeded},
      {"below an immutable field", true, Make(UPDATE, {"Locked", "x"}, "", "x"), PatchImmutable,
       "Option immutable set, cannot apply change", seeded},
      {"a delete of the root", true, Make(DELETE, {}, nullptr, nullptr), PatchIgnored, "", seeded},
  };
  // A new target and differ for each case, so that no case sees the writes or settings of another.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Target target = Seed();
    Differ differ;
    differ.ConvertCompatibleTypes = test.convert;
    const PatchLog log = differ.Patch({test.change}, target);
    // Stops the test here on a mismatch, since the checks below read the first entry.
    ASSERT_EQ(log.size(), 1u);
    // Compares the whole set of bits, so a flag too many fails just as a missing one does.
    EXPECT_EQ(log[0].Flags, test.flags);
    // An empty expectation means that no error may be attached at all, which is stricter than
    // finding an empty text in it.
    if (*test.error == '\0') {
      EXPECT_FALSE(log[0].Errors) << Text(log[0]);
    } else {
      EXPECT_THAT(Text(log[0]), HasSubstr(test.error));
    }
    // Both lists are compared in every case, so a change to one that disturbs the other is
    // noticed.
    EXPECT_EQ(ToJson(target.Letters).value() + " " + ToJson(target.Parts).value(), test.expected);
    EXPECT_EQ(target.Locked, "");
  }
}

TEST(Patch, WritesThroughReferencesMapsAndNulls) {
  Target target = Seed();
  Differ differ;
  differ.ConvertCompatibleTypes = true;
  // The changes run in order on the same target. A path element is text even for a map with
  // integer keys: "12" is turned into the key 12, while "x" cannot be and that change is ignored.
  const PatchLog log = differ.Patch(
      {
          Make(UPDATE, {"Num"}, 3, 7.0),
          Make(UPDATE, {"Maybe", "Count"}, nullptr, 2.0),  // Through a null reference.
          Make(CREATE, {"Counts", "k"}, nullptr, 1.0),     // Into a null map.
          Make(CREATE, {"Numbered", "12"}, nullptr, "twelve"),
          Make(UPDATE, {"Numbered", "x"}, nullptr, "no"),  // Not an integer key.
      },
      target);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(target.Num, 7);
  // Maybe was null in the seed, so the patch had to make the record before it could write the
  // count inside it.
  EXPECT_EQ(target.Maybe->Count, 2);
  EXPECT_EQ(target.Counts->at("k"), 1);
  EXPECT_EQ(target.Numbered.at(12), "twelve");
  // One entry, the 12: the change with the unusable key left nothing behind.
  EXPECT_EQ(target.Numbered.size(), 1u);
  EXPECT_TRUE(log[2].HasFlag(PatchCreated));
  EXPECT_TRUE(log[4].HasFlag(PatchIgnored));
  EXPECT_THAT(Text(log[4]), HasSubstr("Unable to unmarshal path element to target type"));
  // One ignored change among five is enough for the log as a whole not to count as applied.
  EXPECT_FALSE(Applied(log));
  EXPECT_EQ(ErrorCount(log), 1);

  // The three letter deletes all name position 0 and rely on the last element moving there. From
  // a, b, c the first leaves c, b, the second leaves b, and the third leaves nothing; their From
  // values follow that order.
  const PatchLog cleared = differ.Patch(
      {Make(UPDATE, {"Num"}, 7, nullptr), Make(DELETE, {"Counts", "k"}, 1, nullptr),
       Make(DELETE, {"Counts", "gone"}, 1, nullptr), Make(DELETE, {"Letters", "0"}, "a", nullptr),
       Make(DELETE, {"Letters", "0"}, "c", nullptr), Make(DELETE, {"Letters", "0"}, "b", nullptr)},
      target);
  EXPECT_FALSE(target.Num);
  EXPECT_TRUE(cleared[0].HasFlag(PatchApplied));
  // Removing the last key empties the map but does not turn the optional back into null, so it can
  // still be dereferenced here.
  EXPECT_THAT(*target.Counts, IsEmpty());
  EXPECT_TRUE(cleared[1].HasFlag(PatchDeleted));
  EXPECT_TRUE(cleared[2].HasFlag(PatchIgnored));
  // The last element leaves an empty list.
  EXPECT_THAT(target.Letters, IsEmpty());
  // The emptied list is written as an empty list, not as null.
  EXPECT_EQ(ToJson(target.Letters).value(), "[]");
  EXPECT_EQ(ErrorCount(cleared), 1);
  EXPECT_FALSE(Applied(cleared));
  // The counterpart of the checks above: a log whose one change is written does count as applied.
  EXPECT_TRUE(Applied(differ.Patch({Make(UPDATE, {"Plain"}, 0, 1)}, target)));
}

// The target is the map itself, with no record around it, so the first path element is the key.
// Deleting a field resets it to its zero value; the entry goes once the record has nothing left in
// it.
TEST(Patch, AnEntryOfAMapIsRemovedOnlyWhenTheDeleteEmptiedIt) {
  std::map<std::string, Part> parts = {{"a", {"x", 1}}};
  Differ differ;
  differ.ConvertCompatibleTypes = true;
  differ.Patch({Make(DELETE, {"a", "Count"}, 1, nullptr)}, parts);
  EXPECT_EQ(parts.at("a").Count, 0);
  EXPECT_EQ(parts.at("a").Name, "x");  // Still holds its name.
  // The count is already 0 from the delete before, so clearing the name leaves an empty record and
  // the key "a" is removed with it.
  differ.Patch({Make(DELETE, {"a", "Name"}, "x", nullptr)}, parts);
  EXPECT_THAT(parts, IsEmpty());
}

// Puts two different options and none on otherwise ordinary fields. The options belong to the
// field but are expected to act on the entries and elements below it.
struct Guarded {
  std::map<std::string, int64_t> Careful;
  std::vector<std::string> Closed;
  std::map<std::string, int64_t> Open;
};
RECORD(Guarded) = {
    FIELD(Careful, "careful", kDiffOmitUnequal),
    FIELD(Closed, "closed", kDiffNoCreate),
    FIELD(Open, "open"),
};

TEST(Patch, FieldOptionsGovernWhatIsBelowThem) {
  Guarded target = {.Careful = {{"k", 1}}, .Closed = {"a"}};
  Differ differ;
  // The order matters for the first two changes: the entry holds 1, so the change from 2 must be
  // refused and leave the 1 in place, or the change from 1 to 4 would no longer match.
  const PatchLog log = differ.Patch(
      {
          Make(UPDATE, {"Careful", "k"}, 2, 3),         // Not what the entry holds.
          Make(UPDATE, {"Careful", "k"}, 1, 4),         // What it holds.
          Make(CREATE, {"Closed", "1"}, nullptr, "b"),  // No element is made.
          Make(CREATE, {"Open", "k"}, nullptr, 5),
      },
      target);
  EXPECT_TRUE(log[0].HasFlag(PatchOmitUnequal));
  EXPECT_TRUE(log[0].HasFlag(PatchIgnored));
  EXPECT_THAT(Text(log[0]), HasSubstr("target change doesn't match original"));
  EXPECT_FALSE(log[1].Errors) << Text(log[1]);
  EXPECT_EQ(target.Careful.at("k"), 4);
  // The refusal shows as a flag on the entry, and the list keeps its one element.
  EXPECT_TRUE(log[2].HasFlag(PatchNoCreate));
  EXPECT_THAT(target.Closed, ElementsAre("a"));
  EXPECT_EQ(target.Open.at("k"), 5);

  // Without the options read, the same log makes and changes what it names.
  Guarded plain = {.Careful = {{"k", 1}}, .Closed = {"a"}};
  // With no tag name the differ does not heed the field options. The update from 2 now overwrites
  // the 1 it does not match, and the create at position 1 appends "b".
  differ.TagName.clear();
  EXPECT_FALSE(HasErrors(differ.Patch(
      {Make(UPDATE, {"Careful", "k"}, 2, 3), Make(CREATE, {"Closed", "1"}, nullptr, "b")}, plain)));
  EXPECT_EQ(plain.Careful.at("k"), 3);
  EXPECT_THAT(plain.Closed, ElementsAre("a", "b"));
}

struct Inner {
  int64_t A = 0;
};
RECORD(Inner) = {FIELD(A, "a")};

// Holds Inner through EMBED rather than FIELD, which is what the flattening setting acts on.
struct Outer {
  Inner Base;
  int64_t C = 0;
};
RECORD(Outer) = {EMBED(Base), FIELD(C, "c")};

TEST(Patch, EmbeddedRecordsFlattenedOrNot) {
  const Outer old;
  const Outer edited = {.Base = {.A = 1}, .C = 2};
  // The setting decides the path of the inner field: Base then A without flattening, A alone with
  // it. The same differ makes and applies the log, so both sides agree on the form of the paths.
  for (const bool flatten : {false, true}) {
    SCOPED_TRACE(flatten);
    Differ differ;
    differ.FlattenEmbeddedStructs = flatten;
    const DiffResult found = differ.Diff(old, edited);
    ASSERT_OK(found.AsStatus());
    // Two changes, the embedded field first as it is declared first; the path check below relies
    // on that order.
    ASSERT_EQ(found.Changes.size(), 2u);
    const std::vector<std::string> path =
        flatten ? std::vector<std::string>{"A"} : std::vector<std::string>{"Base", "A"};
    EXPECT_EQ(found.Changes[0].Path, path);
    Outer patched;
    EXPECT_FALSE(HasErrors(differ.Patch(found.Changes, patched)));
    EXPECT_EQ(patched.Base.A, 1);
    EXPECT_EQ(patched.C, 2);
  }
}

TEST(Diff, ChangesWithoutParents) {
  Differ differ;
  // Leaves out of each change the value of the record it came from, which a patch could otherwise
  // use to make a missing element.
  differ.DiscardParent = true;
  const Target a = Seed();
  Target b = a;
  b.Plain = 1;
  const DiffResult found = differ.Diff(a, b);
  ASSERT_EQ(found.Changes.size(), 1u);
  EXPECT_FALSE(found.Changes[0].parent);
}

// The records that a change log is made of: scalars and optionals of them.
enum class Color : int8_t { kRed, kGreen, kBlue };

// Has no lists, maps or nested records, so a log between two of these can be replayed without
// elements moving, and the results can be compared directly.
struct Seeded {
  bool Flag = false;
  int32_t Small = 0;
  int64_t Big = 0;
  uint32_t Unsigned = 0;
  double Real = 0;
  float Single = 0;
  std::string Text;
  Color Shade = Color::kRed;
  std::optional<int64_t> MaybeInt;
  std::optional<std::string> MaybeText;
  std::optional<double> MaybeReal;
  std::optional<bool> MaybeFlag;
};
RECORD(Seeded) = {
    FIELD(Flag, "flag"),
    FIELD(Small, "small"),
    FIELD(Big, "big"),
    FIELD(Unsigned, "unsigned"),
    FIELD(Real, "real"),
    FIELD(Single, "single"),
    FIELD(Text, "text"),
    FIELD(Shade, "shade"),
    FIELD(MaybeInt, "maybeInt"),
    FIELD(MaybeText, "maybeText", kOmitEmpty),
    FIELD(MaybeReal, "maybeReal"),
    FIELD(MaybeFlag, "maybeFlag"),
};

// Fills a record with values that reach the edge cases often: empty texts, nulls, negative numbers
// and fractions.
Seeded Random(std::mt19937_64& random) {
  // True about one time in three.
  const auto chance = [&] { return random() % 3 == 0; };
  // The remainder is 0 to 2000 and is taken before the cast, while the number is still unsigned,
  // so the result lies between -1000 and 1000.
  const auto number = [&] { return static_cast<int64_t>(random() % 2001) - 1000; };
  // Shifting Big right by 12 leaves at most 52 bits, which a double holds exactly, so it would
  // survive being read as one. Eighths in Real and quarters in Single are exact in binary as well.
  Seeded seeded = {
      .Flag = chance(),
      .Small = static_cast<int32_t>(number()),
      .Big = static_cast<int64_t>(random() >> 12) * (chance() ? -1 : 1),
      .Unsigned = static_cast<uint32_t>(random()),
      .Real = static_cast<double>(number()) / 8,
      .Single = static_cast<float>(number()) / 4,
      .Text = chance() ? "" : "t" + std::to_string(number()),
      .Shade = static_cast<Color>(random() % 3),
  };
  if (chance()) seeded.MaybeInt = number();
  // A text that is present may still be empty, so the logs also contain changes between null and
  // the empty text.
  if (chance()) seeded.MaybeText = chance() ? "" : "s" + std::to_string(number());
  // Thirds mostly have no exact binary form, so this field tests that the JSON text keeps enough
  // digits to read the same double back.
  if (chance()) seeded.MaybeReal = static_cast<double>(number()) / 3;
  if (chance()) seeded.MaybeFlag = chance();
  return seeded;
}

TEST(Patch, ALogReadBackFromJsonTurnsTheOldRecordIntoTheNew) {
  // A fixed seed, so that a failing round can be run again.
  std::mt19937_64 random(20241229);
  // Conversion is on because a log parsed from JSON has only the kinds of value that JSON has, and
  // these need not be the exact types of the fields.
  ASSERT_OK_AND_ASSIGN(const Differ converting, NewDiffer({ConvertCompatibleTypes()}));
  for (int round = 0; round < 300; ++round) {
    // The two records are drawn independently, so most fields differ and one log usually holds
    // many changes.
    const Seeded old = Random(random);
    const Seeded edited = Random(random);
    const DiffResult found = Diff(old, edited);
    ASSERT_OK(found.AsStatus());
    ASSERT_OK_AND_ASSIGN(const std::string stored, ToJson(found.Changes));
    ASSERT_OK_AND_ASSIGN(const Changelog back, ParseJson<Changelog>(stored));
    // Applies the log as made and as read back, each to its own copy of the old record, so a fault
    // in the JSON form can be told from one in the patch.
    for (const Changelog* log : {&found.Changes, &back}) {
      Seeded patched = old;
      const PatchLog applied = converting.Patch(*log, patched);
      ASSERT_FALSE(HasErrors(applied)) << stored;
      EXPECT_EQ(ToJson(patched).value(), ToJson(edited).value()) << stored;
    }
  }
}

// Covers in one log a changed field of a listed record, an added record, a null record that gains
// a value and a removed letter. Removing "b" moves "c" into its place, which happens to be the
// edited order, so the lists can be compared as they stand.
TEST(Patch, ListsAndRecordsThroughJsonToo) {
  const Target old = Seed();
  Target edited = old;
  edited.Parts[1].Count = 20;
  edited.Parts.push_back({"s", 4});
  edited.Maybe = Part{"m", 5};
  edited.Letters = {"a", "c"};
  const DiffResult found = Diff(old, edited);
  ASSERT_OK(found.AsStatus());
  const Changelog back = ParseJson<Changelog>(ToJson(found.Changes).value()).value();
  ASSERT_OK_AND_ASSIGN(const Differ converting, NewDiffer({ConvertCompatibleTypes()}));
  Target patched = old;
  EXPECT_FALSE(HasErrors(converting.Patch(back, patched)));
  EXPECT_EQ(ToJson(patched.Parts).value(), ToJson(edited.Parts).value());
  EXPECT_EQ(ToJson(patched.Maybe).value(), ToJson(edited.Maybe).value());
  EXPECT_EQ(ToJson(patched.Letters).value(), ToJson(edited.Letters).value());
}

TEST(Patch, RecordsRemovedFromAListLeaveNoEmptyRecordBehind) {
  struct Case {
    const char* name;
    // The order from high to low keeps the remaining positions valid while erasing: with 2 and
    // then 0, p, q, r becomes p, q and then q.
    std::vector<size_t> removed;  // Positions in the seed's parts, highest first.
    bool change_the_last;
  };
  const Case cases[] = {
      {"one in the middle", {1}, false},
      {"the last", {2}, false},
      {"two of three", {2, 0}, false},
      {"all", {2, 1, 0}, false},
      {"one removed and another changed", {0}, true},
  };
  ASSERT_OK_AND_ASSIGN(const Differ converting, NewDiffer({ConvertCompatibleTypes()}));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Target old = Seed();
    Target edited = old;
    for (const size_t at : test.removed) edited.Parts.erase(edited.Parts.begin() + at);
    // Needs a part to be left, which holds in the one case that sets the flag: p is removed and r
    // gets a count of 30.
    if (test.change_the_last) edited.Parts.back().Count = 30;
    const DiffResult found = Diff(old, edited);
    ASSERT_OK(found.AsStatus());
    const Changelog back = ParseJson<Changelog>(ToJson(found.Changes).value()).value();
    for (const Changelog* log : {&found.Changes, &back}) {
      Target patched = old;
      const PatchLog applied = converting.Patch(*log, patched);
      EXPECT_FALSE(HasErrors(applied));
      // Order is ignored since a removal can move the last part forward: taking p out of p, q, r
      // leaves r, q. Duplicates still count, so a leftover empty record would make the sets
      // differ.
      std::multiset<std::string> got;
      std::multiset<std::string> wanted;
      for (const Part& part : patched.Parts) got.insert(ToJson(part).value());
      for (const Part& part : edited.Parts) wanted.insert(ToJson(part).value());
      EXPECT_EQ(got, wanted) << ToJson(patched.Parts).value();
    }
  }
}

// A record that a delete empties stays where the record has more than the deleted fields.
TEST(Patch, ADeleteOfSomeFieldsOfAListedRecordKeepsIt) {
  Target target = Seed();
  const PatchLog applied =
      Differ().Patch({Make(DELETE, {"Parts", "1", "Name"}, "q", nullptr)}, target);
  EXPECT_FALSE(HasErrors(applied));
  // The count of 2 keeps the record from being empty, so it stays at position 1 and nothing is
  // moved into its place.
  EXPECT_EQ(ToJson(target.Parts).value(),
            R"([{"name":"p","count":1},{"name":"","count":2},{"name":"r","count":3}])");
}

// Emptying a map or a list inside a listed record removes its entries, not the record.
TEST(Patch, ARecordWhoseLastEntriesAreRemovedStaysInItsList) {
  // The items have no name, so once their entries are deleted they equal a default record. That
  // makes them look just like a record that was removed field by field, and the patch has to tell
  // the two apart.
  const struct {
    const char* name;
    Tagged item;
  } kCases[] = {
      {"a count", {.Counts = {{"x", 1}}}},
      {"a note", {.Notes = {"n"}}},
      {"a count and a note", {.Counts = {{"x", 1}}, .Notes = {"n"}}},
  };
  for (const auto& c : kCases) {
    for (const bool ordered : {false, true}) {
      SCOPED_TRACE(Sprintf("%s, ordered %v", c.name, ordered));
      Differ differ;
      differ.SliceOrdering = ordered;
      const Tags old{.Items = {{.Name = "a"}, c.item, {.Name = "c"}}};
      Tags edited = old;
      // The record is emptied, not erased: the edited list still has three items, and so must the
      // patched one.
      edited.Items[1] = {};
      const DiffResult found = differ.Diff(old, edited);
      ASSERT_OK(found.AsStatus());
      Tags patched = old;
      EXPECT_FALSE(HasErrors(differ.Patch(found.Changes, patched)));
      EXPECT_EQ(ToJson(patched).value(), ToJson(edited).value());
    }
  }
}

// The same for a record held by a map: emptying its list leaves the entry where it was.
TEST(Patch, AMapEntryWhoseLastEntriesAreRemovedStaysInItsMap) {
  const struct {
    const char* name;
    Tagged item;
  } kCases[] = {
      {"a count", {.Counts = {{"x", 1}}}},
      {"a note", {.Notes = {"n"}}},
      {"two notes", {.Notes = {"n", "o"}}},
      {"a count and a note", {.Counts = {{"x", 1}}, .Notes = {"n"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, Tagged> old = {{"a", {.Name = "a"}}, {"k", c.item}};
    std::map<std::string, Tagged> edited = old;
    // The key stays and holds an empty record, unlike in the second loop, where the key itself is
    // gone.
    edited["k"] = {};
    Differ differ;
    differ.ConvertCompatibleTypes = true;
    const DiffResult found = differ.Diff(old, edited);
    ASSERT_OK(found.AsStatus());
    std::map<std::string, Tagged> patched = old;
    EXPECT_FALSE(HasErrors(differ.Patch(found.Changes, patched)));
    EXPECT_EQ(ToJson(patched).value(), ToJson(edited).value());
  }
  // A record removed from the map goes, whatever its last fields held.
  for (const Tagged& item :
       {Tagged{.Name = "k", .Notes = {"n"}}, Tagged{.Name = "k", .Counts = {{"x", 1}}}}) {
    const std::map<std::string, Tagged> old = {{"k", item}};
    // Against an empty map the whole record is removed. Here a list or map entry may be the last
    // thing deleted, and the key must still go with it.
    const DiffResult found = Diff(old, std::map<std::string, Tagged>{});
    ASSERT_OK(found.AsStatus());
    std::map<std::string, Tagged> patched = old;
    EXPECT_FALSE(HasErrors(Differ().Patch(found.Changes, patched)));
    EXPECT_EQ(ToJson(patched).value(), "{}") << ToJson(found.Changes).value();
  }
}

// With StructMapKeys set, a map key stands in the path as MessagePack bytes instead of plain text.
TEST(Patch, MessagePackKeysAreReadBackAndCheckedWhole) {
  Differ packed;
  packed.StructMapKeys = true;
  // The 5 packs into a single byte and the -300 needs several, so both a short and a long form of
  // integer are read back.
  const std::map<int64_t, std::string> numbered = {{5, "five"}, {-300, "minus"}};
  // There is no old value, so the log creates every entry and can be applied to an empty map.
  const DiffResult found = packed.Diff(std::nullopt, numbered);
  ASSERT_OK(found.AsStatus());
  std::map<int64_t, std::string> patched;
  EXPECT_FALSE(HasErrors(packed.Patch(found.Changes, patched)));
  EXPECT_EQ(patched, numbered);

  std::map<std::string, int64_t> texts;
  // The second literal is split because a hex escape takes in every hex digit that follows:
  // unsplit, the "ab" would become part of the escape.
  const std::string garbled[] = {
      "",  // Nothing.
      "\xd9\x10"
      "ab",                    // A text that claims 16 bytes.
      "\xa1x\xa1y",            // Two values.
      "\x05",                  // An integer for a text key.
      "\xdd\xff\xff\xff\xff",  // A list that claims four billion elements.
  };
  for (const std::string& element : garbled) {
    const PatchLog log = packed.Patch({Make(CREATE, {element}, nullptr, 1)}, texts);
    EXPECT_TRUE(log[0].HasFlag(PatchIgnored));
    EXPECT_THAT(Text(log[0]), HasSubstr("Unable to unmarshal path element to target type"));
  }
  // No garbled key left an entry, not even one under an empty key.
  EXPECT_THAT(texts, IsEmpty());
  // The same form of key, well made: a text of one byte with nothing after it. It shows that the
  // refusals above come from the bytes and not from the setting.
  packed.Patch({Make(CREATE, {"\xa1x"}, nullptr, 1)}, texts);
  EXPECT_EQ(texts.at("x"), 1);
}

TEST(Patch, RandomLogsFailClearlyAndNeverCrash) {
  std::mt19937_64 random(7);
  // Mixes member names of both records, positions inside and outside the lists, a negative number,
  // the largest unsigned 64-bit number and one beyond it, and raw bytes that matter when keys are
  // packed. Most combinations make no sensible path, which is intended.
  const std::vector<std::string> steps = {"Num",
                                          "Plain",
                                          "Letters",
                                          "Parts",
                                          "Maybe",
                                          "Counts",
                                          "Numbered",
                                          "Locked",
                                          "Name",
                                          "Count",
                                          "0",
                                          "1",
                                          "2",
                                          "7",
                                          "-1",
                                          "99999999999999999999",
                                          "18446744073709551615",
                                          "x",
                                          "",
                                          "\xa1x",
                                          "\x92\x01",
                                          "\xc1"};
  // Includes null, a double too large for any integer field, a value that is not a number, and
  // maps whose fields have the wrong type for a part.
  const std::vector<Value> values = {
      Value(),    Value(true), Value(-1),         Value(1e300),          Value(std::nan("")),
      Value("x"), Value(2.5),  ValueList{1, "a"}, ValueMap{{"name", 3}}, ValueMap{{"count", "x"}}};
  const std::string_view types[] = {CREATE, UPDATE, DELETE, "other"};
  for (int round = 0; round < 2000; ++round) {
    Changelog log;
    for (int i = 0; i < 5; ++i) {
      std::vector<std::string> path;
      // Draws a length of 0 to 4; a length of 0 names the root of the target.
      for (size_t n = random() % 5; n > 0; --n) path.push_back(steps[random() % steps.size()]);
      log.push_back(Make(types[random() % 4], path, values[random() % values.size()],
                         values[random() % values.size()],
                         random() % 4 == 0
                             ? std::make_shared<const Value>(values[random() % values.size()])
                             : nullptr));
    }
    Target target = Seed();
    Differ differ;
    differ.ConvertCompatibleTypes = random() % 2 == 0;
    differ.StructMapKeys = random() % 2 == 0;
    const PatchLog applied = differ.Patch(log, target);
    // One entry for each change, even for those that could not be applied.
    ASSERT_EQ(applied.size(), log.size());
    for (const PatchLogEntry& entry : applied) {
      // Whatever was not written says why, or was a change of no known type.
      if (!entry.HasFlag(PatchApplied) && !entry.HasFlag(PatchDeleted) &&
          !entry.HasFlag(PatchIgnored) && !entry.Errors) {
        // An entry without an outcome or an error may carry just these four flags. Any other bit,
        // such as PatchFailed, would mean that something went wrong without being explained.
        EXPECT_EQ(entry.Flags & ~(PatchNoCreate | PatchOmitUnequal | PatchImmutable | PatchCreated),
                  0u);
      }
    }
    EXPECT_LE(target.Parts.size(), 3u + 5u);  // One element at most for each change.
    EXPECT_EQ(target.Locked, "");
  }
}

// A removed element's place goes to the last element, which the later changes of the same log
// still name by the position it had.
TEST(Patch, ElementsRemovedFromAListAreTheOnesTheLogNames) {
  // Take a and e removed from a, b, c, d, e. If a goes first, e moves to position 0, yet the log
  // still names it at 4. The patch has to find it by that old position; the list then becomes d,
  // b, c, which holds the right letters in another order.
  const struct {
    const char* name;
    std::vector<std::string> edited;
  } kCases[] = {
      {"the second and the last", {"a", "c", "e"}},
      {"the first and the last", {"b", "c", "d"}},
      {"three, the last among them", {"c", "d"}},
      {"two removed and one added", {"a", "c", "x"}},
      {"one removed and two added", {"a", "b", "d", "e", "x", "y"}},
  };
  for (const auto& c : kCases) {
    for (const bool ordered : {false, true}) {
      SCOPED_TRACE(Sprintf("%s, ordered %v", c.name, ordered));
      Target old = Seed();
      old.Letters = {"a", "b", "c", "d", "e"};
      Target edited = old;
      edited.Letters = c.edited;
      Differ differ;
      differ.SliceOrdering = ordered;
      differ.ConvertCompatibleTypes = true;
      const DiffResult found = differ.Diff(old, edited);
      ASSERT_OK(found.AsStatus());
      const Changelog back = ParseJson<Changelog>(ToJson(found.Changes).value()).value();
      for (const Changelog* log : {&found.Changes, &back}) {
        Target patched = old;
        const PatchLog applied = differ.Patch(*log, patched);
        EXPECT_FALSE(HasErrors(applied)) << ToJson(applied).value();
        std::multiset<std::string> got(patched.Letters.begin(), patched.Letters.end());
        std::multiset<std::string> wanted(c.edited.begin(), c.edited.end());
        EXPECT_EQ(got, wanted) << ToJson(patched.Letters).value();
        // With SliceOrdering on, the order is part of what was compared, so the patched list must
        // match position by position as well.
        if (ordered) EXPECT_EQ(patched.Letters, c.edited);
      }
    }
  }
}

// Records of a list found by their identifiers, declared before or after their other fields.
struct IdFirst {
  std::string Id;
  int64_t Volume = 0;
};
// The identifier is what pairs the records of two lists, whatever their positions. Declared first,
// it is also the first field that a removal clears, while the volume has yet to be deleted.
RECORD(IdFirst) = {FIELD(Id, "id", kDiffIdentifier), FIELD(Volume, "volume")};
struct IdLast {
  int64_t Volume = 0;
  std::string Id;
};
// The same fields the other way round: in a new record the volume comes before the identifier that
// would let the patch find it.
RECORD(IdLast) = {FIELD(Volume, "volume"), FIELD(Id, "id", kDiffIdentifier)};
struct Identified {
  std::vector<IdFirst> First;
  std::vector<IdLast> Last;
};
RECORD(Identified) = {FIELD(First, "first"), FIELD(Last, "last")};

// A delete clears the identifier by which the later changes of the same record find it, and a
// create writes it after the fields that found none.
TEST(Patch, RecordsFoundByTheirIdentifiersAreRemovedAndMadeWhole) {
  // Both lists hold the same three records, so one edit can be made to both and only the order of
  // the fields differs.
  const Identified old{.First = {{"a", 1}, {"b", 2}, {"c", 3}},
                       .Last = {{1, "a"}, {2, "b"}, {3, "c"}}};
  const struct {
    const char* name;
    std::function<void(Identified&)> edit;
  } kCases[] = {
      {"one removed",
       [](Identified& edited) {
         edited.First.erase(edited.First.begin() + 1);
         edited.Last.erase(edited.Last.begin() + 1);
       }},
      {"one added",
       [](Identified& edited) {
         edited.First.push_back({"d", 4});
         edited.Last.push_back({4, "d"});
       }},
      {"an identifier changed",
       [](Identified& edited) {
         // No old record has the identifier "e" and no edited one has "a", so the volume of 1 has
         // to end up under the new identifier.
         edited.First[0].Id = "e";
         edited.Last[0].Id = "e";
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Identified edited = old;
    c.edit(edited);
    Differ differ;
    differ.ConvertCompatibleTypes = true;
    const DiffResult found = differ.Diff(old, edited);
    ASSERT_OK(found.AsStatus());
    const Changelog back = ParseJson<Changelog>(ToJson(found.Changes).value()).value();
    for (const Changelog* log : {&found.Changes, &back}) {
      Identified patched = old;
      const PatchLog applied = differ.Patch(*log, patched);
      EXPECT_FALSE(HasErrors(applied)) << ToJson(applied).value();
      // Takes the list by value, so sorting leaves the patched and edited records untouched. The
      // identifiers within a list are distinct, which leaves one possible order.
      const auto sorted = [](auto list) {
        std::ranges::sort(list, {}, [](const auto& record) { return record.Id; });
        return ToJson(list).value();
      };
      EXPECT_EQ(sorted(patched.First), sorted(edited.First));
      EXPECT_EQ(sorted(patched.Last), sorted(edited.Last));
    }
  }
}

// An empty record comes and goes whole, and the last element takes its place; the records whose
// fields are deleted after that are still found and removed.
TEST(Patch, EmptyAndFullRecordsRemovedFromOneList) {
  // In the first case, removing the empty record at 0 moves r there from position 2, giving r, q.
  // The deletes of r's fields still name position 2 and must reach it at 0, or q would be damaged
  // instead.
  const struct {
    const char* name;
    std::vector<Part> old;
    std::vector<Part> edited;
  } kCases[] = {
      {"the empty one first", {{}, {"q", 2}, {"r", 3}}, {{"q", 2}}},
      {"the empty one in the middle", {{"p", 1}, {}, {"q", 2}, {"r", 3}}, {{"q", 2}}},
      {"the empty one last", {{"p", 1}, {"q", 2}, {}}, {{"q", 2}}},
  };
  ASSERT_OK_AND_ASSIGN(const Differ converting, NewDiffer({ConvertCompatibleTypes()}));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Target old = Seed();
    old.Parts = c.old;
    Target edited = old;
    edited.Parts = c.edited;
    const DiffResult found = Diff(old, edited);
    ASSERT_OK(found.AsStatus());
    const Changelog back = ParseJson<Changelog>(ToJson(found.Changes).value()).value();
    for (const Changelog* log : {&found.Changes, &back}) {
      Target patched = old;
      const PatchLog applied = converting.Patch(*log, patched);
      EXPECT_FALSE(HasErrors(applied)) << ToJson(applied).value();
      // One record is left in each case, so order plays no part and the lists are compared
      // directly.
      EXPECT_EQ(ToJson(patched.Parts).value(), ToJson(edited.Parts).value())
          << ToJson(found.Changes).value();
    }
  }
}

TEST(PatchLog, WritesItsJsonForm) {
  // The flags are written as one number, here 1056 for two bits joined and 64 for one, so giving
  // the flags other values would change the JSON form. An error is written as its text, and a
  // missing one as null.
  PatchLog log = {{.Path = {"a"}, .From = 1, .To = 2, .Flags = PatchApplied | PatchUpdated},
                  {.Path = {"b"}, .Flags = PatchFailed, .Errors = Error("no")}};
  EXPECT_EQ(ToJson(log).value(),
            R"([{"path":["a"],"from":1,"to":2,"flags":1056,"errors":null},)"
            R"({"path":["b"],"from":null,"to":null,"flags":64,"errors":"no"}])");
}

}  // namespace
}  // namespace ovra::diff
