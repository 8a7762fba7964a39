/*
 * Tests the feature operations on messages built from one small collection of text, integer and
 * double fields. FeatureOf() combines the collection's definitions with encoded attributes into a
 * full message, and ListOf() slims such features into a list with one shared set of definitions.
 * Several expected results depend on whether a number is stored as an integer or as a double, so
 * the literal types in the rows matter: 3 and 3.0 are not interchangeable.
 */
#include "model/messages/features.h"

#include "base/value/record.h"
#include "testing/check/check.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

using fixture::StoredValue;
using fixture::ValuesOf;

class FeatureMessages : public testing::Test {
 protected:
  pb::PBFeature FeatureOf(const ValueMap& attributes) const {
    pb::PBFeature feature;
    feature.mutable_geometry()->set_globalid("id");
    *feature.mutable_fields() = col_->Fields;
    *feature.mutable_values() = ValuesOf(*col_, attributes);
    return feature;
  }

  // Their global ids are "0", "1" and so on.
  pb::PBFeatures ListOf(const std::vector<ValueMap>& rows) const {
    pb::PBFeatures list;
    *list.mutable_fields() = col_->Fields;
    for (const ValueMap& row : rows) {
      pb::PBSlimFeature feature = Slim(FeatureOf(row));
      // Replaces the "id" set by FeatureOf(). The size is read before the feature is added, so the
      // first row gets "0".
      feature.mutable_geometry()->set_globalid(std::to_string(list.features_size()));
      *list.add_features() = feature;
    }
    return list;
  }

  const CollectionPtr col_ = fixture::CollectionWith(
      {{"name"}, {"nameOld"}, {"count", "Integer"}, {"area", "Double"}, {"ok_Boolean", "Integer"}});
};

TEST_F(FeatureMessages, AreChangedByFieldName) {
  pb::PBFeature feature = FeatureOf({});
  // Takes away the whole values part, so the first SetValue() below has to create the entry.
  feature.clear_values();
  EXPECT_EQ(StringForFieldNamed(feature, "area"), "");
  EXPECT_OK(SetValue(feature, 1, "area"));
  // The second call overwrites the integer 1 with a double in the same entry, hence the count of 1
  // below.
  EXPECT_OK(SetValue(feature, 0.5, "area"));
  EXPECT_EQ(feature.values().values_size(), 1);
  EXPECT_EQ(StringForFieldNamed(feature, "area"), "0.5");
  EXPECT_THAT(SetValue(feature, 1, "x"), FailsWith("unable to set value 1 for key x, key not"));

  EXPECT_OK(SetEditingForField(feature, "area", false));
  EXPECT_OK(SetAliasForField(feature, "area", "Areal"));
  EXPECT_THAT(SetAliasForField(feature, "x", ""), FailsWith("field x not found in feature"));

  const auto shown = EditFieldsFor(feature, {"area", "x", "name"});
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0].field().alias(), "Areal");
  EXPECT_FALSE(shown[0].field().editable());
  EXPECT_EQ(shown[0].value().doubleval(), 0.5);
  EXPECT_FALSE(shown[1].has_value());
}

TEST_F(FeatureMessages, AnEditSavesTheFieldsOnShowOverTheFeatures) {
  pb::PBEditFeature edit;
  *edit.mutable_fullfeature() = FeatureOf({{"name", "old"}, {"count", 1}, {"area", 2.0}});
  for (auto& shown : EditFieldsFor(FeatureOf({{"name", "new"}}), {"name", "area"})) {
    *edit.add_includefields() = shown;
  }
  // Makes "area" a field on show without a value, which has to win over the 2.0 in the full
  // feature.
  edit.mutable_includefields(1)->clear_value();

  const pb::PBSlimFeature saved = Slim(edit);
  EXPECT_EQ(saved.geometry().globalid(), "id");
  EXPECT_EQ(StoredValue(*col_, saved.values(), "name"), "new");
  // "count" is not on show, so its value comes from the full feature.
  EXPECT_EQ(StoredValue(*col_, saved.values(), "count"), 1);
  EXPECT_EQ(ValueForField(saved, col_->FieldForName("area")->fieldid()), nullptr);
}

// The members cover the branches of FillMember(): text, integer, optional and yes/no. The default
// of Former shows that an attribute without a value leaves a member alone, and the key of Skipped
// is absent from the collection on purpose, since optional members are not looked up.
struct Party {
  std::string Title;
  std::string Former = "kept";
  int32_t Number = 0;
  std::optional<std::string> Skipped;
  bool Approved = false;
};
RECORD(Party) = {
    FIELD(Title, "name"),   FIELD(Former, "nameOld"),      FIELD(Number, "count"),
    FIELD(Skipped, "none"), FIELD(Approved, "ok_Boolean"),
};

// A double member is of a kind that FillMember() does not support, so it has to produce the error.
struct Measured {
  double Area = 0;
};
RECORD(Measured) = {FIELD(Area, "area")};

TEST_F(FeatureMessages, FillARecordByItsJsonKeys) {
  const pb::PBSlimFeature feature =
      Slim(FeatureOf({{"name", "Lia"}, {"count", "12"}, {"ok_Boolean", 1}}));
  Party party;
  ASSERT_OK(FillObject(feature, party, *col_));
  EXPECT_EQ(ToString(party), "{Lia kept 12 <nil> true}");

  Measured measured;
  EXPECT_THAT(FillObject(feature, measured, *col_), FailsWith("unsupported type: "));
  EXPECT_THAT(FillObject(Slim(FeatureOf({{"count", 1LL << 40}})), party, *col_),
              FailsWith("does not fit"));
  // "name" is found in this smaller collection, so the failure comes from the second member,
  // "nameOld".
  EXPECT_THAT(FillObject(feature, party, *fixture::CollectionWith({{"name"}})),
              FailsWith("unknown attribute 'nameOld'"));
}

TEST_F(FeatureMessages, AListIsSearchedSummedAndFiltered) {
  pb::PBFeatures list = ListOf({{{"nameOld", "old"}, {"count", -4}, {"area", 2.0}},
                                {{"name", ""}, {"count", -9}, {"area", 3}},
                                {{"name", "new"}, {"count", 1.5}, {"area", 2.001}}});
  // The 1.5 is stored as a double and counts as 0 here: -4 - 9 + 0 = -13.
  EXPECT_EQ(SumIntForAttrName(list, "count"), -13);
  EXPECT_EQ(MaxIntForAttrName(list, "count"), 0);
  EXPECT_EQ(MaxIntForAttrName(list, "area"), 3);
  // Here the integer 3 is the one that does not count: 2.0 + 2.001 = 4.001.
  EXPECT_DOUBLE_EQ(SumFloatForAttrName(list, "area"), 4.001);
  EXPECT_EQ(SumIntForAttrName(list, "x"), 0);
  // "name" is searched before "nameOld". The first row lacks it and the second holds empty text,
  // so "new" from the third row comes ahead of "old".
  EXPECT_EQ(FirstNonEmptyFieldWithStringValue(list, "name")->stringval(), "new");
  EXPECT_EQ(FirstNonEmptyFieldWithStringValue(list, "count"), nullptr);

  EXPECT_THAT(FilterByStrAttributeValue(list, "x", ""), FailsWith("field x not found"));
  // Both 2.0 and 2.001 are formatted as "2.00", so rows "0" and "2" stay and "2" moves up to index
  // 1.
  ASSERT_OK(FilterByStrAttributeValue(list, "area", "2.00"));
  ASSERT_EQ(list.features_size(), 2);
  EXPECT_EQ(ByGlobalID(list, "1"), nullptr);
  EXPECT_EQ(ByGlobalID(list, "2"), &list.features(1));
}

// A row from the server may hold a field twice. Each feature counts with its first entry, the one
// that its form shows, also when that entry holds no value.
TEST_F(FeatureMessages, AListCountsTheFirstEntryOfAFieldThatAFeatureHoldsTwice) {
  pb::PBFeatures list = ListOf({{{"count", 4}, {"area", 2.0}}, {{"count", 3}, {"area", 1.5}}, {}});
  const pb::PBValues later = ValuesOf(*col_, {{"count", 9}, {"area", 5.0}});
  for (pb::PBSlimFeature& feature : *list.mutable_features()) {
    // Appending puts the extra entries behind the original ones. The third feature's first "count"
    // has no value and still hides the 9, so the sum is 4 + 3 = 7 and not 16.
    for (const pb::PBValue& entry : later.values()) *feature.mutable_values()->add_values() = entry;
  }
  EXPECT_EQ(SumIntForAttrName(list, "count"), 7);
  EXPECT_EQ(MaxIntForAttrName(list, "count"), 4);
  EXPECT_DOUBLE_EQ(SumFloatForAttrName(list, "area"), 3.5);
}

}  // namespace
}  // namespace ovra::model
