/*
 * Checks how the fields of a stored record become rows on an edit page, and how those rows are
 * then sorted, divided and grouped into cards. The tests build a collection from short field
 * descriptions, fill in values, and compare the resulting rows through small helpers that boil
 * them down to text. The later tests mostly share one layer with titled, untitled and missing
 * sections, whose field ids and sort indexes are chosen to collide. Log output is captured where a
 * warning or a log line is part of the expected behaviour.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "base/oqtime/device_location.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "zedavudav/editmodel/fields.h"
#include "zedavudav/editmodel/sections.h"

namespace ovra::editmodel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The result is dereferenced unchecked, so the name must be one that the collection has.
const pb::PBField& Definition(const model::Collection& col, std::string_view name) {
  return *col.FieldForName(name);
}

// The row as the host reads it: its kind and what it shows.
std::string Shown(const svc::EditModelField& row) {
  // Each kind gets its own prefix or wording, so one string comparison covers both the choice of
  // kind and the value shown.
  switch (row.value_case()) {
    case svc::EditModelField::kShortText:
      return "short " + row.shorttext().value();
    case svc::EditModelField::kLongText:
      return "long " + row.longtext().value();
    case svc::EditModelField::kDropdown: {
      // Reads as the chosen value, then the options with a semicolon after each, then " free" if
      // other text may be typed: "dropdown b [a;b;c;] free".
      std::string shown = "dropdown " + row.dropdown().chosenvalue() + " [";
      for (const auto& option : row.dropdown().possiblevalues()) shown += option.value() + ";";
      return shown + "]" + (row.dropdown().enablefreetext() ? " free" : "");
    }
    case svc::EditModelField::kInteger:
      return "integer " + std::to_string(row.integer().value());
    case svc::EditModelField::kBoolean:
      // A flag without a value is told apart from one that is false, since both would read as
      // false from value() alone.
      return row.boolean().has_value() ? (row.boolean().value() ? "yes" : "no") : "unset";
    case svc::EditModelField::kFloat:
      return Sprintf("float %v", row.float_().value());
    case svc::EditModelField::kDate:
      return Sprintf("date %v", row.date().dateasepochseconds());
    case svc::EditModelField::kLabel:
      return "label " + row.label().labeltext();
    case svc::EditModelField::kNameValueInfo:
      return Sprintf("badge %v=%v", row.namevalueinfo().name(), row.namevalueinfo().value());
    // A row without any value gives "none", while a kind not handled above gives "other", so an
    // unexpected kind cannot pass for an empty row.
    case svc::EditModelField::VALUE_NOT_SET:
      return "none";
    default:
      return "other";
  }
}

TEST(Field, ChoosesTheKindByTypeNameAndEditability) {
  // The lengths 100 and 101 sit on either side of the border between short and long text. "choice"
  // has suggested values besides its coded ones, and that is what opens its dropdown to free text;
  // "coded" has none and stays closed.
  const auto col = fixture::CollectionWith({
      {"choice", "String", R"("domain": {"type": "codedValue", "codedValues": [
          {"name": "Alfa", "value": "a"}, {"name": "Beta", "value": "b"}],
          "suggestedValues": [{"name": "Gamma", "value": "c"}]})"},
      {"coded", "String", R"("domain": {"codedValues": [{"name": "Alfa", "value": "a"}]})"},
      {"short", "String", R"("length": 100)"},
      {"long", "String", R"("length": 101)"},
      {"forestFundEligible_Boolean", "Integer"},
      {"unsetFlag_Boolean", "Integer"},
      {"count", "Integer"},
      {"area", "Double"},
      {"elevation", "Integer"},
      {"price", "Double"},
      {"start_Date", "Double"},
      {"photo", "Blob"},
  });
  // "unsetFlag_Boolean" and "photo" are left out on purpose of these values: the first must show
  // as unset and not as "no".
  const pb::PBValues values = fixture::ValuesOf(*col, {{"_globalId", "g-1"},
                                                       {"choice", "b"},
                                                       {"coded", "a"},
                                                       {"short", "s"},
                                                       {"long", "l"},
                                                       {"forestFundEligible_Boolean", 1},
                                                       {"count", 7},
                                                       {"area", 12.5},
                                                       {"elevation", 212},
                                                       {"price", 3.14159},
                                                       {"start_Date", 0.0}});
  // Several fields appear twice to show what editability changes. "area" is a badge with two
  // decimals when read-only and a plain float when editable; a zero date reads "Ikke angitt" when
  // read-only but stays date 0 in the editor. "price" shows the rounding to hundredths, 3.14159 to
  // 3.14.
  const struct {
    std::string name;
    bool editable;
    std::string shown;
  } cases[] = {
      {"choice", true, "dropdown b [a;b;c;] free"},
      {"coded", true, "dropdown a [a;]"},
      {"short", true, "short s"},
      {"long", true, "long l"},
      {"forestFundEligible_Boolean", false, "yes"},
      {"forestFundEligible_Boolean", true, "yes"},
      {"unsetFlag_Boolean", true, "unset"},
      {"count", true, "integer 7"},
      {"area", false, "badge area=12.50"},
      {"area", true, "float 12.5"},
      {"elevation", false, "badge elevation=212"},
      {"price", true, "float 3.14"},
      {"start_Date", false, "label Ikke angitt"},
      {"start_Date", true, "date 0"},
      {"photo", true, "none"},
  };
  for (const auto& c : cases) {
    // A copy, so that switching editability for one case does not touch the collection's own
    // definition, which later cases read.
    pb::PBField given = Definition(*col, c.name);
    given.set_editable(c.editable);
    const svc::EditModelField row = field(given, values, *col);
    EXPECT_EQ(Shown(row), c.shown) << c.name;
    EXPECT_EQ(row.editable(), c.editable) << c.name;
    EXPECT_EQ(row.title(), c.name);
    // The source ties a row back to its record, collection and field; a row without one belongs to
    // no stored value.
    ASSERT_EQ(row.source_size(), 1) << c.name;
    EXPECT_EQ(row.source(0).globalid(), "g-1");
    EXPECT_EQ(row.source(0).collection(), "Stand");
    EXPECT_EQ(row.source(0).fieldid(), given.fieldid());
  }
}

// Rounding to cents multiplies by a hundred, which a large enough value does not survive.
TEST(Field, ShowsALargeFloatAsStoredAndNotAsAnInfinity) {
  const auto col = fixture::CollectionWith({{"price", "Double"}});
  // A hundred times 1e307 is 1e309, beyond the largest double of about 1.8e308, and the second
  // value overflows the same way on the negative side. The comparison is exact, so the stored
  // number must come back unrounded.
  for (const double stored : {1e307, -1.7e308}) {
    const pb::PBValues values = fixture::ValuesOf(*col, {{"_globalId", "g"}, {"price", stored}});
    EXPECT_EQ(field(Definition(*col, "price"), values, *col).float_().value(), stored);
  }
}

TEST(Field, ShowsADateThatIsNotEditedAsLocalTime) {
  const auto col = fixture::CollectionWith({{"signed_Date", "Double"}});
  const pb::PBValues values =
      fixture::ValuesOf(*col, {{"_globalId", "g"}, {"signed_Date", 1'700'000'000.0}});
  pb::PBField given = Definition(*col, "signed_Date");
  given.set_editable(false);
  // The expected text is computed by the time library instead of written out, so the test does not
  // depend on the time zone it runs in.
  EXPECT_EQ(field(given, values, *col).label().labeltext(),
            oqtime::DeviceLocationSortableDateWithSecondsFromEpoch(1'700'000'000));
}

TEST(Field, WithoutInputsOrAKnownNameOrAnIdItShowsNothingToEdit) {
  const auto col = fixture::CollectionWith({{"name"}});
  const pb::PBValues values = fixture::ValuesOf(*col, {{"_globalId", "g"}});
  // This call takes pointers and accepts null for the field: the answer is a read-only label
  // instead of a crash.
  const svc::EditModelField missing = field(nullptr, &values, col.get());
  EXPECT_EQ(Shown(missing), "label Mangler data");
  EXPECT_FALSE(missing.editable());

  // Only the name is set, and the collection does not know it. The row then carries no value,
  // title or source, yet is still marked editable.
  pb::PBField unknown;
  unknown.set_name("nowhere");
  const svc::EditModelField stranger = field(unknown, values, *col);
  EXPECT_TRUE(stranger.editable());
  EXPECT_EQ(Shown(stranger), "none");
  EXPECT_EQ(stranger.source_size(), 0);
  EXPECT_EQ(stranger.title(), "");

  // The field is known here but the record has no "_globalId", and without that there is no source
  // to point to.
  const pb::PBValues no_values;
  EXPECT_EQ(field(Definition(*col, "name"), no_values, *col).source_size(), 0);
}

TEST(Field, VisibilityFollowsTheLogicAndOptionallyEditability) {
  const auto col = fixture::CollectionWith({
      {"kind"},
      {"detail", "String", R"("logic": {"visibleIf": {"field": {"operator": "==",
          "otherFieldName": "kind", "otherFieldStringValue": "x"}}})"},
      {"hidden_"},
      {"locked", "String", R"("editable": false)"},
  });
  // "detail" is visible only while "kind" equals "x", so the two records differ in just that
  // value.
  const pb::PBValues x = fixture::ValuesOf(*col, {{"kind", "x"}});
  const pb::PBValues y = fixture::ValuesOf(*col, {{"kind", "y"}});
  EXPECT_TRUE(isFieldVisible(Definition(*col, "detail"), *col, x));
  EXPECT_FALSE(isFieldVisible(Definition(*col, "detail"), *col, y));
  // Without a condition, a name that ends with "_" does not hide it here.
  EXPECT_TRUE(isFieldVisible(Definition(*col, "hidden_"), *col, y));
  EXPECT_TRUE(isFieldVisible(Definition(*col, "locked"), *col, y));
  // The last argument asks for editability as well: the same field and record that passed on the
  // line above now fail.
  EXPECT_FALSE(isFieldVisible(Definition(*col, "locked"), *col, y, true));
}

TEST(SmallHash, IsTheChecksumModuloAHundred) {
  // Both values agree with the IEEE CRC-32: for "abc" it is 891568578, which leaves 78, and for
  // empty input it is 0. The remainder is added to sort indexes further down, so a change here
  // would also move rows.
  EXPECT_EQ(smallHash("abc"), 78);
  EXPECT_EQ(smallHash(""), 0);
}

// Two collections laid out in sections, as the layer documents of jobs and measures are.
struct SectionedLayer {
  model::CollectionPtr col;

  explicit SectionedLayer(std::string_view name = "Stand") {
    // "a" and "e" share section 2, and "b", "c" and "comment" share section 3, while "d" names no
    // section. Only "a" has a sort index of its own; the others have to be ordered by field id.
    featurelayer::FeatureLayerInfo info =
        fixture::LayerWith({{"a", "String", R"("section": 2, "sortix": 5)"},
                            {"b", "String", R"("section": 3)"},
                            {"c", "String", R"("section": 3)"},
                            {"d", "String"},
                            {"e", "String", R"("section": 2)"},
                            {"comment", "String", R"("section": 3)"}},
                           name);
    // "e" has field id 5, like the sort index of "a".
    info.Sections = {{.Id = 2, .Title = "To"}, {.Id = 3, .Title = "Tre"}, {.Id = 0, .Title = ""}};
    info.Translations = {{.Language = "en", .Key = "Tre", .Value = "Three"}};
    col = fixture::CollectionOf(info);
  }

  // Only "a" and "e" get values, so the rows of the other fields are built from a record that
  // lacks them.
  editstate::EditFeaturePair Pair() const {
    editstate::EditFeaturePair pair{col, {}};
    *pair.feature.mutable_values() =
        fixture::ValuesOf(*col, {{"_globalId", "g"}, {"a", "1"}, {"e", "5"}});
    return pair;
  }

  // The pair is a local that ends with this call. That is fine because the row is returned by
  // value.
  svc::EditModelField Row(std::string_view name) const {
    const auto pair = Pair();
    return field(Definition(*col, name), pair.feature.values(), *col);
  }
};

std::vector<std::string> Titles(const svc::EditModelSection& section) {
  std::vector<std::string> titles;
  for (const auto& row : section.fields()) {
    // A divider is marked with "--" before its title, so its place among ordinary rows can be
    // checked in one list.
    titles.push_back((row.has_divider() ? "--" : "") + row.title());
  }
  return titles;
}

TEST(SortFields, OrdersBySectionPositionSortIndexAndCollection) {
  const SectionedLayer layer;
  // Left empty, so that the rows being sorted stand in the second section of the list and not in
  // the first.
  svc::EditModelSection first;
  svc::EditModelSection second;
  *second.add_fields() = layer.Row("e");
  *second.add_fields() = layer.Row("a");
  *second.add_fields() = layer.Row("d");
  // Has no source, so nothing in the layer can give it a place. It keeps the index set by hand,
  // and a negative one puts it ahead of the rest.
  svc::EditModelField loose;
  loose.set_title("loose");
  loose.set_sortix(-4);
  *second.add_fields() = loose;
  Sections sections = {first, second};
  sortFields(sections, *layer.col);

  const int64_t h = smallHash("Stand");
  const auto& rows = sections[1].fields();
  // "d" has no section and comes first; "loose" keeps its section 0 and index.
  EXPECT_THAT(Titles(sections[1]), ElementsAre("loose", "d", "a", "e"));
  // In 102'005'000'000 the 2 is the layer section and the 5 the sort index. "a" states that 5
  // itself, while "e" falls back on its field id 5 and gets one more, so a stated index wins the
  // tie. "d" likewise counts with its field id 4. The checksum remainder is below 100, far too
  // small to reach the next index a million higher.
  EXPECT_EQ(rows[2].sortix(), 102'005'000'000 + h);
  EXPECT_EQ(rows[3].sortix(), 102'005'000'000 + h + 1);
  EXPECT_EQ(rows[2].section(), 2);
  EXPECT_EQ(rows[1].section(), 0);
  EXPECT_EQ(rows[1].sortix(), 100'000'000'000 + 4'000'000 + h + 1);
  EXPECT_EQ(rows[0].sortix(), -4);

  // Of two collections, the remainder of their names' checksums decides.
  const SectionedLayer other("Other");
  // Both rows are field "b" with the same section and field id, so nothing but the collection name
  // can separate them.
  svc::EditModelSection mixed;
  *mixed.add_fields() = other.Row("b");
  *mixed.add_fields() = layer.Row("b");
  Sections both = {mixed};
  sortFields(both, *layer.col);
  const bool stand_first = smallHash("Stand") < smallHash("Other");
  EXPECT_EQ(both[0].fields(0).source(0).collection(), stand_first ? "Stand" : "Other");
}

TEST(SectionDividers, IntroduceEachTitledLayerSectionOnce) {
  const SectionedLayer layer;
  svc::EditModelSection section;
  // Added out of order on purpose: the result must come back sorted, or "b" and "c" would not
  // stand together under one divider.
  for (const char* name : {"c", "d", "b"}) *section.add_fields() = layer.Row(name);
  const svc::EditModelSection norwegian = addSectionDividers(section, *layer.col, 0, "nb_NO");
  // Section 0 has no title, so "d" gets no divider; "b" and "c" share one.
  EXPECT_THAT(Titles(norwegian), ElementsAre("d", "--Tre", "b", "c"));
  // The divider's index is one above that of the row it introduces. Its place therefore comes from
  // where it was inserted; an ascending sort by index afterwards would put it behind "b".
  EXPECT_EQ(norwegian.fields(1).sortix(), norwegian.fields(2).sortix() + 1);
  EXPECT_FALSE(norwegian.fields(1).editable());
  EXPECT_EQ(norwegian.fields(1).source_size(), 0);
  // The title serves as the translation key: "en" turns "Tre" into "Three", while "nb_NO" has no
  // entry and shows the title itself.
  EXPECT_THAT(Titles(addSectionDividers(section, *layer.col, 0, "en")),
              ElementsAre("d", "--Three", "b", "c"));
}

// A layer document without field ids gets them from the collection, and its fields all say 0: the
// first of them with a section answered for the field that kept id 0, and the others had none.
TEST(SectionDividers, FollowTheLayerSectionsOfADocumentWithoutFieldIds) {
  featurelayer::FeatureLayerInfo info = fixture::LayerWith(
      {{"d", "String"}, {"b", "String", R"("section": 3)"}, {"c", "String", R"("section": 3)"}});
  for (featurelayer::Field& field : info.Fields) field.FieldId = 0;
  info.Sections = {{.Id = 3, .Title = "Tre"}};
  const auto col = fixture::CollectionOf(info);
  // These two checks guard the setup: the test means something only if "d" really kept id 0 while
  // "b" was given another.
  ASSERT_EQ(col->FieldForName("d")->fieldid(), 0);
  ASSERT_NE(col->FieldForName("b")->fieldid(), 0);
  editstate::EditFeaturePair pair{col, {}};
  *pair.feature.mutable_values() = fixture::ValuesOf(*col, {{"_globalId", "g"}});
  svc::EditModelSection section;
  for (const char* name : {"c", "d", "b"}) {
    *section.add_fields() = field(Definition(*col, name), pair.feature.values(), *col);
  }
  // Looked up by the collection's ids, not the layer's, where all three fields say 0 and could not
  // be told apart.
  EXPECT_EQ(getSection(*col, col->FieldForName("d")->fieldid()), 0);
  EXPECT_EQ(getSection(*col, col->FieldForName("c")->fieldid()), 3);
  EXPECT_THAT(Titles(addSectionDividers(section, *col, 0, "nb_NO")),
              ElementsAre("d", "--Tre", "b", "c"));
}

// Names every field an action field except "d" and the record id, so a test can use it without
// listing fields in a configuration.
struct AllButD final : adminconfig::FieldContains {
  bool ActionFieldContains(const pb::PBField& field) const override {
    return field.name() != "d" && field.name() != "_globalId";
  }
};

TEST(ActionEditModelSections, GroupsActionFieldsByTitledLayerSection) {
  const SectionedLayer layer;
  svc::EditModelSection given;
  given.set_title("given");
  svc::EditModelField kept;
  kept.set_title("kept");
  *given.add_fields() = kept;
  // The sections passed in stay first and untouched, and the built ones follow in the order of the
  // layer. Section 0 has an empty title and gets no card, which leaves three in all.
  const Sections sections = actionEditModelSections(layer.Pair(), {given}, AllButD(), "nb_NO");
  ASSERT_EQ(sections.size(), 3);
  EXPECT_EQ(sections[0].title(), "given");
  EXPECT_EQ(sections[1].title(), "To");
  EXPECT_THAT(Titles(sections[1]), ElementsAre("a", "e"));
  EXPECT_EQ(sections[2].title(), "Tre");
  EXPECT_THAT(Titles(sections[2]), ElementsAre("b", "c", "comment"));
  EXPECT_TRUE(sections[2].has_collapsablecard());
  EXPECT_FALSE(sections[2].collapsablecard().alternativecardcolor());
}

TEST(ActionEditModelSections, AFieldOfAnUntitledSectionJoinsTheLastTitledOne) {
  // "early" and "late" name the same section 9, which the layer does not list. They differ only in
  // standing before or after "a".
  featurelayer::FeatureLayerInfo info = fixture::LayerWith({{"early", "String", R"("section": 9)"},
                                                            {"a", "String", R"("section": 2)"},
                                                            {"late", "String", R"("section": 9)"}});
  info.Sections = {{.Id = 2, .Title = "To"}};
  const auto col = fixture::CollectionOf(info);
  editstate::EditFeaturePair pair{col, {}};
  *pair.feature.mutable_values() = fixture::ValuesOf(*col, {{"_globalId", "g"}});
  const Sections sections = actionEditModelSections(pair, {}, AllButD(), "nb_NO");
  ASSERT_EQ(sections.size(), 1);
  // "late" follows "a" and lands in its card; "early" comes before any titled section exists to
  // hold it and is not shown.
  EXPECT_THAT(Titles(sections[0]), ElementsAre("a", "late"));
}

TEST(FieldsSections, ShowsOrderFieldsReadOnlyButTheComment) {
  const SectionedLayer layer;
  adminconfig::EditConfig config;
  // Listed in reverse of the layer's order: the rows must follow the layer, not this list. "c" and
  // "e" are left out and must not appear.
  config.OrderFields = {"comment", "b", "a"};
  const Sections sections = fieldsSections(layer.Pair(), {}, &config, "nb_NO");
  ASSERT_EQ(sections.size(), 2);
  // The alternative colour sets these cards apart from the action cards, where the same flag is
  // false.
  EXPECT_TRUE(sections[0].collapsablecard().alternativecardcolor());
  EXPECT_THAT(Titles(sections[1]), ElementsAre("b", "comment"));
  EXPECT_FALSE(sections[0].fields(0).editable());
  EXPECT_FALSE(sections[1].fields(0).editable());
  EXPECT_TRUE(sections[1].fields(1).editable());
  // A null configuration is allowed and gives no sections.
  EXPECT_TRUE(fieldsSections(layer.Pair(), {}, nullptr, "nb_NO").empty());
}

TEST(DefaultEditModelSection, ShowsEditableVisibleFieldsBySortIndexFromTheBase) {
  // "x_", "w" and "v" are each left out for a different reason: the ending "_", being read-only,
  // and a type that has no row kind. The ending does hide a field here, unlike in isFieldVisible.
  const auto col = fixture::CollectionWith(
      {
          {"z", "String", R"("sortix": 1)"},
          {"y"},
          {"x_"},
          {"w", "String", R"("editable": false)"},
          {"v", "Blob"},
      },
      "UMDoneWork");
  editstate::EditFeaturePair pair{col, {}};
  *pair.feature.mutable_values() = fixture::ValuesOf(*col, {{"_globalId", "g"}});
  const svc::EditModelSection section = defaultEditModelSection(pair, 40, "nb_NO");
  EXPECT_THAT(Titles(section), ElementsAre("z", "y", "_globalId"));
  // Numbering starts just above the base of 40, and the third row has 43, so the fields left out
  // use up no numbers.
  EXPECT_EQ(section.fields(0).sortix(), 41);
  EXPECT_EQ(section.fields(2).sortix(), 43);
  EXPECT_TRUE(section.has_collapsablecard());
}

TEST(ActionEditModel, TitlesTheCardWithTheRecordAndKeepsItsGeometry) {
  const auto col = fixture::CollectionWith({{"count", "Integer"}, {"unit"}}, "UMFakturalinje");
  editstate::EditFeaturePair pair{col, {}};
  *pair.feature.mutable_values() = fixture::ValuesOf(*col, {{"_globalId", "g"}, {"count", 3}});
  adminconfig::EditConfig config;
  // Given in the opposite order to the collection's, to show that the list selects fields but does
  // not order them.
  config.ActionFields = {"unit", "count"};
  // The capture has to exist before the call, or the line about the field left out would be
  // missed.
  const fixture::LogCapture log;
  const svc::EditModelSection section = actionEditModel(pair, 1, config, "nb_NO");
  EXPECT_THAT(Titles(section), ElementsAre("count", "unit"));
  EXPECT_FALSE(section.title().empty());
  EXPECT_TRUE(section.anygeometryjson().empty());
  EXPECT_THAT(log.Text(), HasSubstr(R"(no action fields: "_globalId")"));
}

TEST(WarnIfFieldsNotUnique, WarnsOnceOfARepeatedSortIndex) {
  svc::EditModelPage page;
  svc::EditModelSection& section = *page.add_sections();
  // The index 3 repeats within this section and 4 repeats in the next one. Two values are thus
  // duplicated across the page, but a single warning is expected.
  for (const int64_t index : {3, 4, 3}) section.add_fields()->set_sortix(index);
  page.add_sections()->add_fields()->set_sortix(4);
  const svc::EditModelPage before = page;
  const fixture::LogCapture log;
  warnIfFieldsNotUnique(page);
  EXPECT_EQ(std::ranges::count(log.Lines(), std::string("WARN This sortix is not uniq, fix!")), 1);
  // Comparing the serialised pages shows that the check only reports and leaves the indexes as
  // they were.
  EXPECT_EQ(page.SerializeAsString(), before.SerializeAsString());
}

}  // namespace
}  // namespace ovra::editmodel
