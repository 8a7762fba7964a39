/*
 * Checks the value readers and setters together with the report texts built on the same entries.
 * One table runs each stored value through four conversions, so that their differences stand side
 * by side. The other tests cover the report map with its images and log lines, changes in place,
 * repeated field ids and null messages. The fixtures build a collection from field names and store
 * values under them.
 */
#include "model/messages/values.h"

#include <cmath>

#include "base/oqtime/device_location.h"
#include "model/messages/report_values.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

using fixture::CollectionWith;
using fixture::StoredValue;
using fixture::ValuesOf;
using testing::HasSubstr;

TEST(Values, HaveAReportFormAPlainFormAndANumber) {
  // The fixed zone, one hour ahead of UTC, makes second 0 read 01:00:00 on any machine. It has to
  // live until the loop is done.
  const oqtime::ScopedDeviceLocation zone(oqtime::Zone::Fixed("CET", 3600));
  const struct {
    const char* name;
    Value stored;
    const char* report;
    // Null and the empty text are different results here: a list gives null, but bytes give "".
    Value typed;
    const char* plain;
    // The word "-inf" counts as 0, while "-1e999" is a number that overflows and so becomes minus
    // infinity.
    double number;
  } cases[] = {
      {"note", "12,5", "12,5", "12,5", "12,5", 12.5},
      {"note", "mye", "mye", "mye", "mye", 0},
      {"note", "NaN", "NaN", "NaN", "NaN", 0},
      {"note", "-inf", "-inf", "-inf", "-inf", 0},
      {"note", "-1e999", "-1e999", "-1e999", "-1e999", -HUGE_VAL},
      {"volume", -0.125, "-0.12", -0.13, "-0.125", -0.125},
      {"volume", 1234567.0, "1234567.00", 1234567.0, "1.234567e+06", 1234567},
      {"start_Date", 0.0, "1970-01-01 01:00:00", "1970-01-01 01:00:00", "0", 0},
      {"done_Boolean", 2, "Ja", "Ja", "2", 2},
      {"done_Boolean", 0, "Nei", "Nei", "0", 0},
      {"count", -7, "-7", -7, "-7", -7},
      {"photo", Bytes{"1,5"}, "", "", "1,5", 1.5},
      {"tags", TextList{"a"}, "", nullptr, "", 0},
      {"unset", nullptr, "", nullptr, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Sprintf("%v = %v", c.name, c.stored));
    const CollectionPtr col = CollectionWith({{c.name}});
    const pb::PBField& field = *col->FieldForName(c.name);
    // The dereference needs an entry for every row, so the null of "unset" must be stored as an
    // entry too.
    const pb::PBValue entry = *ValueForField(ValuesOf(*col, {{c.name, c.stored}}), field);
    EXPECT_EQ(ReportValue(entry, field), c.report);
    EXPECT_EQ(StructValue(entry, field), c.typed);
    EXPECT_EQ(PrettyPrint(entry), c.plain);
    EXPECT_EQ(FloatValue(entry), c.number);
  }
}

TEST(ReportValues, HoldsTextsAndImagesAndLeavesOutTheRest) {
  pb::PBGeoJpgs images;
  images.add_values()->set_bytes("jpg");
  images.mutable_values(0)->set_comment("Stikkvei");
  images.mutable_values(0)->set_lat(60.5);
  const CollectionPtr col =
      CollectionWith({{"area"}, {"Bilder_GeoJpgs"}, {"bad_geojpgs"}, {"photo"}, {"tags"}});
  // The mixed case of "Bilder_GeoJpgs" shows that this suffix is matched without regard to case.
  // The byte 0xff cannot be decoded, because its high bit announces a further byte that never
  // comes.
  const pb::PBValues values = ValuesOf(*col, {{"area", 1234.5},
                                              {"Bilder_GeoJpgs", Bytes{*wire::Encode(images)}},
                                              {"bad_geojpgs", Bytes{"\xff"}},
                                              {"photo", Bytes{"x"}},
                                              {"tags", TextList{"a"}}});

  const fixture::LogCapture log;
  // The longitude was never set and still appears, as zero. The broken images, the photo and the
  // list have no key at all.
  EXPECT_EQ(Value(ReportValues(col->Fields, values)).String(),
            "map[Bilder_GeoJpgs:[map[b64:anBn comment:Stikkvei lat:60.500000 lon:0.000000]] "
            "area:1234.50]");
  EXPECT_THAT(log.Text(), HasSubstr("Unable to unmarshal _geojpgs"));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Don't know how to handle blob value of field photo"));
}

TEST(Values, ChangeInPlaceOnlyWithinTheirKind) {
  const CollectionPtr col = CollectionWith({{"text"}, {"count"}, {"area"}, {"unset"}});
  pb::PBValues values = ValuesOf(*col, {{"text", "a"}, {"count", 1}, {"area", 0.5}});
  const pb::PBValues before = values;

  // Ids follow the order of the names, from 1 for "text" to 4 for "unset", and 9 belongs to no
  // field. Field 4 is reported as null rather than not found, so it does have an entry.
  EXPECT_THAT(SetStringValue(values, 2, "b"), FailsWith("field 2 is not string type, but int64"));
  EXPECT_THAT(SetStringValue(values, 9, "b"), FailsWith("9 (field not found)"));
  EXPECT_THAT(Increment(values, 4), FailsWith("unable to increment value for field 4 type null"));
  EXPECT_THAT(AddInt(values, 9, 1), FailsWith("fieldId 9 (field not found)"));
  EXPECT_THAT(AddFloat(values, 2, 1), FailsWith("unable to increment float value for field 2"));
  EXPECT_THAT(AddFloat(values, 9, 1), FailsWith("unable to add float value for fieldId 9"));
  EXPECT_TRUE(ProtoEquals(values, before));

  EXPECT_OK(SetStringValue(values, 1, "b"));
  EXPECT_EQ(Increment(values, 2), 2);
  // The count is 2 by now, so the sum would pass the limit and is held there.
  EXPECT_EQ(AddInt(values, 2, INT64_MAX), INT64_MAX);
  EXPECT_OK(AddFloat(values, 3, 2));
  EXPECT_EQ(StoredValue(*col, values, "text"), "b");
  EXPECT_EQ(StoredValue(*col, values, "area"), 2.5);
  EXPECT_FALSE(ProtoEquals(values, before));
}

TEST(Values, ListEveryRepeatOfAFieldId) {
  pb::PBValues values;
  for (const int id : {3, 5, 3, 3}) values.add_values()->set_fieldid(id);
  EXPECT_THAT(FieldIdDuplicates(values), testing::ElementsAre(3, 3));
}

TEST(ProtoEquals, AMissingMessageIsNotAnEmptyOne) {
  const pb::PBValue empty;
  EXPECT_TRUE(ProtoEquals(nullptr, nullptr));
  EXPECT_FALSE(ProtoEquals(nullptr, &empty));
}

}  // namespace
}  // namespace ovra::model
