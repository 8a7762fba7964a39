// From a layer document, by way of its collection, to what the host is shown.

#include "base/format/format.h"
#include "base/value/json.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "model/presentation/descriptions.h"
#include "model/presentation/lists.h"
#include "model/presentation/styles.h"
#include "model/presentation/templates.h"
#include "model/presentation/titles.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

using featurelayer::FeatureLayerInfo;
using fixture::CollectionOf;
using fixture::StoredValue;
using fixture::ValuesOf;
using testing::ElementsAre;
using testing::HasSubstr;

// The tests below lean on the irregular entries. The subtitle has two English translations, the
// style value " RY " is padded, and OLD is a style that no template gives. The Planting template
// holds a list for a text field and a null for an attribute that no field has, while Broken sets
// that same attribute to 1.
constexpr char kLayer[] = R"({
  "name": "Tiltak", "geometryType": "esriGeometryPolygon",
  "alias": "Tiltak på {{area}} daa", "subTitle": "{{count}} planter, ferdig: {{done_Boolean}}",
  "globalIdField": "_globalId", "objectIdField": "OBJECTID",
  "displayField": "name", "typeIdField": "kind",
  "translations": [
    {"language": "en", "key": "Tiltak", "value": "Measure on {{area}} decares"},
    {"language": "en", "key": "{{count}} planter, ferdig: {{done_Boolean}}", "value": "replaced"},
    {"language": "en", "key": "{{count}} planter, ferdig: {{done_Boolean}}",
     "value": "{{count}} plants"},
    {"language": "en", "key": "Generelt", "value": "General"}],
  "sections": [{"id": 1, "title": "Generelt"}],
  "fields": [
    {"fieldid": 1, "name": "OBJECTID", "type": "esriFieldTypeOID"},
    {"fieldid": 2, "name": "name", "type": "esriFieldTypeString", "alias": "Navn",
     "translations": [{"language": "en", "key": "Navn", "value": "Name"}]},
    {"fieldid": 3, "name": "kind", "type": "esriFieldTypeString"},
    {"fieldid": 4, "name": "count", "type": "esriFieldTypeInteger"},
    {"fieldid": 5, "name": "area", "type": "esriFieldTypeDouble"},
    {"fieldid": 6, "name": "done_Boolean", "type": "esriFieldTypeInteger"},
    {"fieldid": 7, "name": "_created_Date", "type": "esriFieldTypeDate"},
    {"fieldid": 8, "name": "_globalId", "type": "esriFieldTypeGlobalID"}],
  "drawingInfo": {"renderer": {"type": "uniqueValue", "field1": "kind", "uniqueValueInfos": [
    {"label": "Planting", "value": "PL", "symbol": {"type": "esriSFS"}},
    {"label": "Gammel", "value": "OLD", "symbol": {"type": "esriSLS"}},
    {"label": "Rydding", "value": " RY ", "symbol": {"type": "esriSFS"},
     "cimSymbol": {"type": "CIMSymbolReference"}}]}},
  "types": [
    {"templates": [{"name": "Planting", "description": "Ny skog", "prototype": {"attributes":
      {"kind": "PL", "count": 200, "area": 12, "done_Boolean": false, "name": ["Kari Nordmann"],
       "unknown": null}}}]},
    {"templates": [{"name": "Rydding", "prototype": {"attributes": {"kind": " RY "}}},
                   {"name": "Broken", "prototype": {"attributes": {"unknown": 1}}}]}]
})";

// Returned by value, so a test can alter its layer before it builds a collection from it.
FeatureLayerInfo Layer() { return *ParseLayerInfo(kLayer).value(); }

// Copies the record out of a finished collection, alters it and builds a new collection, which
// gives states such as intact fields beside a document that does not parse. The parameter is a
// plain function pointer, so only lambdas without captures fit.
CollectionPtr Changed(void (*change)(CollectionRecord&)) {
  CollectionRecord record = *CollectionOf(Layer());
  change(record);
  return Collection::Create(std::move(record));
}

// Follows one feature from the template through its stored values to the texts, style and symbol,
// then describes the collection itself once for each language.
TEST(Presentation, FromLayerJsonToATemplateFeatureDescribedInBothLanguages) {
  const CollectionPtr col = fixture::CollectionFromJson(kLayer);
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const auto feature, NewFeatureWithTemplateName(*col, "Planting", "id-1"));
  // A template's value that no field can hold is skipped, and the line names the field alone.
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unknown type list for the value of name"));
  EXPECT_THAT(log.Text(), testing::Not(HasSubstr("Nordmann")));
  const pb::PBValues& values = feature.values();
  EXPECT_EQ(GlobalIdFromValues(*col, values), "id-1");
  // The document's 200 arrives as a double and is rounded to an integer before it is stored,
  // because count is an integer field.
  EXPECT_EQ(StoredValue(*col, values, "count"), 200);
  EXPECT_EQ(StoredValue(*col, values, "area"), 12.0);
  // The skipped list leaves the display field without a value, which is why the titles below come
  // from the alias.
  EXPECT_EQ(StoredValue(*col, values, "name"), nullptr);
  EXPECT_EQ(TypeDescription(*col, values), "Ny skog");
  // PL is the first of the renderer's values, and style ids here count from 0 in the order of the
  // document.
  EXPECT_EQ(StyleFromAttributes(values, *col), 0);
  EXPECT_EQ(EsriSymbolJsonString(*col, FeatureAttributes(*col, values)), R"({"type":"esriSFS"})");

  // Allows deletion for a single template, so the checks on templates 0 and 1 show that the
  // function's answer is kept for each template and not shared by the collection.
  const auto only_planting_deletes = [](const std::string& collection, const auto& source) {
    pb::PBEditConfig config;
    config.set_candelete(collection == "Tiltak" && source.Name == "Planting");
    return config;
  };
  // The titles have area 12 filled in with two decimals, while the alias keeps its placeholder,
  // since a collection's description has no feature to fill it from. The English subtitle is the
  // last of the two translations, so "replaced" must not appear.
  const struct {
    const char *language, *title, *subtitle, *alias, *label, *section;
  } languages[] = {
      {"nb", "Tiltak på 12.00 daa", "200 planter, ferdig: Nei", "Tiltak på {{area}} daa", "Navn",
       "Generelt"},
      {"en", "Measure on 12.00 decares", "200 plants", "Measure on {{area}} decares", "Name",
       "General"},
  };
  for (const auto& want : languages) {
    EXPECT_EQ(Title(*col, want.language, values), want.title);
    EXPECT_EQ(Subtitle(*col, want.language, values), want.subtitle);

    ASSERT_OK_AND_ASSIGN(const auto described, PBCol(*col, want.language, only_planting_deletes));
    EXPECT_EQ(described.alias(), want.alias);
    // The field's id in the layer document, not its position in the list.
    EXPECT_EQ(described.globalidfield().fieldid(), 8);
    // Index 1 is the field called name, whose label is translated by the field's own list and not
    // by the layer's.
    EXPECT_EQ(described.fields().fields(1).alias(), want.label);
    EXPECT_EQ(described.sections(0).title(), want.section);
    // The templates of both feature types end up in one list: Planting from the first, Rydding and
    // Broken from the second.
    ASSERT_EQ(described.templates_size(), 3);
    EXPECT_EQ(described.templates(0).description(), "Ny skog");
    EXPECT_TRUE(described.templates(0).editconfig().candelete());
    // Rydding has no description in the document, so its name stands in.
    EXPECT_EQ(described.templates(1).description(), "Rydding");
    EXPECT_FALSE(described.templates(1).editconfig().candelete());

    const pb::PBFeatures list = NewPbFeatures(*col, want.language);
    // The list carries the layer's plain name in both languages, not the translated alias.
    EXPECT_EQ(list.title(), "Tiltak");
    EXPECT_EQ(list.geometrytype(), pb::POLYGON);
    EXPECT_EQ(list.displayfield().name(), "name");
    EXPECT_EQ(list.fields().fields(1).alias(), want.label);
    EXPECT_EQ(list.sections(0).title(), want.section);
  }
}

TEST(Templates, TheFirstIsTheDefaultAndAnUnknownOneIsBlank) {
  const CollectionPtr col = CollectionOf(Layer());
  // The result is dereferenced without a check, so this suits only names for which a feature can
  // be made. The temporary feature lives until the call has returned its text.
  const auto type_of = [&](std::string_view name) {
    return TypeDescription(*col, NewFeatureWithTemplateName(*col, name)->values());
  };
  EXPECT_EQ(type_of(""), "Ny skog");
  EXPECT_EQ(type_of("Rydding"), "Rydding");
  // No template has this name, so the feature stays blank and its kind is empty. Broken, whose
  // prototype has no kind at all, must not match that, or the answer would be its name.
  EXPECT_EQ(type_of("Hogst"), "");
  // Planting names the same attribute with a null, which is skipped before the field is looked up.
  // Here the value is 1, so the lookup runs and fails.
  EXPECT_THAT(NewFeatureWithTemplateName(*col, "Broken"), FailsWith("unknown attribute 'unknown'"));
}

// A template that gives the global id a value would make every feature made from it one feature.
TEST(Templates, KeepTheGlobalIdOfTheNewFeature) {
  FeatureLayerInfo layer = Layer();
  // This is the Planting template, which is also the one that an empty name picks, so both halves
  // of the test meet the foreign id.
  layer.Types[0].Templates[0].Prototype.Attributes["_globalId"] = "{00000000-0000-0000-0000}";
  const CollectionPtr col = CollectionOf(layer);
  ASSERT_OK_AND_ASSIGN(const auto given, NewFeatureWithTemplateName(*col, "Planting", "id-1"));
  EXPECT_EQ(GlobalIdFromValues(*col, given.values()).value(), "id-1");
  // Only the global id is passed over; the template's other values are still set.
  EXPECT_EQ(StoredValue(*col, given.values(), "kind"), Value("PL"));

  // Without a given id each feature gets one of its own, which its values and its geometry must
  // agree on.
  ASSERT_OK_AND_ASSIGN(const auto first, NewFeatureWithTemplateName(*col, ""));
  ASSERT_OK_AND_ASSIGN(const auto second, NewFeatureWithTemplateName(*col, ""));
  EXPECT_EQ(GlobalIdFromValues(*col, first.values()).value(), first.geometry().globalid());
  EXPECT_NE(first.geometry().globalid(), second.geometry().globalid());
}

TEST(Titles, FallBackStepByStep) {
  FeatureLayerInfo layer = Layer();
  // Values are stored by field id, so these also fit the collections made below, whose layers
  // change only their texts and the display field.
  const pb::PBValues named = ValuesOf(*CollectionOf(layer), {{"name", "Lia"}});
  const pb::PBValues blank = ValuesOf(*CollectionOf(layer));
  // The display field's value wins over the alias, whatever the language.
  EXPECT_EQ(Title(*CollectionOf(layer), "en", named), "Lia");

  // With no kind the alias renders to nothing but a space, which must count as empty for the
  // layer's name to take over.
  layer.Alias = "{{kind}} ";
  layer.SubTitle = " som skrevet ";
  EXPECT_EQ(Title(*CollectionOf(layer), "", blank), "Tiltak");
  // A subtitle without braces is no template and comes back as written, outer spaces included.
  EXPECT_EQ(Subtitle(*CollectionOf(layer), "", blank), " som skrevet ");

  const fixture::LogCapture log;
  // The section is never closed, so the template cannot be rendered: the subtitle becomes empty
  // and a warning is logged.
  layer.SubTitle = "{{#name}}";
  layer.DisplayField = "gone";
  EXPECT_EQ(Subtitle(*CollectionOf(layer), "", named), "");
  EXPECT_EQ(DisplayField(*CollectionOf(layer)), nullptr);
  // Matches the complete log, so each of the two failures must give exactly one line, in this
  // order.
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr("Unable to render mustache template {{#name}}: "),
                                       "WARN Unable to get display field gone for Tiltak"));
}

// Name, fields and styles are stored in the record, while display field, templates, renderer and
// aliases are known only from the document. The checks show which results survive on the record
// alone.
TEST(Presentation, ADocumentThatDoesNotParseStopsOnlyWhatNeedsIt) {
  const CollectionPtr col = Changed([](CollectionRecord& record) {
    // Differs from the name in the document, so the checks can tell that the record is the source.
    record.Name = "Stored";
    record.RawInfoJson = "{";
  });
  const pb::PBValues values = ValuesOf(*col, {{"name", "Lia"}, {"kind", "PL"}});
  // The feature does have the name Lia, but which field to display cannot be known without the
  // document.
  EXPECT_EQ(Title(*col, "", values), "Stored");
  EXPECT_EQ(Subtitle(*col, "", values), "");
  EXPECT_EQ(TypeDescription(*col, values), "");
  // The styling attribute is still found, since it comes from the record; it is the renderer with
  // its symbols that is lost.
  EXPECT_EQ(EsriSymbolJsonString(*col, {{"kind", "PL"}}), "");
  EXPECT_EQ(NewPbFeatures(*col, "en").fields().fields_size(), 8);
  EXPECT_EQ(PBCol(*col, "en", {}).value().alias(), "Stored");
  // From here on the callers get an error, where the functions above make do with an empty or
  // partial answer.
  EXPECT_FALSE(NewFeatureWithTemplateName(*col, ""));
  EXPECT_FALSE(PBMapAddFeatureCollection(*col));
  EXPECT_FALSE(StrippedInfo(*col));
  EXPECT_FALSE(RendererJson(*col));
}

TEST(PBCol, NeedsANameAndAGlobalIdField) {
  EXPECT_THAT(PBCol(*Changed([](auto& record) { record.Name = ""; }), "", {}),
              FailsWith("collection missing name"));
  // The record's field list is unchanged, so the altered name matches none of its eight fields.
  EXPECT_THAT(PBCol(*Changed([](auto& record) { record.GlobalIdField = "id"; }), "", {}),
              FailsWith("no field matching global id field id in Tiltak"));
}

TEST(PBMapAddFeatureCollection, OffersTheValuesThatATemplateGives) {
  FeatureLayerInfo layer = Layer();
  ASSERT_OK_AND_ASSIGN(const auto choices, PBMapAddFeatureCollection(*CollectionOf(layer)));
  // Three values have a style, but OLD is left out because no template would create such a
  // feature.
  ASSERT_EQ(choices.types_size(), 2);
  EXPECT_EQ(choices.types(0).value(), "PL");
  EXPECT_EQ(choices.types(1).label(), "Rydding");
  EXPECT_EQ(choices.types(1).geometrytype(), pb::POLYGON);
  // This entry of the renderer has both a plain and a CIM symbol, and the CIM one is preferred.
  EXPECT_EQ(choices.types(1).esrisymboljson(), R"({"type":"CIMSymbolReference"})");

  // With no templates left there is nothing to narrow the choice, so all three values of the
  // renderer are offered.
  layer.Types.clear();
  EXPECT_EQ(PBMapAddFeatureCollection(*CollectionOf(layer))->types_size(), 3);
}

TEST(Styles, GoFromValueToIdAndBack) {
  const CollectionPtr col = CollectionOf(Layer());
  // The stored text is RY and the style's value is " RY "; they match because both are trimmed. It
  // is the third value, hence id 2.
  EXPECT_EQ(StyleFromAttributes(ValuesOf(*col, {{"kind", "RY"}}), *col), 2);
  // The symbol is that of the style which the map draws.
  const std::string cim = R"({"type":"CIMSymbolReference"})";
  EXPECT_EQ(EsriSymbolJsonString(*col, {{"kind", "RY"}}), cim);
  EXPECT_EQ(EsriSymbolJsonString(*col, ValuesOf(*col, {{"kind", "RY"}})), cim);
  ASSERT_OK_AND_ASSIGN(const StyleAttribute attribute, AttributeKeyValueForStyleId(*col, 1));
  EXPECT_EQ(attribute.name, "kind");
  EXPECT_EQ(attribute.value, "OLD");
  // The id -1 is kNoStyle, which belongs to no style and so gives an error, not an empty
  // attribute.
  EXPECT_THAT(AttributeKeyValueForStyleId(*col, -1), FailsWith("no style for style id -1"));

  const fixture::LogCapture log;
  // A feature without a kind is ordinary and must not be logged, unlike one whose kind is unknown.
  EXPECT_EQ(StyleFromAttributes(ValuesOf(*col), *col), kNoStyle);
  EXPECT_EQ(log.Text(), "");
  // The sampler is keyed by the collection's name and lets one line through in 300 seconds, so
  // three mismatches in a row are logged once.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(StyleFromAttributes(ValuesOf(*col, {{"kind", "NEW"}}), *col), kNoStyle);
  }
  EXPECT_THAT(log.Lines(), ElementsAre("WARN Style value mismatch in collection Tiltak"));
}

// A row from the server may hold a field twice. The feature's value is its first entry, which the
// form shows and the symbol is looked up by, so a later entry chooses no style.
TEST(Styles, AreChosenByTheFirstEntryOfAFieldHeldTwice) {
  const CollectionPtr col = CollectionOf(Layer());
  // Copies the entry out before the temporary values are gone. Field 3 is kind.
  const pb::PBValue later = *ValueForFieldID(ValuesOf(*col, {{"kind", "RY"}}), 3);
  // The later entry would choose style 2, so any result of 2 means that the wrong entry was read.
  // Only PL, as the first entry, gives a style.
  const struct {
    const char* first;  // The kind of the first entry; none when it has no value.
    int32_t style;
  } cases[] = {{nullptr, kNoStyle}, {"NEW", kNoStyle}, {"PL", 0}};
  for (const auto& c : cases) {
    // Values made without a kind must still hold an empty entry for it; otherwise the RY added
    // next would be the first one.
    pb::PBValues values = c.first ? ValuesOf(*col, {{"kind", c.first}}) : ValuesOf(*col);
    *values.add_values() = later;
    EXPECT_EQ(StyleFromAttributes(values, *col), c.style) << (c.first ? c.first : "none");
    // The symbol is looked up by another path than the style, and the two must agree: a symbol
    // exactly when there is a style.
    EXPECT_EQ(EsriSymbolJsonString(*col, values).empty(), c.style == kNoStyle);
  }
}

// Runs once for an integer field and once for a double field, with the renderer's values written
// as doubles in both.
TEST(Styles, MayBeChosenByANumber) {
  for (const auto& [field, value] : ValueMap{{"count", 3}, {"area", 3.0}}) {
    FeatureLayerInfo layer = Layer();
    layer.DrawingInfo.Renderer = {
        .Field1 = field, .UniqueValueInfos = {{.Value = 1.0}, {.Value = 3.0, .Symbol = {"three"}}}};
    const CollectionPtr col = CollectionOf(layer);
    EXPECT_EQ(StyleFromAttributes(ValuesOf(*col, {{field, value}}), *col), 1);
    // The value comes back from the member that fits the field's type: the integer 3 for count,
    // the double 3.0 for area.
    EXPECT_EQ(AttributeKeyValueForStyleId(*col, 1)->value, value);
    // A text matches a number when the number is written the same way, and 3.0 is written 3.
    EXPECT_EQ(EsriSymbolJsonString(*col, {{field, "3"}}), R"({"type":"three"})");
    // An empty text counts as no value, so the renderer's entries are not even compared.
    EXPECT_EQ(EsriSymbolJsonString(*col, {{field, ""}}), "");
  }
}

TEST(Styles, ANumberChoosesTheSymbolOfTheSameWorth) {
  FeatureLayerInfo layer = Layer();
  // As a layer document gives them: whole numbers without a point.
  ASSERT_OK_AND_ASSIGN(layer.DrawingInfo.Renderer, ParseJson<featurelayer::Renderer>(R"({
      "field1": "area", "uniqueValueInfos": [{"value": 2, "symbol": {"type": "two"}},
      {"value": 2.5, "symbol": {"type": "half"}}, {"value": 1000000, "symbol": {"type": "mill"}}]})"));
  const CollectionPtr col = CollectionOf(layer);
  // Each key is also the type of the symbol expected for its number. 2.5 comes after 2 in the
  // renderer, so cutting off the fraction would wrongly give "two".
  for (const auto& [name, area] : ValueMap{{"two", 2.0}, {"half", 2.5}, {"mill", 1e6}}) {
    const std::string want = Sprintf(R"({"type":"%v"})", name);
    EXPECT_EQ(EsriSymbolJsonString(*col, {{"area", area}}), want) << name;
    EXPECT_EQ(EsriSymbolJsonString(*col, ValuesOf(*col, {{"area", area}})), want) << name;
  }
  EXPECT_EQ(EsriSymbolJsonString(*col, {{"area", "2"}}), R"({"type":"two"})");
  // The entry holds neither number nor text, and must not be taken for 0 or for an empty text to
  // compare.
  EXPECT_EQ(EsriSymbolJsonString(*col, ValuesOf(*col)), "");
  // The attribute map of a stored feature, as identify reads it, holds an integer field's value as
  // an integer, which is written 1000000 where the document's number is written 1e+06.
  EXPECT_EQ(EsriSymbolJsonString(*col, {{"area", int64_t{1'000'000}}}), R"({"type":"mill"})");
  EXPECT_EQ(EsriSymbolJsonString(*col, {{"area", int64_t{2}}}), R"({"type":"two"})");
}

TEST(Styles, AreNotChosenByANumberThatIsMissing) {
  for (const auto& [field, zero] : ValueMap{{"count", 0}, {"area", 0.0}}) {
    FeatureLayerInfo layer = Layer();
    // The style for 0 comes first, so a missing number that was read as 0 would choose it.
    layer.DrawingInfo.Renderer = {.Field1 = field,
                                  .UniqueValueInfos = {{.Value = 0.0}, {.Value = 3.0}}};
    const CollectionPtr col = CollectionOf(layer);
    // As the host has the feature back: with an entry, but no value, for each field it lacks.
    pb::PBValues values = ValuesOf(*col, {{"kind", "PL"}});
    AddingMissingFields(*col, values);
    // Protobuf returns 0 for a number that is not set, so the choice has to ask whether the value
    // is present.
    EXPECT_EQ(StyleFromAttributes(values, *col), kNoStyle) << field;
    // A zero that is really stored does choose style 0, so absence and zero are told apart.
    EXPECT_EQ(StyleFromAttributes(ValuesOf(*col, {{field, zero}}), *col), 0) << field;
  }
}

// Three degrees of incompleteness: no styles at all, styles without any entry, and styles that
// point to a field which does not exist.
TEST(Styles, AnIncompleteDefinitionGivesNoStyle) {
  const CollectionPtr none = Changed([](auto& record) { record.Styles.reset(); });
  // Having no styles is a success without a type, not an error.
  EXPECT_EQ(StylingAttributeType(*none).value(), std::nullopt);
  EXPECT_EQ(AttributeKeyValueForStyleId(*none, 0).error().text(), "no style");
  EXPECT_EQ(StyleFromAttributes(ValuesOf(*none, {{"kind", "PL"}}), *none), kNoStyle);

  const CollectionPtr empty = Changed([](auto& record) { record.Styles->clear_styles(); });
  // The key needs at least one style, whereas the type needs only the styling field, so the two
  // differ here.
  EXPECT_EQ(StylingAttributeKey(*empty).value(), std::nullopt);
  EXPECT_EQ(StylingAttributeType(*empty).value(), pb::PBField::STRING);

  const CollectionPtr lost = Changed([](auto& record) { record.Styles->set_fieldid(99); });
  // The failed field lookup is passed on before the attributes are read, so empty ones do for this
  // check.
  EXPECT_THAT(Style(*lost, {}), FailsWith("unable to find styling attribute type for Tiltak"));
  // Stripping goes on despite that error: it logs a warning and keeps the two id fields without
  // kind.
  EXPECT_THAT(StrippedInfo(*lost)->Names(), ElementsAre("OBJECTID", "_globalId"));
}

TEST(StrippedInfo, LeavesTheSharedDocumentWhole) {
  const CollectionPtr col = CollectionOf(Layer());
  // The fields that are kept stay in the document's order.
  EXPECT_THAT(StrippedInfo(*col)->Names(), ElementsAre("OBJECTID", "kind", "_globalId"));
  // The cached document is shared by its readers, so fields must be removed from a copy; all eight
  // are still here.
  EXPECT_EQ(col->CachedInfo()->Fields.size(), 8);
}

TEST(Lists, AreSortedNewestFirstAndFiltered) {
  const CollectionPtr col = CollectionOf(Layer());
  pb::PBFeatures list;
  // Added with the undated row first and the newest last, so the expected order can only come from
  // sorting.
  for (const ValueMap& row : {ValueMap{{"name", "undated"}, {"count", 1}},
                              ValueMap{{"name", "old"}, {"_created_Date", 1.0}, {"count", 2}},
                              ValueMap{{"name", "new"}, {"_created_Date", 2.0}, {"count", 1}}}) {
    *list.add_features()->mutable_values() = ValuesOf(*col, row);
  }
  const auto titles = [&] {
    TextList texts;
    for (const auto& feature : list.features()) texts.push_back(Title(*col, "", feature.values()));
    return texts;
  };
  SortFeaturesByCreatedDate(*col, list);
  EXPECT_THAT(titles(), ElementsAre("new", "old", "undated"));
  // count is an integer field, yet it is compared as text, so 1 is kept and 2 is dropped. The
  // sorted order of the rest is unchanged.
  FilterFeatures(*col, list, "count", "1");
  EXPECT_THAT(titles(), ElementsAre("new", "undated"));
}

}  // namespace
}  // namespace ovra::model
