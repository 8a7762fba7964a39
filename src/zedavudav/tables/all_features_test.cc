/*
 * These tests pin how a feature's stored values shrink: entries without a value go, and readers
 * still get the same answer for each field. Values are built from one small collection, compacted
 * in memory or decoded from hand-made bytes, and then read back or serialized for comparison.
 * Decoding the store's way and then calling CompactValues() serves as the reference for
 * DecodeCompactValues(), in its answer, its values and its error texts. The last test carries the
 * same rule to a group of children, which is compact as a whole or not at all.
 */
#include "zedavudav/tables/all_features.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/collection/read_values.h"
#include "store/features/reader.h"
#include "testing/check/check.h"
#include "testing/collection/collection.h"

namespace ovra::tables {
namespace {

// The shared values hold one entry per field, which is what compacting demands. Here nickName has
// an entry without a value, while count holds a 0, so one can be dropped and the other cannot.
// Both members are const: a test that wants other values changes a copy.
class CompactValuesTest : public ::testing::Test {
 protected:
  const pb::PBField& Field(std::string_view name) const { return *col->FieldForName(name); }

  const model::CollectionPtr col = fixture::CollectionWith({{"nickName"}, {"count", "Integer"}});
  const pb::PBValues stored = fixture::ValuesOf(*col, {{"_globalId", "j1"}, {"count", 0}});
};

TEST_F(CompactValuesTest, DropsTheEmptyEntriesOfValuesAsStored) {
  pb::PBValues values = stored;
  ASSERT_TRUE(CompactValues(*col, values));
  // Without a real drop, the loop below would compare untouched entries and prove nothing.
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
  // The same dropped field gives null when the caller does not say that the values are compact, so
  // the flag must travel with the values.
  EXPECT_EQ(StoredEntry(*col, values, &Field("nickName"), /*compact=*/false), nullptr);
}

TEST_F(CompactValuesTest, LeavesValuesThatLackOrRepeatAnEntry) {
  pb::PBValues lacking = stored;
  // Each copy breaks the rule of one entry per field in its own way: here a field has no entry at
  // all.
  lacking.mutable_values()->RemoveLast();
  pb::PBValues repeating = stored;
  *repeating.add_values() = stored.values(0);
  pb::PBValues reordered = stored;
  reordered.mutable_values()->SwapElements(0, 1);
  pb::PBValues foreign = stored;
  // The number of entries is still right here, so counting them is not enough: one field has lost
  // its entry to an id that the collection does not have.
  foreign.mutable_values(1)->set_fieldid(999);

  for (pb::PBValues* values : {&lacking, &repeating, &foreign}) {
    const pb::PBValues before = *values;
    EXPECT_FALSE(CompactValues(*col, *values));
    // A refusal must leave the values byte for byte as they were, not half compacted.
    EXPECT_EQ(values->SerializeAsString(), before.SerializeAsString());
  }
  // Any order of the entries will do.
  EXPECT_TRUE(CompactValues(*col, reordered));
}

// The bytes of the values, with the entry at `position` replaced by `entry`'s bytes.
std::string Encoded(const pb::PBValues& values, int position = -1, std::string_view entry = {}) {
  // Builds the wire format by hand, so that a test can write entries that the message classes
  // would not produce. Each entry is the tag 0x0a (field 1, length-delimited), one length byte and
  // the content. One length byte is enough only for content under 128 bytes. With the default
  // position of -1 no entry is replaced.
  std::string bytes;
  for (int i = 0; i < values.values_size(); ++i) {
    const std::string own = values.values(i).SerializeAsString();
    const std::string_view content = i == position ? entry : own;
    bytes += '\x0a';
    bytes += static_cast<char>(content.size());
    bytes += content;
  }
  return bytes;
}

// Decoding straight into compact values ends as decoding whole and then compacting does, for what
// the store writes and for what it does not.
TEST_F(CompactValuesTest, DecodingCompactIsDecodingWholeThenCompacting) {
  // nickName's entry, which holds no value.
  const int empty = static_cast<int>(
      std::ranges::find(stored.values(), Field("nickName").fieldid(), &pb::PBValue::fieldid) -
      stored.values().begin());
  // If the search found nothing, the index would equal the size, and reading that entry on the
  // next line would be out of range.
  ASSERT_LT(empty, stored.values_size());
  // As a single byte this is a whole varint only while the id is below 128.
  const auto id = static_cast<char>(stored.values(empty).fieldid());
  pb::PBValues lacking = stored;
  lacking.mutable_values()->RemoveLast();
  pb::PBValues repeating = stored;
  *repeating.add_values() = stored.values(0);
  pb::PBValues reordered = stored;
  reordered.mutable_values()->SwapElements(0, 1);
  pb::PBValues foreign = stored;
  foreign.mutable_values(1)->set_fieldid(999);
  pb::PBValues without_id = stored;
  for (pb::PBValue& entry : *without_id.mutable_values()) {
    if (entry.fieldid() == Field("_globalId").fieldid()) entry.clear_value();
  }

  // In the replaced entries, 0x08 is the tag of field 1 as a varint, the field id, and 0x12 that
  // of field 2 as bytes with a length. 0x78 is field 15, which the entry does not know. Where the
  // id is given twice, first 7 and then the real one, protobuf lets the last one count.
  const struct {
    const char* what;
    std::string bytes;
  } encodings[] = {
      {"as stored", Encoded(stored)},
      {"lacking an entry", Encoded(lacking)},
      {"repeating one", Encoded(repeating)},
      {"reordered", Encoded(reordered)},
      {"with a foreign id", Encoded(foreign)},
      {"with an empty global id", Encoded(without_id)},
      {"with a field beside the entries", Encoded(stored) + "\x10\x01"},
      {"with an unknown field in an empty entry",
       Encoded(stored, empty, std::string{'\x08', id, '\x78', '\x01'})},
      {"with an id given twice", Encoded(stored, empty, std::string{'\x08', '\x07', '\x08', id})},
      {"with a value in an empty entry",
       Encoded(stored, empty, std::string{'\x08', id, '\x12', '\x01', 'x'})},
      {"with no entries", ""},
  };
  for (const auto& [what, bytes] : encodings) {
    pb::PBValues whole = store::DecodeValues(bytes).value();
    const bool whole_compact = CompactValues(*col, whole);
    pb::PBValues values;
    const Result<bool> compact = DecodeCompactValues(*col, bytes, values);
    ASSERT_TRUE(compact) << what;
    EXPECT_EQ(*compact, whole_compact) << what;
    // Serialized bytes also show the order of the entries and any unknown fields that were kept,
    // which a comparison field by field would miss.
    EXPECT_EQ(values.SerializeAsString(), whole.SerializeAsString()) << what;
  }

  // What the store cannot read fails as it does there.
  const std::string damaged[] = {
      Encoded(stored).substr(0, Encoded(stored).size() - 1),
      Encoded(stored, empty, std::string{'\x08'}),
      Encoded(stored, empty, std::string{'\x08', id, '\x12', '\x01', '\xff'}),
      "\xff",
  };
  // In order, the damage is a last byte cut off, an id tag with no number after it, a text that is
  // not valid UTF-8, and a tag whose continuation bit promises a byte that never comes.
  for (const std::string& bytes : damaged) {
    pb::PBValues values;
    const auto compact = DecodeCompactValues(*col, bytes, values);
    ASSERT_FALSE(compact);
    EXPECT_EQ(compact.error().text(), store::DecodeValues(bytes).error().text());
  }
}

TEST_F(CompactValuesTest, ChildrenAreCompactAllOrNone) {
  pb::PBValues lacking = stored;
  lacking.mutable_values()->RemoveLast();
  // The feature that could be compacted comes first, so dropping its entries before looking at the
  // second would show in the size checked below.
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
