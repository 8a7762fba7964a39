/*
 * Checks the comparison of two values, the change log it returns and the errors it reports. Small
 * records declared with RECORD supply the field options, lists, maps and dynamic values that the
 * comparison treats differently. Show renders one change as a line, and Shown does so for a whole
 * result after expecting no failure, so one expected string covers type, path, values and the
 * presence of a parent. Some tests also patch the old value with the log and compare the outcome
 * with the new value, so the log must suffice to rebuild it.
 */
#include "base/diff/diff.h"

#include <chrono>
#include <cmath>
#include <map>

#include "base/value/json.h"
#include "testing/check/check.h"

namespace ovra::diff {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct Nested {
  int64_t X = 0;
};
RECORD(Nested) = {FIELD(X, "x")};

// Holds a text, a number, a nested record and an optional, then two fields whose options keep them
// out of a comparison between two existing records.
struct Item {
  std::string Name;
  int64_t Count = 0;
  Nested Inner;
  std::optional<int64_t> Ref;
  std::string Fixed;
  std::string Hidden;
};
// The quoted names are the keys of the JSON form, as in Get("ref") on a parent, while change paths
// use the member names, as in "Inner.X".
RECORD(Item) = {
    FIELD(Name, "name"),
    FIELD(Count, "count"),
    FIELD(Inner, "inner"),
    FIELD(Ref, "ref"),
    FIELD(Fixed, "fixed", kDiffImmutable),
    FIELD(Hidden, "hidden", kDiffSkip),
};

struct Keyed {
  std::string Id;
  int64_t Volume = 0;
};
// The identifier option makes a list of these records pair its elements by Id, so a path names the
// element by its Id and not by its position.
RECORD(Keyed) = {FIELD(Id, "id", kDiffIdentifier), FIELD(Volume, "volume")};

struct Holder {
  std::vector<int64_t> Numbers;
  std::vector<Item> Items;
  std::vector<Keyed> Keyed;
  std::map<std::string, int64_t> Counts;
  Value Any;
};
RECORD(Holder) = {FIELD(Numbers), FIELD(Items), FIELD(Keyed), FIELD(Counts), FIELD(Any)};

// Shares the field "Count" with Item.
struct Other {
  int64_t Count = 0;
  bool Extra = false;
};
RECORD(Other) = {FIELD(Count), FIELD(Extra)};

// Has only a JSON form of its own.
struct Opaque {};
[[maybe_unused]] void MarshalJSON(JsonWriter& writer, const Opaque&) { writer.Null(); }

// A change as "type path from->to", the path joined by dots.
std::string Show(const Change& change) {
  std::string path;
  // The dot goes between elements only, so a change at the top, whose path is empty, shows two
  // spaces in a row: "update  5->5".
  for (const std::string& element : change.Path) path += (path.empty() ? "" : ".") + element;
  return change.Type + " " + path + " " + change.From.String() + "->" + change.To.String() +
         (change.parent ? " parent" : "");
}

std::vector<std::string> Shown(const DiffResult& result) {
  // An EXPECT lets the function go on and return its list; an ASSERT can't be used here, because
  // it leaves the function with a plain return.
  EXPECT_FALSE(result.Failure) << result.Failure->text();
  std::vector<std::string> shown;
  for (const Change& change : result.Changes) shown.push_back(Show(change));
  return shown;
}

TEST(Diff, FailuresOfTheDispatch) {
  const Value none;
  const Value number = 5;
  const Value text = "5";
  const Opaque opaque;
  struct Case {
    const char* name;
    DiffResult result;
    const char* failure;
  };
  Differ whole;
  // With whole records a missing side would be recorded as one create or delete, but two missing
  // sides still have to fail, since there is nothing to record.
  whole.DisableStructValues = true;
  const Case cases[] = {
      {"two absent", Diff(none, none), "types do not match"},
      {"two absent, whole records", whole.Diff(none, none), "types do not match"},
      {"int against text", Diff(number, text), "types do not match"},
      {"opaque", Diff(opaque, opaque), "unsupported type: opaque"},
      {"absent against opaque", Diff(none, opaque), "unsupported type: absent"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(test.result.Failure);
    EXPECT_THAT(test.result.Failure->text(), HasSubstr(test.failure));
    EXPECT_THAT(test.result.Changes, IsEmpty());
  }
  EXPECT_TRUE(Diff(number, text).Failure->Is(ErrTypesDiffer));

  Differ lenient;
  lenient.AllowTypeMismatch = true;
  // Once mismatched kinds are allowed, the pair becomes a single update of the whole value instead
  // of an error.
  EXPECT_THAT(Shown(lenient.Diff(number, text)), ElementsAre("update  5->5"));
  // The number 5 and the text "5" look the same in the rendered line, so the value itself is
  // checked to have kept its kind.
  EXPECT_EQ(lenient.Diff(number, text).Changes[0].To, Value("5"));
}

TEST(Diff, EqualValuesGiveAnEmptyLog) {
  const Item item = {.Name = "a", .Count = 2, .Ref = 3};
  const DiffResult result = Diff(item, item);
  EXPECT_FALSE(result.Failure);
  EXPECT_THAT(result.Changes, IsEmpty());
}

struct Counted {
  int64_t Count = 0;
};
RECORD(Counted) = {FIELD(Count)};

TEST(Diff, RecordsOfDifferentTypesCompareByFieldName) {
  // The fields of the old side: one the new side lacks is deleted, and one only the new side has
  // is not visited.
  const Counted counted = {.Count = 1};
  const Other other = {.Count = 2, .Extra = true};
  EXPECT_THAT(Shown(Diff(counted, other)), ElementsAre("update Count 1->2 parent"));
  const Item item = {.Name = "a", .Count = 1};
  // Of the fields of Item that Other lacks, Inner gives nothing because its X is zero, and Fixed
  // and Hidden are left out by their options. The empty Ref is still recorded, as a delete from
  // nil to nil, and a deleted optional keeps its parent where the deleted text Name does not.
  EXPECT_THAT(Shown(Diff(item, other)),
              ElementsAre("delete Name a-><nil>", "update Count 1->2 parent",
                          "delete Ref <nil>-><nil> parent"));
}

TEST(Diff, References) {
  const Item none = {};
  const Item five = {.Ref = 5};
  const Item seven = {.Ref = 7};
  const DiffResult made = Diff(none, five);
  // Both records exist and so does the field in each, so filling an empty optional is an update
  // from nil and not a create.
  EXPECT_THAT(Shown(made), ElementsAre("update Ref <nil>->5 parent"));
  // The parent is the old record as its JSON.
  EXPECT_EQ(made.Changes[0].parent->Get("ref"), Value());
  EXPECT_EQ(made.Changes[0].parent->Get("count"), Value(0));
  EXPECT_THAT(Shown(Diff(five, seven)), ElementsAre("update Ref 5->7 parent"));
  EXPECT_THAT(Shown(Diff(five, none)), ElementsAre("update Ref 5-><nil> parent"));
}

TEST(Diff, ImmutableAndSkippedFields) {
  const Item old = {.Fixed = "x", .Hidden = "y"};
  const Item changed = {.Fixed = "z", .Hidden = "w"};
  EXPECT_THAT(Shown(Diff(old, changed)), IsEmpty());
  // A record created whole expands its immutable fields too, but never a skipped one.
  EXPECT_THAT(Shown(Diff(std::nullopt, changed)), ElementsAre("create Fixed <nil>->z"));
  EXPECT_THAT(Shown(Diff(changed, std::nullopt)), ElementsAre("delete Fixed z-><nil>"));

  Differ untagged;
  // Without a tag name the field options are not read, so the immutable and the skipped field are
  // compared like the others.
  untagged.TagName.clear();
  EXPECT_THAT(Shown(untagged.Diff(old, changed)),
              ElementsAre("update Fixed x->z parent", "update Hidden y->w parent"));
}

TEST(Diff, ARecordCreatedWholeGivesItsLeavesThatAreNotEmpty) {
  const Item item = {.Name = "a", .Count = 0, .Inner = {.X = 3}};
  // Count is 0 and Ref and Fixed are empty, as in a newly made Item, so they leave no change.
  // Inner is expanded to its own leaf, X.
  EXPECT_THAT(Shown(Diff(std::nullopt, item)),
              ElementsAre("create Name <nil>->a", "create Inner.X <nil>->3"));

  Differ whole;
  whole.DisableStructValues = true;
  const DiffResult result = whole.Diff(std::nullopt, item);
  ASSERT_THAT(Shown(result), ::testing::SizeIs(1));
  // The record is one change at the top, so its path is empty and its new value is the whole
  // record under its JSON names.
  EXPECT_THAT(result.Changes[0].Path, IsEmpty());
  EXPECT_EQ(result.Changes[0].To.Get("name"), Value("a"));
  EXPECT_EQ(result.Changes[0].To.Get("inner").Get("x"), Value(3));
}

TEST(Diff, Lists) {
  const auto numbers = [](std::vector<int64_t> values) { return Holder{.Numbers = values}; };
  Differ ordered;
  // With ordering on, an element is compared only with the one at the same position; without it,
  // an equal element anywhere on the other side will do.
  ordered.SliceOrdering = true;
  struct Case {
    const char* name;
    Differ differ;
    Holder a;
    Holder b;
    std::vector<std::string> changes;
  };
  // In the unordered row the 3 of the new list matches the 3 at old position 2, so only the 2 at
  // position 1 is deleted. In the ordered row position 1 changes from 2 to 3 and position 2 has
  // nothing opposite it, which gives an update and a delete for the same lists.
  const Case cases[] = {
      {"unordered", {}, numbers({1, 2, 3}), numbers({1, 3}), {"delete Numbers.1 2-><nil>"}},
      {"ordered",
       ordered,
       numbers({1, 2, 3}),
       numbers({1, 3}),
       {"update Numbers.1 2->3", "delete Numbers.2 3-><nil>"}},
      {"each element matches once",
       {},
       numbers({1, 1}),
       numbers({1}),
       {"delete Numbers.1 1-><nil>"}},
      {"moved elements are equal", {}, numbers({1, 2, 3}), numbers({3, 1, 2}), {}},
      {"a record element changed",
       {},
       {.Items = {{.Name = "a", .Count = 1}}},
       {.Items = {{.Name = "a", .Count = 2}}},
       {"update Items.0.Count 1->2 parent"}},
      {"an element added", {}, numbers({1}), numbers({1, 4}), {"create Numbers.1 <nil>->4"}},
      {"an element added in front goes past the old end",
       {},
       numbers({1, 2}),
       numbers({4, 1, 2}),
       {"create Numbers.2 <nil>->4"}},
      {"an element in place of a removed one",
       {},
       numbers({1, 2}),
       numbers({4, 2}),
       {"update Numbers.0 1->4"}},
  };
  // Each case is copied because Differ::Diff is not const: it collects the changes in the Differ
  // itself.
  for (Case test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(Shown(test.differ.Diff(test.a, test.b)), test.changes);
  }

  const Holder a = {.Items = {{.Name = "a", .Count = 1}}};
  const Holder b = {.Items = {{.Name = "a", .Count = 2}}};
  // The parent of a change inside a list element is the old element, not the Holder around the
  // list.
  EXPECT_EQ(Diff(a, b).Changes[0].parent->Get("name"), Value("a"));
}

// A record whose fields do not start at zero.
struct Preset {
  std::string Name;
  int64_t Count = 5;
  bool Active = true;
};
RECORD(Preset) = {FIELD(Name, "name"), FIELD(Count, "count"), FIELD(Active, "active")};

struct Presets {
  std::vector<Preset> Rows;
};
RECORD(Presets) = {FIELD(Rows, "rows")};

// Row "a" still has its defaults 5 and true. Deletion compares it with zeros, so both defaults
// show up as deletes beside the name, whereas creation compares it with a newly made Preset and
// reports the name alone.
TEST(Diff, ARecordRemovedWholeDeletesTheFieldsThatHoldTheirDefault) {
  const Presets a = {.Rows = {{.Name = "a"}, {.Name = "b", .Count = 0}}};
  const Presets b = {.Rows = {{.Name = "b", .Count = 0}}};
  const DiffResult found = Diff(a, b);
  EXPECT_THAT(Shown(found),
              ElementsAre("delete Rows.0.Name a-><nil>", "delete Rows.0.Count 5-><nil>",
                          "delete Rows.0.Active true-><nil>"));
  // The patch removes the record rather than keep it with the defaults left in it.
  Presets patched = a;
  // With all three fields deleted, patching has to take the row out of the list, which the JSON
  // comparison that follows confirms.
  EXPECT_FALSE(HasErrors(Differ().Patch(found.Changes, patched)));
  EXPECT_EQ(ToJson(patched).value(), ToJson(b).value());

  // A record added whole names the fields that differ from what a new one holds.
  EXPECT_THAT(Shown(Diff(b, a)), ElementsAre("create Rows.1.Name <nil>->a"));
  Presets added = b;
  // The log names nothing but "a", so the patch must start from a newly made Preset to arrive at
  // Count 5 and Active true.
  EXPECT_FALSE(HasErrors(Differ().Patch(Diff(b, a).Changes, added)));
  EXPECT_EQ(ToJson(added).value(),
            ToJson(Presets{.Rows = {{.Name = "b", .Count = 0}, {.Name = "a"}}}).value());
}

// Old elements come first in their own order, then those found only on the new side: a is deleted,
// b is updated in place from 2 to 5, and c is created last although it stands first in the new
// list.
TEST(Diff, ListsOfRecordsWithAnIdentifierPairByIt) {
  const Holder a = {.Keyed = {{.Id = "a", .Volume = 1}, {.Id = "b", .Volume = 2}}};
  const Holder b = {.Keyed = {{.Id = "c", .Volume = 3}, {.Id = "b", .Volume = 5}}};
  EXPECT_THAT(Shown(Diff(a, b)),
              ElementsAre("delete Keyed.a.Id a-><nil>", "delete Keyed.a.Volume 1-><nil>",
                          "update Keyed.b.Volume 2->5 parent", "create Keyed.c.Id <nil>->c",
                          "create Keyed.c.Volume <nil>->3"));
}

TEST(Diff, Maps) {
  const Holder one = {.Counts = {{"k", 1}}};
  const Holder two = {.Counts = {{"k", 2}}};
  const Holder none;
  // An entry found on both sides is an update without a parent, since a map is not a record that
  // could serve as one.
  EXPECT_THAT(Shown(Diff(one, two)), ElementsAre("update Counts.k 1->2"));
  EXPECT_THAT(Shown(Diff(none, one)), ElementsAre("create Counts.k <nil>->1"));
  const std::map<std::string, int64_t> map = {{"k", 1}};
  // A map with nothing opposite it is expanded entry by entry, so the path is the key alone and no
  // change stands for the map itself.
  EXPECT_THAT(Shown(Diff(std::nullopt, map)), ElementsAre("create k <nil>->1"));
  EXPECT_THAT(Shown(Diff(map, std::nullopt)), ElementsAre("delete k 1-><nil>"));
}

struct Maps {
  std::map<std::string, int64_t> NestedOld;
  std::map<std::string, std::map<std::string, int64_t>> Nested;
};
RECORD(Maps) = {FIELD(NestedOld), FIELD(Nested)};

TEST(Diff, AMapCreatedWholeRewritesOnlyItsOwnChanges) {
  // The earlier change's path would match the new map's path as patterns; it stays an update.
  const Maps a = {.NestedOld = {{"k", 1}}};
  // NestedOld.k is recorded before Nested.k is expanded, so the log already holds a change when
  // the new map's entries are rewritten to creates or deletes.
  const Maps b = {.NestedOld = {{"k", 2}}, .Nested = {{"k", {{"x", 1}}}}};
  EXPECT_THAT(Shown(Diff(a, b)),
              ElementsAre("update NestedOld.k 1->2", "create Nested.k.x <nil>->1"));
  EXPECT_THAT(Shown(Diff(b, a)),
              ElementsAre("update NestedOld.k 2->1", "delete Nested.k.x 1-><nil>"));

  // With MessagePack keys, the keys of a whole map are in that form.
  Differ packed;
  packed.StructMapKeys = true;
  const std::map<int64_t, int64_t> numbered = {{5, 1}};
  const DiffResult made = packed.Diff(std::nullopt, numbered);
  ASSERT_THAT(Shown(made), ::testing::SizeIs(1));
  // A small non-negative integer is its own single byte in MessagePack, so the key 5 becomes the
  // byte 0x05.
  EXPECT_THAT(made.Changes[0].Path, ElementsAre(std::string("\x05")));
  // Nested exists on both sides, so its key k stays plain. The inner map is the one created whole,
  // and its key x gets the MessagePack header 0xa1 for a text of one byte.
  EXPECT_THAT(Shown(packed.Diff(a, b)),
              ElementsAre("update NestedOld.k 1->2", "create Nested.k.\xa1x <nil>->1"));
}

// An Item with nothing set expands to no field changes, so without a change for the element itself
// the two lists would appear equal.
TEST(Diff, AnEmptyRecordAddedToOrRemovedFromAListIsNotLost) {
  const Holder with = {.Items = {{}, {.Name = "b"}}};
  const Holder without = {.Items = {{.Name = "b"}}};
  for (const auto& [from, to] : {std::pair{&with, &without}, std::pair{&without, &with}}) {
    const DiffResult found = Diff(*from, *to);
    ASSERT_OK(found.AsStatus());
    EXPECT_THAT(found.Changes, ::testing::SizeIs(1));
    ASSERT_OK_AND_ASSIGN(const Changelog back, ParseJson<Changelog>(ToJson(found.Changes).value()));
    // The log read back from JSON has lost the exact number types, so the patch is applied by a
    // Differ that converts compatible ones.
    ASSERT_OK_AND_ASSIGN(const Differ converting, NewDiffer({ConvertCompatibleTypes()}));
    for (const Changelog* log : {&found.Changes, &back}) {
      Holder patched = *from;
      EXPECT_FALSE(HasErrors(converting.Patch(*log, patched)));
      // The order of an unordered list is not kept: an added element goes last.
      EXPECT_EQ(patched.Items.size(), to->Items.size());
      EXPECT_THAT(Diff(patched, *to).Changes, IsEmpty());
    }
  }
  // The empty Item stands at position 0 of the new list, but the old list still has an element
  // there. It is therefore recorded at 1, just past the old end, as a whole record with its zero
  // fields shown.
  const DiffResult added = Diff(without, with);
  EXPECT_THAT(Shown(added),
              ElementsAre("create Items.1 <nil>->map[count:0 fixed: hidden: inner:map[x:0] "
                          "name: ref:<nil>]"));

  // So does a map entry that is an empty record or map.
  const Maps empty;
  // The key k is present but its map is empty, so the entry is the whole difference between the
  // two values.
  const Maps inner = {.Nested = {{"k", {}}}};
  EXPECT_THAT(Shown(Diff(empty, inner)), ElementsAre("create Nested.k <nil>->map[]"));
  EXPECT_THAT(Shown(Diff(inner, empty)), ElementsAre("delete Nested.k map[]-><nil>"));
  for (const auto& [from, to] : {std::pair{&empty, &inner}, std::pair{&inner, &empty}}) {
    Maps patched = *from;
    EXPECT_FALSE(HasErrors(Differ().Patch(Diff(*from, *to).Changes, patched)));
    EXPECT_EQ(patched.Nested, to->Nested);
  }
}

TEST(Diff, ScalarsAndDynamicValues) {
  const double nan = std::nan("");
  // NaN is unequal to itself, so even the same variable on both sides gives an update.
  EXPECT_THAT(Shown(Diff(nan, nan)), ElementsAre("update  NaN->NaN"));
  EXPECT_THAT(Shown(Diff(Value(1), Value(1))), IsEmpty());
  // A dynamic value is compared by what it holds, and an integer and a floating-point number are
  // different kinds even where they are equal as numbers.
  EXPECT_THAT(Diff(Value(1), Value(1.0)).Failure->text(), HasSubstr("types do not match"));
  const Holder a = {.Any = ValueMap{{"a", 1}, {"b", ValueList{"x"}}}};
  const Holder b = {.Any = ValueMap{{"a", 2}, {"b", ValueList{"x", "y"}}}};
  EXPECT_THAT(Shown(Diff(a, b)), ElementsAre("update Any.a 1->2", "create Any.b.1 <nil>->y"));
  // A dynamic field that was null is replaced in one update with the whole new map; it is
  // expanded, as in the line above, only where both sides hold something.
  EXPECT_THAT(Shown(Diff(Holder{}, b)), ElementsAre("update Any <nil>->map[a:2 b:[x y]] parent"));
  const Bytes x{"x"};
  const Bytes y{"y"};
  // Bytes are compared as one value and not as a list, which is why a single change with an empty
  // path holds both contents.
  EXPECT_THAT(Shown(Diff(x, y)), ElementsAre("update  [120]->[121]"));
}

TEST(Diff, TimesCompareByTheirInstant) {
  using std::chrono::system_clock;
  const system_clock::time_point at{std::chrono::seconds(1700000000)};
  EXPECT_THAT(Shown(Diff(at, system_clock::time_point(at))), IsEmpty());
  // Times are compared as nanosecond counts, so a gap of one is already an update.
  const DiffResult later = Diff(at, at + std::chrono::nanoseconds(1));
  ASSERT_THAT(Shown(later), ::testing::SizeIs(1));
  EXPECT_EQ(later.Changes[0].Type, "update");
  EXPECT_FALSE(later.Changes[0].parent);
}

TEST(Diff, AFilterLeavesFieldsOut) {
  Differ differ;
  // The filter sees the path with the field's name already on it, so a size of 1 means a field of
  // the outermost record. Only the Count there is dropped; one further down would be kept.
  differ.Filter = [](const Path& path, const TypeInfo&, const RecordField& field) {
    return std::string_view(field.name) != "Count" || path.size() > 1;
  };
  const Item a = {.Name = "a", .Count = 1};
  const Item b = {.Name = "b", .Count = 2};
  EXPECT_THAT(Shown(differ.Diff(a, b)), ElementsAre("update Name a->b parent"));
}

TEST(Changelog, FilterByPathPatterns) {
  Changelog log;
  Add(log, UPDATE, {"Products", "1", "Volume"}, 1, 2);
  Add(log, UPDATE, {"Products", "11", "Volume"}, 1, 2);
  Add(log, UPDATE, {"OldProducts", "1"}, 1, 2);
  Add(log, UPDATE, {"Products"}, 1, 2);
  const auto paths = [](const Changelog& selected) {
    std::vector<std::string> shown;
    for (const Change& change : selected) shown.push_back(Show(change));
    return shown;
  };
  // Patterns are matched to path elements by position. "Products" has no anchors and so also finds
  // "OldProducts", while "^1$" turns down "11", and the path with a single element has nothing for
  // the second pattern to match.
  const std::vector<std::string> patterns = {"Products", "^1$"};
  EXPECT_THAT(paths(Filter(log, patterns)),
              ElementsAre("update Products.1.Volume 1->2", "update OldProducts.1 1->2"));
  EXPECT_THAT(paths(FilterOut(log, patterns)),
              ElementsAre("update Products.11.Volume 1->2", "update Products 1->2"));
  // With no patterns there is nothing to fail, so the whole log is selected.
  EXPECT_EQ(Filter(log, {}).size(), 4u);

  // A pattern that isn't a valid expression matches nothing, so Filter returns no change and
  // FilterOut returns all four.
  const std::vector<std::string> broken = {"[Products"};
  EXPECT_THAT(Filter(log, broken), IsEmpty());
  EXPECT_EQ(FilterOut(log, broken).size(), 4u);
}

TEST(Changelog, ReadsAndWritesItsJsonForm) {
  Changelog log;
  // The last argument gives the change a parent, to show that it is neither written to the JSON
  // form nor there after reading back.
  Add(log, UPDATE, {"a", "0"}, 1, ValueMap{{"b", true}}, std::make_shared<Value>(3));
  ASSERT_OK_AND_ASSIGN(const std::string json, ToJson(log));
  EXPECT_EQ(json, R"([{"type":"update","path":["a","0"],"from":1,"to":{"b":true}}])");
  ASSERT_OK_AND_ASSIGN(const Changelog back, ParseJson<Changelog>(json));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].From, Value(1.0));  // Numbers read back untyped.
  EXPECT_FALSE(back[0].parent);
}

TEST(DiffError, RendersItsCauseChain) {
  EXPECT_EQ(NewError("x").Text(), " x (cause count 0)\n");
  DiffError error = NewError("x");
  error.WithCause(Error("y"));
  EXPECT_EQ(error.Text(), " x (cause count 1)\ny");
  EXPECT_EQ(error.ToError().text(), error.Text());
  // The generic error still carries the DiffError, whose own message is the text without the cause
  // count.
  EXPECT_EQ(error.ToError().As<DiffError>()->message(), "x");

  // A later cause comes first, and every cause shows once.
  error.WithCause(Error("z"));
  EXPECT_EQ(error.count(), 2);
  const std::string text = error.Text();
  EXPECT_LT(text.find('z'), text.find('y'));
  EXPECT_EQ(std::ranges::count(text, 'y'), 1);
  // A missing cause is ignored, so the result of a step that did not fail can be passed on without
  // a test.
  error.WithCause(std::nullopt);
  EXPECT_EQ(error.count(), 2);

  EXPECT_EQ(NewErrorf("Value index %d is invalid", 5).message(), "Value index 5 is invalid");
  const Error causes[] = {Error("a")};
  EXPECT_EQ(NewError("m", causes).Text(), " m (cause count 1)\na");
}

TEST(Diff, AFailedOptionEndsBeforeAnyComparison) {
  const Option refuse = [](Differ&) -> Status { return Error("no such setting"); };
  // The options run in turn, and the first one succeeding does not save the call from the failure
  // of the second.
  EXPECT_THAT(NewDiffer({ConvertCompatibleTypes(), refuse}), FailsWith("no such setting"));
  // The two values differ, so an update would be in the result if the comparison had run.
  const DiffResult result = Diff(Value(1), Value(2), {refuse});
  EXPECT_THAT(result.AsStatus(), FailsWith("no such setting"));
  ASSERT_OK_AND_ASSIGN(const Differ converting, NewDiffer({ConvertCompatibleTypes()}));
  EXPECT_TRUE(converting.ConvertCompatibleTypes);
}

// Counts the integers it is shown and hands everything else back to the library.
class CountingDiffer : public ValueDiffer {
 public:
  Status Diff(DiffType type, const DiffFunc&, Changelog& log, const Path& path, Side a, Side b,
              Side) override {
    EXPECT_EQ(type, DiffTypeInt);
    Add(log, "custom", path, ToChangeValue(*a), ToChangeValue(*b));
    return {};
  }
  void InsertParentDiffer(DiffFunc dispatch) override { dispatch_ = std::move(dispatch); }
  // Equal integers are not claimed, so they go on to the built-in rule, which records nothing for
  // them.
  bool Match(Side a, Side b) override {
    return AreType(a, b, {&kTypeInfo<int64_t>}) && a->Int() != b->Int();
  }

  // Set at the start of each Diff and tied to that run, so after the run the test checks that it
  // was set but does not call it.
  DiffFunc dispatch_;
};

TEST(Diff, CustomComparersAreAskedFirst) {
  const auto custom = std::make_shared<CountingDiffer>();
  ASSERT_OK_AND_ASSIGN(Differ differ, NewDiffer({CustomValueDiffers({custom})}));
  const Item a = {.Name = "a", .Count = 1};
  const Item b = {.Name = "b", .Count = 2};
  // Count goes to the custom comparer, which writes its own change type and no parent; Name isn't
  // an integer and takes the built-in rule.
  EXPECT_THAT(Shown(differ.Diff(a, b)),
              ElementsAre("update Name a->b parent", "custom Count 1->2"));
  ASSERT_TRUE(custom->dispatch_);
}

}  // namespace
}  // namespace ovra::diff
