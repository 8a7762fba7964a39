/*
 * Reads small JSON documents into messages and checks what comes of them: the text form of the
 * message, a part of the error, or the JSON written back. Two tables cover reading into
 * pb::Config, one for documents that are taken and one for those that are refused. Further tests
 * send a document through ParseJson and then ToJson, so that a change on either side shows, and
 * the last ones mix messages with records and capture the log.
 */
#include "schema/json/message_json.h"

#include <limits>
#include <vector>

#include "schema/messages/messages.h"
#include "schema/wire/log_text.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Serves both tables, with a different meaning of `expected`: Accepted compares it with the whole
// text form, while Refused looks for it within the error.
struct DocumentCase {
  const char* document;
  const char* expected;
};

// Several cases sit on a limit. 9007199254740993 is 2^53 + 1, which would end in 2 if it passed
// through a double, and 4294967295 is the largest uint32. Of two lists under one key the second
// replaces the first, so "b" alone remains. A later null leaves `name` at "N", since that field
// has no presence, but removes `sync`, which has.
TEST(ConfigDocument, Accepted) {
  // With the text form of what each one reads as.
  const DocumentCase kCases[] = {
      {"null", ""},
      {"{}", ""},
      // Keys.
      {R"({"EnabledFeatures": ["a", "b"]})", R"(enabledfeatures: "a" enabledfeatures: "b")"},
      {R"({"nope": {"deep": [1, {}]}, "name": "N"})", R"(name: "N")"},
      {R"({"map": {"_til info": "note"}})", "map { }"},
      {R"({"customConfigObjects": {"configCustomBiologyServiceEmail": {}}})",
       "customConfigObjects { }"},
      {R"({"map": {"layers": [{"URL": "u"}]}})", R"(map { layers { url: "u" } })"},
      {R"({"enabledfeatures": ["a"], "enabledfeatures": ["b"]})", R"(enabledfeatures: "b")"},
      // Numbers.
      {R"({"sync": {"intervalMinutes": 5}})", "sync { intervalMinutes: 5 }"},
      {R"({"sync": {"intervalMinutes": 9007199254740993}})",
       "sync { intervalMinutes: 9007199254740993 }"},
      {R"({"sync": {"collections": [{"batchSize": 4294967295}]}})",
       "sync { collections { batchSize: 4294967295 } }"},
      {R"({"purchaseOrderPresets": {"defaultOrders": [{"head": {"SellerPartyVSYSNum": 12345678901}}]}})",
       "purchaseOrderPresets { defaultOrders { head { SellerPartyVSYSNum: 12345678901 } } }"},
      {R"({"controlCountRules": {"minArea": 5, "fixedCount": -2147483648}})",
       "controlCountRules { minArea: 5 fixedCount: -2147483648 }"},
      {R"({"controlCountRules": {"minArea": 25e-1}})", "controlCountRules { minArea: 2.5 }"},
      {R"({"controlCountRules": {"minArea": 100000000000000000000}})",
       "controlCountRules { minArea: 1e+20 }"},
      // Enums.
      {R"({"createFeatureFromIdentify": [{"targetMode": 1}, {"targetMode": 7}]})",
       "createFeatureFromIdentify { targetMode: ALL_POLYGON_COLLECTIONS } "
       "createFeatureFromIdentify { targetMode: 7 }"},
      // Presence.
      {R"({"map": {"layers": [{"minLevel": 0, "identifyDisabled": false, "section": 0}, {}]}})",
       "map { layers { identifyDisabled: false minLevel: 0 } layers { } }"},
      // Maps.
      {R"({"newFeatureDefaults": [{"values": {"b": "2", "a": "1"}}]})",
       R"(newFeatureDefaults { values { key: "a" value: "1" } values { key: "b" value: "2" } })"},
      // Null.
      {R"({"name": null, "sync": null, "map": {"layers": null, "freeHandPointDistance": null}})",
       "map { }"},
      {R"({"name": "N", "name": null, "sync": {}, "sync": null})", R"(name: "N")"},
      {R"({"enabledfeatures": [null], "reports": [null]})", R"(enabledfeatures: "" reports { })"},
      {R"({"newFeatureDefaults": [{"values": {"a": null}}]})",
       R"(newFeatureDefaults { values { key: "a" value: "" } })"},
  };
  for (const auto& [document, expected] : kCases) {
    SCOPED_TRACE(document);
    const auto config = ParseJson<pb::Config>(document);
    // An unexpected refusal puts its error text into the comparison, so the failure says why the
    // document was not read.
    EXPECT_EQ(config ? wire::LogText(*config) : config.error().text(), expected);
  }
}

// The numbers lie just outside their types: 9223372036854775808 is one more than an int64 holds,
// and 2147483648 one more than an int32. 5.0 and 5e0 are whole in value and still refused for an
// integer, by the way they are written. 12345678901 fails for BuyerPartyVSYSNum though Accepted
// stores it in SellerPartyVSYSNum, because the two fields differ in width. Bad syntax under an
// unknown key fails too, as skipping applies only to values that parse.
TEST(ConfigDocument, Refused) {
  // With a part of the error for each.
  const DocumentCase kCases[] = {
      {"", ""},
      {R"({"name": "N",})", ""},
      {R"({"name": "N"} x)", ""},
      {R"({"nope": tru})", ""},
      {R"({"controlCountRules": {"minArea": 1e999}})", ""},
      {"[]", "as Config"},
      {R"({"name": 5})", "name: cannot read the number 5 as text"},
      {R"({"fillInSellerEmail": "true"})", "fillInSellerEmail: "},
      {R"({"fillInSellerEmail": 1})", "fillInSellerEmail: "},
      {R"({"sync": []})", "sync: "},
      {R"({"enabledfeatures": "a"})", "enabledfeatures: "},
      {R"({"enabledfeatures": ["a", ["b"]]})", "enabledfeatures[1]: "},
      {R"({"sync": {"intervalMinutes": "5"}})", "sync.intervalMinutes: "},
      {R"({"sync": {"intervalMinutes": 5.5}})", "sync.intervalMinutes: "},
      {R"({"sync": {"intervalMinutes": 5.0}})", "sync.intervalMinutes: "},
      {R"({"sync": {"intervalMinutes": 5e0}})", "sync.intervalMinutes: "},
      {R"({"sync": {"intervalMinutes": 9223372036854775808}})", "sync.intervalMinutes: "},
      {R"({"sync": {"collections": [{}, {"batchSize": -1}]}})",
       "sync.collections[1].batchSize: cannot read the number -1 as uint32"},
      {R"({"purchaseOrderPresets": {"defaultOrders": [{"head": {"BuyerPartyVSYSNum": 12345678901}}]}})",
       "BuyerPartyVSYSNum: "},
      {R"({"controlCountRules": {"fixedCount": 2147483648}})", "fixedCount: "},
      {R"({"controlCountRules": {"minArea": "5"}})", "minArea: "},
      {R"({"createFeatureFromIdentify": [{"targetMode": "ALL_POLYGON_COLLECTIONS"}]})",
       "targetMode: "},
      {R"({"createFeatureFromIdentify": [{"copyFields": {"a": 1}}]})", "copyFields.a: "},
      {R"({"createFeatureFromIdentify": [{"copyFields": []}]})", "copyFields: "},
  };
  for (const auto& [document, expected] : kCases) {
    EXPECT_THAT(ParseJson<pb::Config>(document), FailsWith(expected)) << document;
  }
}

// Reads JSON as an M and writes it again. A refused document yields its error text, which then
// shows up in the caller's comparison; writing is expected to succeed.
template <class M>
std::string Rewritten(std::string_view json) {
  const auto message = ParseJson<M>(json);
  if (!message) return message.error().text();
  return ToJson(*message).value();
}

// `admin` is kept as {} because a message field that is set counts even when nothing is in it,
// while the empty list `reports` goes. Likewise `minLevel` has presence and keeps its 0, but
// `minscale` loses it. The map names "b" twice and the later "2" wins. `collections` comes before
// `intervalMinutes` although the input has them the other way round.
TEST(MessageJson, WritesDeclaredNamesInDeclaredOrderWithoutZeroValues) {
  EXPECT_EQ(Rewritten<pb::Config>(R"({
      "orgnum": "1", "name": "", "fillInSellerEmail": false, "reports": [], "admin": {},
      "environmentCheck": {}, "newFeatureDefaults": [{"values": {"b": "", "a": "1", "b": "2"}}],
      "map": {"tilInfo": "i", "layers": [{"URL": "u", "minLevel": 0, "minscale": 0}]},
      "sync": {"intervalMinutes": 5, "collections": [{"identity": {"cardinality": 2}}]}})"),
            R"({"admin":{},"environmentCheck":{},)"
            R"("newFeatureDefaults":[{"values":{"a":"1","b":"2"}}],)"
            R"("map":{"tilInfo":"i","layers":[{"minLevel":0,"url":"u"}]},"orgNum":"1",)"
            R"("sync":{"collections":[{"identity":{"cardinality":2}}],"intervalMinutes":5}})");
}

TEST(MessageJson, WritesOnlyReceiversAndConfiguredDefaultsWhole) {
  EXPECT_EQ(Rewritten<pb::ConfigEmail>(R"({"to": [{}]})"), R"({"to":[{"name":"","email":""}]})");
  EXPECT_EQ(Rewritten<pb::ConfigUserAppSetting>(R"({"defaultValue": {}})"),
            R"({"defaultValue":{"boolValue":false}})");
  // The contrast to the case above: this value's type is not one that is written whole, so its
  // false is left out and only the braces remain.
  EXPECT_EQ(Rewritten<pb::PBSetting>(R"({"id": "k", "value": {"boolValue": false}})"),
            R"({"id":"k","value":{}})");
}

// "/wA=" stands for the bytes FF 00, which are not valid UTF-8 and end in a zero byte, so neither
// text handling nor a C string would carry them. `intVal` keeps its 0 because a member of a oneof
// has presence. The null among the features becomes 0 and holds its place, so 33 stays third.
TEST(MessageJson, CarriesBytesFloatsOneofsAndListsOfNumbers) {
  EXPECT_EQ(Rewritten<pb::PBValue>(R"({"blobVal": "/wA="})"), R"({"blobVal":"/wA="})");
  EXPECT_EQ(Rewritten<pb::PBValue>(R"({"intVal": 0})"), R"({"intVal":0})");
  EXPECT_EQ(Rewritten<pb::PBElevation>(R"({"percent": 0.1})"), R"({"percent":0.1})");
  EXPECT_EQ(Rewritten<companypb::Company>(R"({"features": [1, null, 33]})"),
            R"({"features":[1,0,33]})");

  EXPECT_THAT(ParseJson<pb::PBValue>(R"({"blobVal": "?"})"), FailsWith("as base64"));
  // 1e39 is an ordinary double but lies above the largest float, about 3.4e38.
  EXPECT_THAT(ParseJson<pb::PBElevation>(R"({"percent": 1e39})"), FailsWith("as float"));
  pb::PBExtent extent;
  // JSON has no way to write NaN, so this has to end in an error and not in a document.
  extent.set_xmax(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(ToJson(extent));
}

// Escaping and indentation belong to the writer's options; messages go through the same writer and
// follow them, with "<&>" escaped unless that is turned off.
TEST(MessageJson, FollowsTheWritersLayout) {
  pb::Config config;
  config.add_enabledfeatures("<&>");
  EXPECT_EQ(ToJson(config).value(), R"({"enabledfeatures":["\u003c\u0026\u003e"]})");
  EXPECT_EQ(ToJson(config, {.indent = "    ", .escape_html = false}).value(),
            "{\n    \"enabledfeatures\": [\n        \"<&>\"\n    ]\n}");
}

// A plain record with messages inside a vector, to show that the two kinds nest.
struct Order {
  std::string Owner;
  std::vector<svc::JobId> Jobs;
};
RECORD(Order) = {FIELD(Owner, "owner"), FIELD(Jobs, "jobs")};

TEST(MessageJson, MixesWithRecordsListsAndValues) {
  const std::string json = R"({"owner":"o","jobs":[{"globalId":"g","collection":"c"},{}]})";
  ASSERT_OK_AND_ASSIGN(const Order order, ParseJson<Order>(json));
  EXPECT_EQ(order.Jobs.at(0).collection(), "c");
  // The second job has no field set and must come back as {}, not vanish from the list.
  EXPECT_EQ(ToJson(order).value(), json);

  ASSERT_OK_AND_ASSIGN(const ValueMap job, StructToMap(order.Jobs[0]));
  EXPECT_EQ(job.at("globalId").AsText(), "g");

  pb::PBMunicipalities list;
  ASSERT_OK(ReadJson(R"({"codes": [{"code": "0301", "parentCode": null}]})", list));
  // Writes the bare repeated field, so the result is an array without an object around it. The
  // null `parentCode` set nothing and is absent.
  EXPECT_EQ(ToJson(list.codes()).value(), R"([{"code":"0301"}])");
}

TEST(MessageJson, DumpsHoldNoSecrets) {
  pb::PBBox box;
  box.set_ssid("7");
  box.set_password("hunter2");

  // Declared ahead of the dumps, whose lines it is to collect.
  const fixture::LogCapture log;
  JSONDump(box, "Save");
  JSONDumpWarn(box, "Save");
  EXPECT_THAT(log.Lines(), ElementsAre(R"(DEBUG Save {"ssid":"7"})", R"(WARN Save {"ssid":"7"})"));
  EXPECT_THAT(DebugStruct(box), Not(HasSubstr("hunter2")));
  EXPECT_THAT(ToJson(box).value(), HasSubstr("hunter2")) << "JSON for a peer is complete";
}

}  // namespace
}  // namespace ovra
