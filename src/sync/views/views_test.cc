#include "base/task/context.h"
#include "base/value/json_util.h"
#include "model/collection/read_values.h"
#include "sync/views/model_values.h"
#include "sync/views/stand_choices.h"
#include "sync/views/struct_feature.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/registry/registry.h"

namespace ovra::syncviews {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Members are constructed in the order of declaration. The registry is given the server and so
// must come after it; the log capture comes first, so it also covers the construction and
// destruction of the other two.
class ViewsTest : public ::testing::Test {
 protected:
  syncdbs::SyncClientDatabasePtr Add(std::string_view collection,
                                     const featurelayer::FeatureLayerInfo& layer) {
    // The layer is set first, so that the server can already describe the collection when the
    // registry adds it.
    server_.SetLayer(collection, layer);
    return registry_.Add(collection);
  }

  const fixture::LogCapture log_;
  standin::SyncServer server_;
  fixture::Registry registry_{server_};
};

// One member of the general value type lets the same record carry a text, a number or null into a
// field of any type.
struct Single : model::ModelWithGeom {
  Value Content;
};
RECORD(Single) = {FIELD(Content, "content")};

TEST_F(ViewsTest, ValuesTakeTheTypeOfTheirField) {
  // An entry of std::nullopt means that the value is refused and nothing is stored. Value() means
  // that an entry is stored without a value, which is what an empty text gives in a number field.
  const struct {
    std::string type;
    Value given;
    std::optional<Value> entry;
  } cases[] = {
      {"String", "Lia", "Lia"},
      {"String", 1'500'000, "1.5e+06"},
      {"String", nullptr, ""},
      {"Integer", 42, 42},
      {"Integer", "42", 42},
      {"Integer", 912'345'678, 912'345'678},
      {"Integer", -1'000'000, -1'000'000},
      {"Integer", "", Value()},
      {"Integer", 12.5, std::nullopt},
      {"Integer", 1e300, std::nullopt},
      {"Integer", "many", std::nullopt},
      {"Double", 1'715'947'200.25, 1'715'947'200.25},
      {"Double", "", Value()},
      {"Double", "much", std::nullopt},
      {"Double", "NaN", std::nullopt},
      {"Double", "-inf", std::nullopt},
      {"Blob", "x", std::nullopt},
  };
  for (const auto& [type, given, entry] : cases) {
    SCOPED_TRACE(type + " " + given.String());
    Add(type, fixture::LayerWith({{"content", type}}));
    Single record;
    record.Content = given;
    ASSERT_OK_AND_ASSIGN(const ModelValues made, ValuesFeature(*registry_, type, record));
    // The count tells a refused value from an empty one: for an "Integer" field, 12.5 gives no
    // entry, while "" gives one.
    ASSERT_EQ(made.Values.values_size(), entry ? 1 : 0);
    if (!entry) continue;
    EXPECT_EQ(fixture::StoredValue(*made.Collection, made.Values, "content"), *entry);
  }
  // The calls above succeeded for these cases too, so the log is the one place where a refused
  // value can be noticed.
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Bad int value for field content: 12.5"));
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Bad float value for field content: much"));
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Unsupported field type BLOB"));
}

// The default texts differ, so that a value which ends up in the wrong field is recognised.
struct Invoice : model::ModelWithGeom {
  std::string Id = "id", Note = "note", Type = "shown", SystemType = "hidden", Stray, Shape;
};
RECORD(Invoice) = {FIELD(Id, "globalId"),      FIELD(Note, "_note"),  FIELD(Type, "type"),
                   FIELD(SystemType, "_type"), FIELD(Stray, "stray"), FIELD(Shape, "Geometry")};

// "globalId" has to find "_globalId", and "_note" has to find "note". The layer has both "type"
// and "_type", so there each key must take the field with exactly its own name: "shown" and
// "hidden" may not change places.
TEST_F(ViewsTest, KeysFindTheirFieldWithOrWithoutAnUnderscore) {
  Add("ABInvoice", fixture::LayerWith({{"note"}, {"_type"}, {"type"}}));
  Invoice invoice;
  invoice.SetGeometry(geometry::Point{1, 2});
  ASSERT_OK_AND_ASSIGN(const ModelValues made, ValuesFeature(*registry_, "ABInvoice", &invoice));

  const ValueMap expected = {
      {"_globalId", "id"}, {"note", "note"}, {"type", "shown"}, {"_type", "hidden"}};
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(fixture::StoredValue(*made.Collection, made.Values, name), value);
  }
  // The geometry travels beside the values, so its key must not be reported as an unknown field,
  // as "stray" is.
  EXPECT_EQ(made.Geometry, invoice.Geometry);
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Unknown field name stray type Invoice in collection"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Unknown field name Geometry")));
  // The cast keeps the record type, which a bare nullptr would not carry.
  EXPECT_THAT(ValuesFeature(*registry_, "ABInvoice", static_cast<const Invoice*>(nullptr)),
              FailsWith("nil model"));
}

TextList NamesOf(const Rows& rows) {
  TextList names;
  for (const Row& row : rows) names.push_back(row.Field.Name);
  return names;
}

TEST_F(ViewsTest, RowsAreGroupedInTheSectionsOfTheForm) {
  auto layer = fixture::LayerWith({{"late", "Double", R"("section": 1, "sortix": 2)"},
                                   {"early", "String", R"("section": 1, "sortix": 1)"},
                                   {"lost", "String", R"("section": 3, "sortix": 3)"}});
  layer.Sections = {{.Id = 1, .Title = "First"}, {.Id = 2, .Title = "Empty"}};
  Add("ABControl", layer);
  // Only "late" gets a value, yet rows for "early" and "lost" are expected below: a row needs an
  // entry, not a value.
  registry_.Save("ABControl", "a", {{"late", 2.5}});

  ASSERT_OK_AND_ASSIGN(const auto feature, StructFeatureForGlobalID(*registry_, "a", "ABControl"));
  // Section 0 exists besides the layer's sections 1 and 2. "lost" names section 3, which the layer
  // does not have, and therefore falls into section 0.
  ASSERT_EQ(feature.Sections.size(), 3U);
  EXPECT_THAT(NamesOf(feature.Sections[0].Rows), ElementsAre("lost"));
  EXPECT_THAT(NamesOf(feature.Sections[1].Rows), ElementsAre("early", "late"));
  EXPECT_THAT(NamesOf(feature.Rows), ElementsAre("early", "late", "lost"));

  ASSERT_OK_AND_ASSIGN(const Value json, ToJsonValue(feature));
  const Value& section = json.Get("sections").AsList().at(1);
  EXPECT_EQ(section.Get("title"), Value("First"));
  EXPECT_EQ(section.Get("rows").AsList().at(1).Get("alias"), Value("late"));
  // A row embeds its field, so "alias" and "value" are keys of the same object. The double 2.5 is
  // shown with two decimals.
  EXPECT_EQ(section.Get("rows").AsList().at(1).Get("value"), Value("2.50"));
  EXPECT_THAT(StructFeatureForGlobalID(*registry_, "b", "ABControl"), FailsWith("not found"));
}

// A row from the server may hold a field twice. The form shows its first entry, so that one gives
// the field's one row, also when it holds no value.
TEST_F(ViewsTest, AFieldHeldTwiceGivesOneRowWithItsFirstEntry) {
  const auto db = Add("ABControl", fixture::LayerWith({{"kind"}, {"late", "Double"}}));
  ASSERT_OK_AND_ASSIGN(const model::CollectionPtr col, db->db().GetTheCollection());
  pb::PBValues values = fixture::ValuesOf(*col, {{"_globalId", "a"}, {"kind", "Gran"}});
  const pb::PBValues later = fixture::ValuesOf(*col, {{"kind", "Furu"}, {"late", 2.5}});
  // Entries without a value are left out, so just "kind" and "late" are appended a second time.
  // "late" then has an empty entry followed by 2.5, and the empty one must win.
  for (const pb::PBValue& entry : later.values()) {
    if (model::HoldsValue(&entry)) *values.add_values() = entry;
  }
  ASSERT_OK(db->db().InsertOrUpdateGeometry(Context(), "a", values, nullptr, "c1"));

  ASSERT_OK_AND_ASSIGN(const auto feature, StructFeatureForGlobalID(*registry_, "a", "ABControl"));
  TextList shown;
  for (const Row& row : feature.Rows) shown.push_back(row.Field.Name + "=" + row.Value);
  EXPECT_THAT(shown, ElementsAre("kind=Gran", "late="));
}

// By field id the order is c, b, a, d. The rows with a sort index, c with 9 and a with 1, then
// share out the first and third places by index, which gives a, b, c, d; b and d do not move.
TEST(Rows, WithoutASortIndexKeepThePlaceOfTheirFieldId) {
  Rows rows = {{{.Name = "d", .FieldId = 4}},
               {{.Name = "c", .FieldId = 1, .SortIx = 9}},
               {{.Name = "b", .FieldId = 2}},
               {{.Name = "a", .FieldId = 3, .SortIx = 1}}};
  Sort(rows);
  EXPECT_THAT(NamesOf(rows), ElementsAre("a", "b", "c", "d"));
}

TEST_F(ViewsTest, OffersTheStandsOfAJobsChildrenOrElseOfItsStandCollection) {
  const auto layer = fixture::LayerWith({{"_parentGlobalId"}, {"bestand"}, {"BestNr"}});
  for (const char* collection : {"ABPlantGeom", "ABStand"}) {
    // The children are looked up through an index on this field, so both collections need one.
    ASSERT_OK(Add(collection, layer)->db().CreateAttributeIndexForFieldName("_parentGlobalId"));
  }
  const auto child = [&](const char* collection, const char* id, const char* job, ValueMap stand) {
    stand["_parentGlobalId"] = job;
    registry_.Save(collection, id, std::move(stand));
  };
  // Job "own" gives 3, 12 and 12: "bestand" goes before "BestNr", and the repeated 12 must be
  // offered once.
  child("ABPlantGeom", "a", "own", {{"bestand", "3"}, {"BestNr", "99"}});
  child("ABPlantGeom", "b", "own", {{"BestNr", "12"}});
  child("ABPlantGeom", "c", "own", {{"bestand", "12"}});
  child("ABPlantGeom", "d", "bare", {});
  // "childless" has a stand record as well, so its empty result below proves that the stand
  // collection was not asked.
  for (const char* job : {"own", "bare", "childless"}) {
    child("ABStand", job, job, {{"bestand", "7"}});
  }

  const auto choices = [&](const char* job, const char* collection = "ABPlantGeom") {
    pb::PBFeature form;
    // The choices go into the field of this name; a form without it would be left unchanged.
    form.mutable_fields()->add_fields()->set_name("bestand_str");
    PopulateBestandStrDropDown(*registry_, form, job, collection);
    TextList texts;
    for (const auto& choice : form.fields().fields(0).codedvalues()) {
      texts.push_back(choice.name() + "=" + choice.value());
    }
    return texts;
  };
  EXPECT_THAT(choices("own"), ElementsAre("12=12", "3=3"));
  EXPECT_THAT(choices("bare"), ElementsAre("7=7"));
  EXPECT_THAT(choices("childless"), IsEmpty());
  // A collection that was never added makes the lookup fail, which leaves the list empty and does
  // not stop the caller.
  EXPECT_THAT(choices("own", "Unknown"), IsEmpty());
}

}  // namespace
}  // namespace ovra::syncviews
