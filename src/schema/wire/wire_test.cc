/*
 * Fixes the binary form of messages byte by byte, and the rules that Encode, AppendField, Decode
 * and LogText keep. Messages are written as text format and bytes as hex, so a case reads as a
 * pair of literals. Many expectations compare the output of LogText, which leaves out secrets and
 * unknown fields, so the expected texts lack them too.
 */
#include "schema/wire/wire.h"

#include <google/protobuf/text_format.h>

#include "base/text/encoding.h"
#include "schema/messages/messages.h"
#include "schema/wire/log_text.h"
#include "testing/check/check.h"

namespace ovra::wire {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A text that does not parse fails the test but still returns, with whatever was read.
template <class M>
M FromText(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

std::string Unhex(std::string_view hex) { return text::HexDecode(hex).value(); }

// Hosts, servers and stored data rely on these bytes.
template <class M>
void ExpectEncoding(const std::string& text, std::string_view hex) {
  // Names the case in the failures of the assertions below, which share their lines among all
  // callers.
  SCOPED_TRACE(text);
  ASSERT_OK_AND_ASSIGN(const std::string bytes, Encode(FromText<M>(text)));
  // Encoding is compared with the literal, and decoding starts from the literal too, so an error
  // made alike in both directions cannot cancel out.
  EXPECT_EQ(text::HexEncode(bytes), hex);
  ASSERT_OK_AND_ASSIGN(const M decoded, Decode<M>(Unhex(hex)));
  EXPECT_EQ(LogText(decoded), text);
}

TEST(WireFormat, ErrorReply) {
  ExpectEncoding<pb::PBErrorResponse>("", "");
  // E8 80 06 is the tag of field 12301 as a number, F2 80 06 that of field 12302 as text. Numbers
  // this high take three bytes for the tag.
  ExpectEncoding<pb::PBErrorResponse>(R"(isError: true errorMessage: "x")", "e8800601f280060178");
}

// A host tells failure from success by decoding every reply as an error reply first.
TEST(WireFormat, NoOtherMessageHasTheNumbersOfTheErrorReply) {
  // The descriptors lead to every top-level message of the two files, so a message added there
  // later is covered without a change here.
  for (const auto* file :
       {pb::PBErrorResponse::descriptor()->file(), svc::JobId::descriptor()->file()}) {
    for (int i = 0; i < file->message_type_count(); ++i) {
      const auto* type = file->message_type(i);
      if (type == pb::PBErrorResponse::descriptor()) continue;
      EXPECT_FALSE(type->FindFieldByNumber(12301) || type->FindFieldByNumber(12302))
          << type->full_name();
    }
  }
}

TEST(WireFormat, HostEvents) {
  // An empty message that is set still takes two bytes: 62 is field 12 with a length, and 00 is
  // that length. Without them the host could not tell which event came.
  ExpectEncoding<pb::PBCallback>("loggedInCallback { }", "6200");
  ExpectEncoding<pb::PBCallback>("activeContractorOrdersChanged { }", "a20100");
  // The content 18 00 is field 3 with the value false, written out although it is the default.
  ExpectEncoding<pb::PBCallback>("controlFileUploadCallback { uploading: false }", "8a01021800");
  ExpectEncoding<pb::PBCallback>(R"(syncCollectionUpdate { collectionName: "abc" numUpdates: 1 })",
                                 "32070a036162631001");
  ExpectEncoding<pb::PBIdentifyCallback>("Empty { }", "3a00");
}

TEST(WireFormat, SyncExchange) {
  // The largest 64-bit number takes nine bytes of seven bits; with its tag that makes the length
  // 0A.
  ExpectEncoding<pb::PBSyncInput>("PrevSyncLastObject { ObjectVersion: 9223372036854775807 }",
                                  "120a10ffffffffffffffff7f");
  ExpectEncoding<pb::PBSyncInput>("ClientProtocolVersion: 1", "6001");
  // A negative number is written as 64 bits in two's complement, hence ten bytes after the tag.
  ExpectEncoding<pb::PBGeometry>("StyleId: -1", "20ffffffffffffffffff01");
}

// A plain field at its default value would leave no bytes. These track whether they were set, so
// zero, false and the empty text must survive the trip.
TEST(WireFormat, DefaultsAreWrittenOnlyWherePresenceMatters) {
  ExpectEncoding<pb::PBValue>("intVal: 0", "1800");
  ExpectEncoding<pb::PBValue>("tableVal { }", "3200");
  ExpectEncoding<pb::PBValueTableCell>(R"(stringVal: "")", "1200");
  ExpectEncoding<pb::PBAttributeQueryFilter>("int32Val: 0", "1800");
  ExpectEncoding<pb::OvraBoksSessionAndroidRequest>("mpc_reachable: false", "2800");
  ExpectEncoding<pb::ContractorOrder>(R"(locationId: "")", "2a00");
  ExpectEncoding<pb::PBEditConfig>("ObjectNotYetPersisted: true", "3001");
}

TEST(WireFormat, AFeatureReadsAsASlimFeature) {
  const auto feature = FromText<pb::PBFeature>(R"(
      Geometry { GlobalId: "g" } Values { values { fieldId: 1 } } Fields { fields { name: "n" } }
      GeometryType: POINT attachments { canCreate: true } title: "t" editConfig { CanDelete: true }
      EsriSymbolJson: "{}" subtitle: "s")");
  ASSERT_OK_AND_ASSIGN(const std::string bytes, Encode(feature));
  // Fields are matched by number, not by name: "title" arrives as "Title". Fields and GeometryType
  // have no counterpart in the slim message and become unknown fields, which LogText drops.
  ASSERT_OK_AND_ASSIGN(const auto slim, Decode<pb::PBSlimFeature>(bytes));
  EXPECT_EQ(LogText(slim), R"(Geometry { GlobalId: "g" } Values { values { fieldId: 1 } } )"
                           R"(attachments { canCreate: true } Title: "t" )"
                           R"(editConfig { CanDelete: true } EsriSymbolJson: "{}" subtitle: "s")");
}

TEST(Encode, RefusesInvalidUtf8AtAnyDepth) {
  // C3 opens a character of two bytes, and the second is missing.
  const std::string cut = "bl\xC3";

  pb::PBSlimFeature feature;
  feature.mutable_geometry()->set_geom(cut);
  feature.mutable_values()->add_values()->set_doubleval(1.5);
  feature.mutable_values()->add_values()->set_stringval("blåbær");
  // The geometry holds the same cut bytes, but its field is of type bytes and is not checked as
  // text.
  EXPECT_OK(Encode(feature)) << "bytes may hold anything";
  // The message names the inner field, which shows that the check went down through the list of
  // values.
  feature.mutable_values()->add_values()->mutable_stringlistval()->add_values(cut);
  EXPECT_THAT(Encode(feature), FailsWith("common.PBStringList.values contains invalid UTF-8"));

  pb::PBMapViewModel map;
  (*map.mutable_newfeaturedefaults())[cut] = "value";
  // A map travels as repeated entry messages, so its keys are checked like other text fields.
  EXPECT_THAT(Encode(map), FailsWith("invalid UTF-8"));

  pb::PBErrorResponse surrogate;
  // These three bytes would spell U+D800, half of a surrogate pair, which UTF-8 does not allow.
  surrogate.set_errormessage("\xED\xA0\x80");
  EXPECT_THAT(Encode(surrogate), FailsWith("invalid UTF-8"));
}

// Entries appended one by one are the message that holds them, from an empty entry to one whose
// length takes several bytes.
TEST(AppendField, WritesEntriesAsTheMessageThatHoldsThemWould) {
  pb::PBValues values;
  values.add_values();
  values.add_values()->set_stringval("blåbær");
  values.add_values()->set_stringval(std::string(300, 'x'));
  values.add_values()->mutable_stringlistval()->add_values("gran");
  std::string bytes;
  // The number must be that of PBValues.values, since the comparison below is with that field's
  // encoding.
  for (const pb::PBValue& entry : values.values()) ASSERT_OK(AppendField(1, entry, bytes));
  EXPECT_EQ(bytes, Encode(values).value());

  pb::PBValue cut;
  cut.mutable_stringlistval()->add_values("bl\xC3");
  EXPECT_THAT(AppendField(1, cut, bytes),
              FailsWith("common.PBStringList.values contains invalid UTF-8"));
  // The tag and length of the refused entry were already appended when the check failed, so this
  // covers the return to the old size.
  EXPECT_EQ(bytes, Encode(values).value()) << "nothing of the refused entry stays";
}

TEST(Encode, PassesOnWhatTheSchemaDoesNotKnow) {
  // The text "a", then a group around a field 1, then a field 2; neither is valid as text.
  const std::string bytes = Unhex("0a01611b0a01ff1c1201ff");
  // Decoding keeps both unknown fields and encoding puts them back after the known one. The FF
  // bytes pass because the schema has no field that would call them text.
  ASSERT_OK_AND_ASSIGN(const auto message, Decode<pb::PBString>(bytes));
  EXPECT_EQ(message.value(), "a");
  EXPECT_EQ(Encode(message).value(), bytes);
}

TEST(Encode, NestsExactlyAsDeeplyAsDecode) {
  pb::PBAttributeFilterGroup root;
  pb::PBAttributeFilterGroup* innermost = &root;
  // Leaves `innermost` 512 levels below the root, the deepest that is still accepted.
  for (int i = 0; i < 512; ++i) innermost = innermost->add_groups();
  ASSERT_OK_AND_ASSIGN(const std::string bytes, Encode(root));
  EXPECT_OK(Decode<pb::PBAttributeFilterGroup>(bytes));

  innermost->add_groups();
  EXPECT_THAT(Encode(root), FailsWith("nested too deeply"));
  // Encode has just refused this message, so the runtime's own function supplies the bytes for
  // Decode to refuse.
  EXPECT_FALSE(Decode<pb::PBAttributeFilterGroup>(root.SerializeAsString()));
}

TEST(Decode, LeavesNothingOfBadBytes) {
  // Each is a good field and then: a cut text, invalid UTF-8, a zero tag, a stray end of group.
  for (const char* hex : {"0a0161120561", "0a01611201ff", "0a016100", "0a01610c"}) {
    pb::PBPair pair;
    // Neither this old value nor the "a" read before the fault may remain.
    pair.set_value("old");
    EXPECT_THAT(Decode(Unhex(hex), pair), FailsWith("not a valid encoding of common.PBPair"))
        << hex;
    EXPECT_EQ(LogText(pair), "") << hex;
  }
}

TEST(LogText, BlanksSecretsAtAnyDepth) {
  const auto user = FromText<pb::PBOvraloggUser>(R"(
      firstName: "Åse" team { boxes { ssid: "7" password: "s1" } logins { password: "s2" } })");
  // The emptied login stays as "logins { }": its secret is cleared, not the message around it.
  // Fields come in the order of their numbers, not that of the input.
  EXPECT_EQ(LogText(user), R"(team { boxes { ssid: "7" } logins { } } firstName: "Åse")");
  // The blanking was done on a copy.
  EXPECT_EQ(user.team().boxes(0).password(), "s1");

  EXPECT_EQ(LogText(FromText<pb::PBCallback>(
                R"(vsysIdTokensRotated { accessToken: "a" refreshToken: "r" sessionId: "9" })")),
            R"(vsysIdTokensRotated { sessionId: "9" })");
  EXPECT_EQ(LogText(FromText<pb::VsysIDRevokeRequest>(R"(token: "t" tokenTypeHint: "access")")),
            R"(tokenTypeHint: "access")");
}

TEST(LogText, LeavesOutUnknownFields) {
  ASSERT_OK_AND_ASSIGN(const std::string bytes, Encode(FromText<pb::PBBox>(R"(password: "s1")")));
  // Read as the wrong type, the password lands in an unknown field, where no name marks it as a
  // secret. Dropping such fields is what keeps it out of the text.
  ASSERT_OK_AND_ASSIGN(const auto mistaken, Decode<pb::PBString>(bytes));
  EXPECT_THAT(LogText(mistaken), Not(HasSubstr("s1")));
}

}  // namespace
}  // namespace ovra::wire
