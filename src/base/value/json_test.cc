/*
 * Exercises reading, merging, writing and the helpers of json_util.h on a few records that between
 * them have many kinds of member. Most tests go through ReadAndWrite(), which turns text into a
 * value and back and gives the error's text if reading fails, so one comparison of strings covers
 * both directions. The expected texts depend on the writer's fixed order: fields as declared, map
 * keys sorted.
 */
#include "base/value/json.h"

#include <cmath>
#include <unordered_map>

#include "base/oqtime/zone.h"
#include "base/text/utf8.h"
#include "base/value/json_util.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra {
namespace {

using ::testing::ElementsAre;

// Read and written as its number. The range of uint8_t is what counts, not the enumerators: 9 is
// taken and 256 refused.
enum class Level : uint8_t { kLow, kHigh };

// Holds itself in two ways, through a Box and through an optional list, so that nested paths and
// forms can be tested.
struct Symbol {
  std::string Type;
  std::vector<double> Color;
  std::optional<int64_t> Size;
  Box<Symbol> Outline;
  std::optional<std::vector<Symbol>> Layers;
  Value Extra;
};
// With kOmitEmpty on every field, a default Symbol is written as {}.
RECORD(Symbol) = {
    FIELD(Type, "type", kOmitEmpty),     FIELD(Color, "color", kOmitEmpty),
    FIELD(Size, "size", kOmitEmpty),     FIELD(Outline, "outline", kOmitEmpty),
    FIELD(Layers, "layers", kOmitEmpty), FIELD(Extra, "extra", kOmitEmpty),
};

// Has members of many kinds, among them a shared constant record, fixed arrays, and maps with text
// and integer keys.
struct Layer {
  bool Visible = false;
  int32_t Id = 0;
  uint64_t Count = 0;
  float Opacity = 0;
  Level Priority = Level::kLow;
  std::chrono::seconds Interval{};
  Bytes Image;
  Time Edited;
  RawJson Raw;
  Symbol Main;
  std::shared_ptr<const Symbol> Shared;
  std::vector<Symbol> Symbols;
  std::optional<TextList> Tags;
  std::vector<std::array<double, 2>> Path;
  std::unordered_map<std::string, Symbol> Named;
  std::map<int, std::string> Numbered;
  std::string Local;
};
// Visible has no key of its own and goes by the member's name. Local is kept out of JSON in both
// directions by kNoJson.
RECORD(Layer) = {
    FIELD(Visible),
    FIELD(Id, "id"),
    FIELD(Count, "count"),
    FIELD(Opacity, "opacity"),
    FIELD(Priority, "priority"),
    FIELD(Interval, "interval"),
    FIELD(Image, "image"),
    FIELD(Edited, "edited"),
    FIELD(Raw, "raw"),
    FIELD(Main, "main", kOmitEmpty),
    FIELD(Shared, "shared"),
    FIELD(Symbols, "symbols"),
    FIELD(Tags, "tags"),
    FIELD(Path, "path", kNullWhenEmpty),
    FIELD(Named, "named"),
    FIELD(Numbered, "numbered"),
    FIELD(Local, "local", kNoJson),
};

// A read that fails gives its message, to be compared like any result. A write is expected to
// succeed.
template <class T>
std::string ReadAndWrite(std::string_view json) {
  const auto read = ParseJson<T>(json);
  return read ? ToJson(*read).value() : read.error().text();
}

TEST(Json, RoundTripsEveryKindOfMember) {
  // "raw" keeps its own order and its 5.0, while the entries of the unordered map "named" must
  // come out sorted.
  const std::string json =
      R"({"Visible":true,"id":-7,"count":18446744073709551615,"opacity":0.1,"priority":9,)"
      R"("interval":30,"image":"AP8=","edited":"2024-05-17T12:00:00.5Z","raw":{"b":5.0,"a":[1]},)"
      R"("main":{"type":"ø","size":0,"outline":{"layers":[{"extra":false}]}},)"
      R"("shared":{"color":[1,0.5]},"symbols":[{},{"extra":{"a":null,"b":1e+21}}],"tags":[],)"
      R"("path":[[1,2],[3,4]],"named":{"a":{},"b":{},"c":{}},"numbered":{"-1":"x","2":"y"}})";
  EXPECT_EQ(ReadAndWrite<Layer>(json), json);

  ASSERT_OK_AND_ASSIGN(const auto layer, ParseJson<Layer>(json));
  // "AP8=" stands for the bytes 00 and FF. The length is given because the zero would otherwise
  // end the literal.
  EXPECT_EQ(layer.Image.data, std::string("\0\xFF", 2));
  EXPECT_EQ(layer.Edited, oqtime::Date(2024, 5, 17, 12) + 500ms);
  EXPECT_EQ(layer.Interval, 30s);

  Layer copy;
  // Copies through the description of the type and not through operator=, so each kind of member
  // has to be handled; equal text shows that none was lost.
  Ref(copy).Assign(layer);
  EXPECT_EQ(ToJson(copy), json);
  Ref(copy).Clear();
  EXPECT_TRUE(ConstRef(copy).IsEmpty());
}

TEST(Json, WritesEmptyMembers) {
  const std::string empty =
      R"({"Visible":false,"id":0,"count":0,"opacity":0,"priority":0,"interval":0,"image":"",)"
      R"("edited":"0001-01-01T00:00:00Z","raw":null,"main":{},"shared":null,"symbols":[],)"
      R"("tags":null,"path":null,"named":{},"numbered":{}})";
  // Local is set to show that it is not written. "main" appears as {} in spite of kOmitEmpty,
  // since a record is not left out for having nothing in it.
  EXPECT_EQ(ToJson(Layer{.Local = "x"}), empty);
  EXPECT_EQ(ReadAndWrite<Layer>(empty), empty);
  // A Box that holds an empty record counts as present, so "outline" stays, while the empty text
  // and lists are dropped.
  EXPECT_EQ(ReadAndWrite<Symbol>(R"({"type":"","color":[],"layers":[],"outline":{}})"),
            R"({"outline":{}})");
}

TEST(Json, MergesIntoTheRecordGiven) {
  ASSERT_OK_AND_ASSIGN(const auto before, ParseJson<Layer>(R"({
      "id": 1, "count": 2, "tags": ["a"], "main": {"type": "m"}, "shared": {"type": "s"},
      "symbols": [{"type": "a"}, {}], "named": {"a": {"type": "a"}, "b": {"type": "b"}}})"));
  // The copy shares its Shared symbol with `before`, which the check of before.Shared below relies
  // on.
  Layer layer = before;
  ASSERT_OK(ReadJson(R"({
      "id": null, "tags": null, "local": "x", "unknown": [{"id": 9}], "main": {"size": 1},
      "shared": {"size": 2}, "symbols": [{"size": 3}], "named": {"b": {"size": 4}},
      "path": [[1], [2, 3, 4], null]})",
                     layer));
  // Null left Id and Tags as they were, and nothing follows the tags because "local" was not read.
  EXPECT_EQ(Sprint(layer.Id, layer.Count, layer.Tags, layer.Local), "1 2 [a]");
  EXPECT_EQ(ToJson(layer.Main), R"({"type":"m","size":1})");
  EXPECT_EQ(ToJson(layer.Shared), R"({"type":"s","size":2})");
  // Reading into a shared record must not change it for its other holders: `layer` has its own by
  // now.
  EXPECT_EQ(ToJson(before.Shared), R"({"type":"s"})");
  // The new list has no trace of the old "type":"a", and the entry "b" below is likewise replaced
  // and not merged. The entry "a", which the text does not mention, stays.
  EXPECT_EQ(ToJson(layer.Symbols), R"([{"size":3}])");
  EXPECT_EQ(ToJson(layer.Named), R"({"a":{"type":"a"},"b":{"size":4}})");
  // A short element is filled up with zeros, a long one is cut, and null leaves both numbers at
  // zero.
  EXPECT_EQ(ToJson(layer.Path), "[[1,0],[2,3],[0,0]]");
}

TEST(Json, NamesThePathOfAWrongKind) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"[]", "cannot read a list as Layer"},
      {R"({"id":5.0})", "id: cannot read the number 5.0 as int32"},
      {R"({"id":2147483648})", "id: cannot read the number 2147483648 as int32"},
      {R"({"id":"5"})", "id: cannot read a text as int32"},
      {R"({"count":-1})", "count: cannot read the number -1 as uint64"},
      {R"({"priority":256})", "priority: cannot read the number 256 as uint8"},
      {R"({"opacity":1e39})", "opacity: cannot read the number 1e+39 as float"},
      {R"({"visible":1})", "Visible: cannot read the number 1 as bool"},
      {R"({"tags":{}})", "tags: cannot read an object as list of text"},
      {R"({"symbols":[{},{"outline":{"color":[1,true]}}]})",
       "symbols[1].outline.color[1]: cannot read a bool as double"},
      {R"({"named":{"k":{"type":7}}})", "named.k.type: cannot read the number 7 as text"},
      {R"({"numbered":{"1x":""}})", R"(numbered: cannot read the key "1x" as an integer)"},
      {R"({"image":"!"})", "image: illegal base64 data at input byte 0"},
      {R"({"edited":"today"})", "edited: parsing time"},
  };
  for (const auto& [json, error] : cases) {
    // Only the start is compared, because the message about the time goes on after "parsing time".
    EXPECT_THAT(ReadAndWrite<Layer>(json), ::testing::StartsWith(std::string(error)));
  }
}

TEST(Json, ReadsOnAfterAWrongKindButNothingOfBrokenText) {
  Symbol symbol;
  // Both "color" and "layers" are wrong, and the first is reported. "type" between them is still
  // read.
  EXPECT_THAT(ReadJson(R"({"color":1,"type":"a","layers":2})", symbol), FailsWith("color:"));
  // The text breaks off, so parsing fails before anything is stored and Type stays "a" and not
  // "b".
  EXPECT_THAT(ReadJson(R"({"type":"b",)", symbol), FailsWith("invalid JSON"));
  EXPECT_EQ(symbol.Type, "a");
}

// Two of the keys differ only in case, and the third has a letter outside ASCII.
struct Keys {
  int Lower = 0;
  int Upper = 0;
  int Year = 0;
};
RECORD(Keys) = {FIELD(Lower, "id"), FIELD(Upper, "ID"), FIELD(Year, "år")};

// The same members under the stricter rule, taken over from the base.
struct ExactKeys : Keys {};
RECORD(ExactKeys, kExactKeys) = {EMBED_BASE(Keys)};

TEST(Json, MatchesKeysExactlyAndThenWithoutCase) {
  constexpr std::string_view kJson = R"({"ID":1,"Id":2,"ÅR":3})";
  // "ID" has an exact match in Upper. "Id" has none, so case is ignored and it lands in Lower;
  // "ÅR" finds "år" in the same way.
  EXPECT_EQ(ReadAndWrite<Keys>(kJson), R"({"id":2,"ID":1,"år":3})");
  // Under kExactKeys "Id" and "ÅR" are unknown keys and are skipped.
  EXPECT_EQ(ReadAndWrite<ExactKeys>(kJson), R"({"id":0,"ID":1,"år":0})");
}

// Both this record and the embedded one have a field with the key "id".
struct Embedding {
  int First = 0;
  ExactKeys Inner;
  std::string Id;
};
RECORD(Embedding) = {FIELD(First), EMBED(Inner), FIELD(Id, "id")};

TEST(Json, FlattensEmbeddedRecordsAndLetsTheOuterFieldWin) {
  // "id" goes to the outer Id, and the embedded Lower is neither read nor written. The other
  // embedded fields stand where Inner is declared, between First and Id.
  EXPECT_EQ(ReadAndWrite<Embedding>(R"({"id":"x","ID":2,"år":3,"First":4})"),
            R"({"First":4,"ID":2,"år":3,"id":"x"})");
}

// A table with one more key in its written form.
struct Marked {
  std::string Note;
};
RECORD(Marked) = {FIELD(Note, "note", kOmitEmpty)};

void MarshalJSON(JsonWriter& writer, const Marked& marked) {
  writer.BeginObject();
  // Writes the members of the table into the object already begun, which leaves room for a further
  // key before it is ended.
  writer.Fields(marked);
  writer.Key("_marker");
  writer.Bool(true);
  writer.EndObject();
}

// Or just its note.
Status UnmarshalJSON(const JsonNode& node, Marked& marked) {
  // Anything but a text goes to ReadFields(). ReadJson() on `marked` itself would call this
  // function again without end.
  return node.Text() ? ReadJson(node, marked.Note) : ReadFields(node, marked);
}

TEST(Json, UsesATypesOwnForm) {
  // The null never reaches UnmarshalJSON(): the element stays as it was made, with an empty note,
  // and only the marker is written.
  EXPECT_EQ(ReadAndWrite<std::vector<Marked>>(R"(["a",{"note":"b"},null])"),
            R"([{"note":"a","_marker":true},{"note":"b","_marker":true},{"_marker":true}])");
  // The message comes from ReadFields(), and the outer reader adds the index.
  EXPECT_EQ(ReadAndWrite<std::vector<Marked>>("[1]"), "[0]: cannot read the number 1 as Marked");
}

TEST(Json, EscapesTexts) {
  const std::string text = "<a&b> \"\\/\n\t\x01\x7F ø\xE5\u2028";
  EXPECT_EQ(ToJson(text), "\"\\u003ca\\u0026b\\u003e \\\"\\\\/\\n\\t\\u0001\x7F ø\\ufffd\\u2028\"");
  // This form leaves "<" alone and ends with a line break.
  EXPECT_EQ(ToJsonNoEscape(Value("a<b")), "\"a<b\"\n");
  // Raw JSON is not copied as it stands: spaces go, and escaping reaches its keys too.
  EXPECT_EQ(ToJson(RawJson{R"( {"<": 1} )"}), R"({"\u003c":1})");
}

TEST(Json, Indents) {
  const Value value = ValueMap{
      {"b", ValueList{1, ValueMap{}}}, {"a", TextList{}}, {"c", ValueMap{{"d", Bytes{"a"}}}}};
  // Empty lists and objects stay on one line, and bytes inside a Value are written as base64.
  EXPECT_EQ(ToJson(value, {.indent = "  "}), R"({
  "a": [],
  "b": [
    1,
    {}
  ],
  "c": {
    "d": "YQ=="
  }
})");
}

// Can point to itself, which no JSON text can show.
struct Ring {
  std::shared_ptr<Ring> Next;
};
RECORD(Ring) = {FIELD(Next)};

TEST(Json, RefusesWhatCannotBeWritten) {
  EXPECT_THAT(ToJson(Symbol{.Color = {NAN}}), FailsWith("cannot write NaN"));
  EXPECT_THAT(ToJson(Layer{.Opacity = INFINITY}), FailsWith("cannot write +Inf"));
  // Raw text is checked when it is written, so broken JSON cannot slip into the result.
  EXPECT_THAT(ToJson(Layer{.Raw = {"{"}}), FailsWith("invalid JSON"));

  auto ring = std::make_shared<Ring>();
  ring->Next = ring;
  // The writer gives up at a certain depth, where following the ring would never end.
  EXPECT_THAT(ToJson(ring), FailsWith("deep"));
  // Breaks the ring, as its count would otherwise never reach zero and the memory would leak.
  ring->Next.reset();
}

TEST(Json, ReadsALocalizedError) {
  // The key that was not sent stays empty and is written all the same.
  EXPECT_EQ(ReadAndWrite<LocalizedError>(R"({"en":"b"})"), R"({"no_NB":"","en":"b"})");
}

TEST(JsonUtil, ConvertsThroughJson) {
  const Symbol symbol = {.Type = "a", .Size = 5};
  // Size is an integer in the record and comes back as the double 5.0, since the conversion goes
  // through JSON.
  const ValueMap untyped = {{"type", "a"}, {"size", 5.0}};
  EXPECT_EQ(StructToMap(symbol), untyped);
  EXPECT_EQ(StructToArrMap(std::vector{symbol}), std::vector{untyped});
  EXPECT_THAT(StructToMap(symbol.Color), FailsWith("cannot read a list"));

  Layer layer;
  // The double 5.0 is written as 5, so an int32 accepts it; 2.5 below is refused. "ID" finds "id"
  // without regard to case, and the bytes travel as base64.
  ASSERT_OK(JSONCopy(ValueMap{{"ID", 5.0}, {"opacity", 1}, {"image", Bytes{"\xFF"}}}, layer));
  EXPECT_EQ(Sprint(layer.Id, layer.Opacity), "5 1");
  EXPECT_EQ(layer.Image.data, "\xFF");
  EXPECT_THAT(JSONCopy(ValueMap{{"id", 2.5}}, layer), FailsWith("2.5"));
}

TEST(JsonUtil, DumpsToTheLog) {
  const fixture::LogCapture log;
  const std::string text(3000, 'x');
  JSONDump(text, "job %d", 7);
  // The counts expected below tell the two dumps apart. For JSONDump(), 13 + 1964 + 35 = 2012,
  // which is 12 for "DEBUG job 7 " and 2000 of the dump. For JSONDumpWarn(), 10 + 1966 + 1035 =
  // 3011, which is 9 for "WARN job " and all 3002 of the quoted text.
  JSONDumpWarn(text, "job");
  // Logged as a warning even though JSONDump() otherwise writes at debug level.
  JSONDump(Value(NAN), "job");
  // What cannot be written may hold a name: the line gives the label and the cause alone.
  JSONDump(ValueMap{{"owner", "Kari Nordmann"}, {"area", NAN}}, "stand");
  // Both dumps are longer than a log line may be, so both end where the log cuts every line.
  EXPECT_THAT(log.Lines(),
              ElementsAre("DEBUG job 7 \"" + text.substr(0, 1964) + "... (skipped 35 characters)",
                          "WARN job \"" + text.substr(0, 1966) + "... (skipped 1035 characters)",
                          "WARN Unable to dump json of job: cannot write NaN as JSON",
                          "WARN Unable to dump json of stand: cannot write NaN as JSON"));
  EXPECT_EQ(DebugStruct(TextList{"a"}), "[\n\t\"a\"\n]");
}

// A line that a blanked secret makes short enough is not cut again by the log, so the dump's own
// cut must fall at the start of a character.
TEST(JsonUtil, ADumpEndsAtTheStartOfACharacter) {
  const fixture::LogCapture log;
  const std::string secret(100, 'S');
  log::BlankInEveryLine(secret, "s");
  std::string text = secret;
  // The quote and the secret take 101 bytes, so each two-byte "æ" starts at an odd offset and a
  // cut at 2000 bytes would split one.
  for (int i = 0; i < 1000; ++i) text += "æ";
  JSONDump(text, "job");
  // Stops the test here if there is no line, as the checks below index the first.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(text::IsValidUtf8(log.Lines()[0])) << log.Lines()[0].substr(1890);
  EXPECT_TRUE(log.Lines()[0].starts_with("DEBUG job \"sææ")) << log.Lines()[0].substr(0, 20);
  // DebugStruct() gives a string in any case, so a failure is told in that string.
  EXPECT_EQ(DebugStruct(Value(NAN)), "Unable to log struct: cannot write NaN as JSON");
}

}  // namespace
}  // namespace ovra
