/*
 * Times what turning stored rows into slim features costs beyond decoding their attribute bytes. A
 * collection and 10,000 rows are made up first, outside the clock, each row with its id, its
 * geometry as WKB and its encoded values. Every round then times two jobs over those same rows:
 * decoding the values alone, and decoding them and passing them with the geometry to
 * DbFeaturesToPBFeatures. The printed ratio compares the best time of each.
 */
#include "bench/model/convert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "geo/geometry/wkb.h"
#include "model/stored/convert.h"
#include "schema/wire/wire.h"
#include "testing/bench/timing.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

constexpr int kFeatures = 10'000;
constexpr int kRounds = 15;

// A row as bytes, so that both timed jobs start from the same encoded input. Decode reads only the
// values.
struct StoredBytes {
  std::string global_id;
  std::string wkb;
  std::string values;
};

// 40 fields with the global id. Both titles are templates, which is the dearer case.
CollectionPtr MakeCollection() {
  std::vector<fixture::FieldSpec> fields = {
      {"owner"}, {"area", "Double"}, {"plants", "Integer"}, {"start_Date", "Date"}};
  constexpr const char* kTypes[] = {"String", "Integer", "Double"};
  // The types take turns: field0 is a String, field1 an Integer, field2 a Double and field3 a
  // String again. These 35, the four above and the global id make the 40.
  for (int i = 0; i < 35; ++i) fields.push_back({Sprintf("field%d", i), kTypes[i % 3]});

  featurelayer::FeatureLayerInfo layer = fixture::LayerWith(fields);
  layer.Alias = "Planting hos {{owner}}";
  layer.SubTitle = "{{area}} daa, {{plants}} planter{{#start_Date}} fra {{.}}{{/start_Date}}";
  return fixture::CollectionOf(layer);
}

// One field in ten has no value, and so no stored entry.
StoredBytes MakeRow(const Collection& col, int number) {
  const std::string global_id = Sprintf("00000000-0000-4000-8000-%012d", number);
  ValueMap attributes;
  for (const pb::PBField& field : col.Fields.fields()) {
    // Skips field ids 9, 19, 29 and so on. The date and the global id are set after the loop, so
    // they have values even if they are skipped here.
    if (field.fieldid() % 10 == 9) continue;
    Value& value = attributes[field.name()];
    if (field.type() == pb::PBField::STRING) value = Sprintf("Skogeier nummer %d", number);
    if (field.type() == pb::PBField::INT) value = number;
    if (field.type() == pb::PBField::FLOAT) value = number * 0.37;
  }
  attributes["start_Date"] = 1.7e9 + number * 3600;
  attributes[col.GlobalIdField] = global_id;

  // One point repeated twelve times: the ring is closed, since its first and last points are
  // equal, and its WKB carries twelve points although it encloses no area.
  const geometry::Ring ring(12, {300'000, 6'700'000});
  return {global_id, geometry::MarshalWkb(geometry::MultiPolygon{{geometry::Polygon{{ring}}}}),
          wire::Encode(PBFieldsFromMap(attributes, col.Fields).value()).value()};
}

// The floor: the rows' attribute values and nothing else.
std::vector<pb::PBValues> Decode(const std::vector<StoredBytes>& stored) {
  std::vector<pb::PBValues> decoded;
  // Both jobs reserve their vectors, so that regrowing them does not blur the comparison.
  decoded.reserve(stored.size());
  for (const StoredBytes& bytes : stored) {
    decoded.push_back(wire::Decode<pb::PBValues>(bytes.values).value());
  }
  return decoded;
}

// Repeats the decoding that Decode does, so the ratio includes the floor: 1.0 would mean that
// conversion costs nothing. Copying each row's id and WKB is timed as well.
PBSlimFeatures DecodeAndConvert(const Collection& col, const std::vector<StoredBytes>& stored) {
  DBFeatures rows;
  rows.reserve(stored.size());
  for (const StoredBytes& bytes : stored) {
    rows.push_back({{.GlobalId = bytes.global_id, .GeomBytes = bytes.wkb},
                    wire::Decode<pb::PBValues>(bytes.values).value()});
  }
  return DbFeaturesToPBFeatures(col, std::move(rows));
}

// Freeing the result is not timed.
template <class Work>
double Seconds(const Work& work) {
  return fixture::Seconds([&] {
    auto result = work();
    // A job that dropped rows would look faster than it is, so the count must match.
    if (result.size() != kFeatures) std::abort();
    return result;
  });
}

}  // namespace

void MeasureConversion() {
  const CollectionPtr col = MakeCollection();
  std::vector<StoredBytes> stored;
  for (int i = 0; i < kFeatures; ++i) stored.push_back(MakeRow(*col, i));

  // The two take turns and each keeps its best time, so that a busy machine hurts both alike.
  double decode = 1e9;
  // Far above any real time in seconds, so the first round replaces it.
  double convert = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    decode = std::min(decode, Seconds([&] { return Decode(stored); }));
    convert = std::min(convert, Seconds([&] { return DecodeAndConvert(*col, stored); }));
  }
  std::printf("model.decode_ms %.1f\n", decode * 1000);
  std::printf("model.convert_ms %.1f\n", convert * 1000);
  // With 20 ms for decoding and 50 ms for both steps this prints 2.50.
  std::printf("model.convert_ratio %.2f\n", convert / decode);
}

}  // namespace ovra::model
