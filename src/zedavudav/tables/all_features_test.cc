#include "zedavudav/tables/all_features.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/collection/read_values.h"
#include "testing/collection/collection.h"

namespace ovra::tables {
namespace {

class CompactValuesTest : public ::testing::Test {
 protected:
  const pb::PBField& Field(std::string_view name) const { return *col->FieldForName(name); }

  const model::CollectionPtr col = fixture::CollectionWith({{"nickName"}, {"count", "Integer"}});
  const pb::PBValues stored = fixture::ValuesOf(*col, {{"_globalId", "j1"}, {"count", 0}});
};

TEST_F(CompactValuesTest, DropsTheEmptyEntriesOfValuesAsStored) {
  pb::PBValues values = stored;
  ASSERT_TRUE(CompactValues(*col, values));
  ASSERT_LT(values.values_size(), stored.values_size());
  for (const pb::PBField& field : col->Fields.fields()) {
    const pb::PBValue* before = model::ValueForFieldID(stored, field.fieldid());
    const pb::PBValue* after = StoredEntry(*col, values, &field, /*compact=*/true);
    ASSERT_NE(after, nullptr) << field.name();
    // But for the field id, which the empty entry that stands in for a dropped one lacks.
    pb::PBValue was = *before;
    pb::PBValue is = *after;
    was.clear_fieldid();
    is.clear_fieldid();
    EXPECT_EQ(is.SerializeAsString(), was.SerializeAsString()) << field.name();
  }
  // A zero is a value, and the global id stays.
  EXPECT_NE(model::ValueForFieldID(values, Field("count").fieldid()), nullptr);
  EXPECT_EQ(model::GlobalIdFromValues(*col, values).value(), "j1");
  EXPECT_EQ(StoredEntry(*col, values, nullptr, true), nullptr);
  EXPECT_EQ(StoredEntry(*col, values, &Field("nickName"), /*compact=*/false), nullptr);
}

TEST_F(CompactValuesTest, LeavesValuesThatLackOrRepeatAnEntry) {
  pb::PBValues lacking = stored;
  lacking.mutable_values()->RemoveLast();
  pb::PBValues repeating = stored;
  *repeating.add_values() = stored.values(0);
  pb::PBValues reordered = stored;
  reordered.mutable_values()->SwapElements(0, 1);
  pb::PBValues foreign = stored;
  foreign.mutable_values(1)->set_fieldid(999);

  for (pb::PBValues* values : {&lacking, &repeating, &foreign}) {
    const pb::PBValues before = *values;
    EXPECT_FALSE(CompactValues(*col, *values));
    EXPECT_EQ(values->SerializeAsString(), before.SerializeAsString());
  }
  // Any order of the entries will do.
  EXPECT_TRUE(CompactValues(*col, reordered));
}

TEST_F(CompactValuesTest, ChildrenAreCompactAllOrNone) {
  pb::PBValues lacking = stored;
  lacking.mutable_values()->RemoveLast();
  colFeatures mixed{col, {{.Values = stored}, {.Values = lacking}}};
  CompactFeatures(mixed);
  EXPECT_FALSE(mixed.compact);
  EXPECT_EQ(mixed.features.front().Values.values_size(), stored.values_size());

  colFeatures whole{col, {{.Values = stored}, {.Values = stored}}};
  CompactFeatures(whole);
  EXPECT_TRUE(whole.compact);
  EXPECT_TRUE(std::ranges::all_of(whole.features, [&](const model::DBFeature& feature) {
    return feature.Values.values_size() < stored.values_size();
  }));
}

}  // namespace
}  // namespace ovra::tables
