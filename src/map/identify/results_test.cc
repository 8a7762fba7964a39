// The requests and answers of single services, without any network.

#include "base/http/url.h"
#include "base/text/strings.h"
#include "map/identify/ags.h"
#include "map/identify/attributes.h"
#include "map/identify/new_feature_defaults.h"
#include "map/identify/wms.h"
#include "schema/json/message_json.h"
#include "testing/check/check.h"

namespace ovra::identify {
namespace {

using ::testing::EndsWith;
using ::testing::Pair;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The centre's X has two decimals, so that the tests can tell which URLs round it to one.
Screen ScreenOfWidth(double width) { return {{260'000.26, 6'650'000, {.Wkid = 25833}}, width}; }

// Takes one result, as JSON, through reading and conversion and returns the feature that comes
// out. By default the only service listed has no settings.
pb::PBAgsIdentifyFeature Shown(std::string_view result, std::string_view service = "{}") {
  const mapservices::Serverjson services{
      .AgsServices = {ParseJson<mapservices::AgsService>(service).value()}};
  return ToFeatures(ReadAgsResults(Sprintf(R"({"results": [%s]})", result)).value(), "Map",
                    services)
      .features(0);
}

TEST(AgsTest, BuildsTheUrls) {
  // X 260000.26 is rounded to 260000.3 and the western edge, 259950.26, to 259950.3. "show:" turns
  // into "visible:", and the token is escaped and takes its place in the sorted query.
  EXPECT_EQ(WithToken(AgsIdentifyUrl("https://a/MapServer", "show:1,2", ScreenOfWidth(100)), "a&b"),
            "https://a/MapServer/identify?f=json&geometry=260000.3%2C6650000.0"
            "&geometryType=esriGeometryPoint&imageDisplay=500%2C500%2C96&layers=visible%3A1%2C2"
            "&mapExtent=259950.3%2C6649950.0%2C260050.3%2C6650050.0&returnGeometry=true&sr=25833"
            "&token=a%26b&tolerance=20");
  EXPECT_EQ(VectorIdentifyUrl("v", ScreenOfWidth(400)),
            "v/identify?x=260000.260000&y=6650000.000000&radius=10.000000");
  // Width 400 gave a radius of 10. At that ratio, width 2 would give 0.05 and width 10000 would
  // give 250, but the radius is held between 0.1 and 100.
  EXPECT_THAT(VectorIdentifyUrl("v", ScreenOfWidth(2)), EndsWith("radius=0.100000"));
  EXPECT_THAT(VectorIdentifyUrl("v", ScreenOfWidth(10'000)), EndsWith("radius=100.000000"));
}

TEST(AgsTest, ShowsTheAttributesThatSaySomething) {
  // Only the first two attributes should be shown. The others have a name with a leading
  // underscore, or a value that is zero, "NULL" in any case, empty or null.
  constexpr char kResult[] = R"({"layerId": 3, "layerName": "Sub", "attributes": {
    "OBJECTID": 1234567, "art": "Gran", "_own": "x", "a": 0, "b": "0", "c": "NULL", "d": "",
    "e": null}})";
  const pb::PBAgsIdentifyFeature feature = Shown(kResult);
  EXPECT_EQ(ToJson(feature.attributes()).value(),
            R"([{"Key":"OBJECTID","Value":"1.234567e+06"},{"Key":"art","Value":"Gran"}])");
  // Made of the map layer, the sublayer's name and id, and the OBJECTID, in the same number form
  // as the shown attribute.
  EXPECT_EQ(feature.globalid(), "ags-Map-Sub-3-1.234567e+06");
  EXPECT_EQ(feature.geom(), "null");
  // Without an OBJECTID each conversion makes a new id, even for equal input.
  EXPECT_NE(Shown("{}").globalid(), Shown("{}").globalid());

  const auto aliased = Shown(kResult, R"({"Name": "Map", "FieldAlias": {"art": "Treslag"}})");
  // Once a service has field aliases, fields without one are left out: OBJECTID is gone.
  EXPECT_EQ(ToJson(aliased.attributes()).value(), R"([{"Key":"Treslag","Value":"Gran"}])");
}

TEST(AgsTest, SubtitlesByTheFirstRuleThatApplies) {
  // The rings enclose 250 by 100 metres, which is 25000 square metres or 25.0 da. Of the three
  // attributes "tom" is zero and drops out, which leaves two.
  const auto subtitle = [](std::string_view display_field, std::string_view service) {
    const pb::PBAgsIdentifyFeature feature =
        Shown(Sprintf(R"({"layerName": "Sub", "displayFieldName": %q,
                          "attributes": {"sted": "ØVRE OG NEDRE", "nr": 7, "tom": 0},
                          "geometry": {"rings": [[[0,0],[0,100],[250,100],[250,0],[0,0]]]}})",
                      display_field),
              Sprintf(R"({"Name": "Sub", %s})", service));
    EXPECT_EQ(feature.attributes_size(), 2);  // The area is not among them.
    return feature.subtitle();
  };
  // The service's template comes before the result's display field, and can use the computed area.
  EXPECT_EQ(subtitle("nr", R"("RenderDisplayFieldName": "{{nr}}: {{Areal}}")"), "7: 25.0 da");
  // A template that renders to nothing still decides, and leaves the subtitle empty. Only a broken
  // one, as in the next case, gives way to the display field.
  EXPECT_EQ(subtitle("nr", R"("RenderDisplayFieldName": "{{none}}")"), "");
  EXPECT_EQ(subtitle("nr", R"("RenderDisplayFieldName": "{{#open}}")"), "7");
  // The result's display field holds zero, so the service's own field is used, with its capitals
  // toned down. When that says nothing either, the layer name is left.
  EXPECT_EQ(subtitle("tom", R"("DisplayFieldName": "sted")"), "Øvre Og Nedre");
  EXPECT_EQ(subtitle("", R"("DisplayFieldName": "tom")"), "Sub");
}

TEST(AgsTest, SummarisesWellKnownAttributes) {
  // In the first case an empty text and a number are passed over, and the title alone is the
  // summary. In the second, 12.9 is cut to 12 and joined with the "3". In the third, gardsnr lacks
  // its bruksnr and is left out, 2.5 becomes 2, and "null" and 0 are skipped. The last has no
  // known attribute.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"navn": "", "name": 5, "title": "Lia", "kommune": "Elverum"})", "Lia"},
      {R"({"gardsnr": 12.9, "bruksnr": "3", "beskrivelse": "Skog", "kommune": "Elverum",
           "matrikkelnummer": 1})",
       "gnr/bnr: 12/3, beskrivelse: Skog, kommune: Elverum"},
      {R"({"gardsnr": 12, "festenr": 2.5, "vernetype": "null", "kommune": 0})", "festenr: 2"},
      {R"({"other": 1})", "fallback"},
  };
  for (const auto& [attributes, summary] : cases) {
    EXPECT_EQ(AttributeSummary(ParseJson<ValueMap>(attributes).value(), "fallback"), summary);
  }
}

TEST(WmsTest, BuildsTheUrl) {
  const geometry::Extent extent = Screen({260'050, 6'650'050, {.Wkid = 25833}}, 100).extent;
  mapservices::WmsService service{.Layers = "a,b", .Url = "https://w/wms"};
  // Large coordinates come out in exponent form, 6650000 as 6.65e+06, with the plus sign escaped.
  // The odd height of 301 shows that the pixel row is halved downwards, to 150.
  EXPECT_EQ(WMSGetFeatureInfoURL(service, extent, 500, 301),
            "https://w/wms?BBOX=260000%2C6.65e%2B06%2C260100%2C6.6501e%2B06&CRS=EPSG%3A25833"
            "&HEIGHT=301&INFO_FORMAT=text%2Fhtml&LAYERS=a%2Cb&QUERY_LAYERS=a%2Cb"
            "&REQUEST=GetFeatureInfo&SERVICE=WMS&STYLES=&VERSION=1.3.0&WIDTH=500&i=250&j=150");

  // Here the URL already ends in "?". The test cuts off exactly that URL, so a second "?" would
  // stick to the first key and BBOX would not be found.
  service = {.Layers = "a", .IdentifyLayers = "c", .Url = "https://w/wms?", .FeatureCount = 5};
  const auto query = http::Query::Parse(
      text::TrimPrefix(WMSGetFeatureInfoURL(service, extent, 500, 500), service.Url));
  EXPECT_TRUE(query.Has("BBOX"));
  EXPECT_EQ(query.Get("QUERY_LAYERS"), "c");
  EXPECT_EQ(query.Get("FEATURE_COUNT"), "5");
}

TEST(WmsTest, TellsAnEmptyAnswer) {
  // The columns are the body, the phrases of which one must be present, the phrases that mean no
  // result, and the expected verdict. "Stor Gran" shows that the first list decides alone when it
  // has phrases. "Ingentreff" shows that the second is matched with tags and white space removed,
  // so "Ingen treff" with its space finds nothing. In "<treff>1 < 2" the word stands only inside a
  // tag, and does not count.
  const struct {
    const char *body, *only, *none;
    bool empty;
  } cases[] = {
      {"", "", "", true},
      {"<p>WMS server error</p>", "server", "", true},
      {"<html><body>\n \t</body></html>", "", "", true},
      {"<table>Gran</table>", "", "", false},
      {"<table>Gran</table>", "Furu|Eik", "", true},
      {"<table>Stor Gran</table>", "Furu|Stor Gran", "Gran", false},
      {"<p>Ingen <b>treff</b></p>", "", "Nei|Ingentreff", true},
      {"<p>Ingen treff</p>", "", "Ingen treff", false},
      {"<treff>1 < 2", "", "treff", false},
      // A separator at an end or doubled names no phrase, which would match every page.
      {"<table>Gran</table>", "", "Ingen treff|", false},
      {"<table>Gran</table>", "Myr||Torv", "", true},
      {"<table>Gran</table>", "|", "Gran", true},
  };
  for (const auto& [body, only, none, empty] : cases) {
    const mapservices::WmsService service{.NoResultsIfBodyContains = none,
                                          .OnlyResultsIfBodyContains = only};
    EXPECT_EQ(WMSIdentifyBodyIsEmpty(body, &service), empty) << body;
  }
  // Without a service there are no phrases to look for, and a body with text is not empty.
  EXPECT_FALSE(WMSIdentifyBodyIsEmpty("x", nullptr));
}

TEST(WmsTest, PutsTheViewportTagsInTheHeadOrInFront) {
  const std::string tags = WithViewportTags("");
  // Pins the length of the tags, so a change to their text has to be made here too.
  EXPECT_EQ(tags.size(), 228u);
  EXPECT_THAT(tags, StartsWith(R"(<meta name="viewport")"));
  EXPECT_EQ(WithViewportTags("<p>"), tags + "<p>");
  // Only the first head tag gets them.
  EXPECT_EQ(WithViewportTags("a<head>b<head>"), "a<head>" + tags + "b<head>");
}

TEST(NewFeatureDefaultsTest, OverlaysCopiedFieldsAndThenTemplates) {
  // "art" comes twice to show that the last value wins, and the attribute "title" competes with
  // the feature's own title. "both" is first copied from "nr" and then overwritten by its
  // template. There is no layer name, so {{layerName}} falls back to the operation's source.
  auto request = ParseJson<pb::ResolveCreateFeatureFromIdentifyDefaultsRequest>(R"({
    "baseDefaults": {"kept": "base", "blank": "base", "copied": "base", "both": "base"},
    "identifyFeature": {"GlobalId": "g1", "Title": "Own", "Subtitle": "A & B", "Attributes": [
      {"Key": "art", "Value": "Furu"}, {"Key": "art", "Value": "Gran"}, {"Key": "nr", "Value": "0"},
      {"Key": "Area", "Value": " 1234,56"}, {"Key": "Length", "Value": "abc"},
      {"Key": "title", "Value": "Attribute"}, {"Key": "note", "Value": "NULL"}]},
    "operation": {
      "source": "Vern",
      "copyFields": {"art": "copied", "_globalId": "parent", "absent": "kept", "nr": "both"},
      "copyTemplates": [
        {"targetField": "both", "template": "{{Area}}  {{Length}} – {{nr}} / {{note}}"},
        {"targetField": "blank", "template": " {{absent}} - ; "},
        {"targetField": "names", "template": "{{layerName}}: {{title}}, {{{subtitle}}}"},
        {"targetField": "plain", "template": "{{subtitle}} <{{art}}>"},
        {"targetField": "broken", "template": "{{#open}} -"}]}})")
                     .value();
  const auto defaults = ResolveCreateFeatureFromIdentifyDefaults(request).defaults();
  // The defaults are stored as they are, so a plain placeholder is not escaped for HTML either.
  EXPECT_EQ(defaults.at("plain"), "A & B <Gran>");
  // "both" renders as "1234.6  abc –  / " before its spaces are collapsed and its end trimmed.
  // "blank" trims to nothing and "kept" has no source attribute, so both stay at the base value.
  EXPECT_THAT(defaults, UnorderedElementsAre(
                            Pair("kept", "base"), Pair("blank", "base"), Pair("copied", "Gran"),
                            Pair("parent", "g1"), Pair("both", "1234.6 abc"),
                            Pair("names", "Vern: Attribute, A & B"), Pair("plain", "A & B <Gran>"),
                            Pair("broken", "{{#open}}")));

  request.clear_identifyfeature();
  // Just the four base defaults are left: neither copied fields nor templates apply without a
  // feature.
  EXPECT_THAT(ResolveCreateFeatureFromIdentifyDefaults(request).defaults(),
              ::testing::AllOf(::testing::SizeIs(4), ::testing::Each(Pair(::testing::_, "base"))));
}

}  // namespace
}  // namespace ovra::identify
