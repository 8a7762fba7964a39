/*
 * Pins the exact route and action texts, and the log lines that go with failures. Fixed payloads
 * are compared in both directions, so a change to the encoding, the marker or the base64 alphabet
 * shows up here. Since the parsers answer a bare nullopt, the tests tell one failure from another
 * by capturing the log.
 */
#include "schema/routes/routes.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::routes {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

vm::PBDestinationDetails Destination(const std::string& name) {
  vm::PBDestinationDetails details;
  details.set_viewmodelname(name);
  return details;
}

TEST(DestinationRoute, HasAFixedForm) {
  // Decodes to 0A 1B and the 27 letters of the name: tag, length, text. These 29 bytes leave two
  // over from groups of three, hence the one "=".
  const std::string payload = "ChtpbnZlbnRvcnlQbGFjZVNlbGVjdG9yUHJvdG8=";
  EXPECT_EQ(CreateDestinationRoute(Destination("inventoryPlaceSelectorProto")),
            "inventoryPlaceSelectorProto/proto" + payload);
  EXPECT_EQ(ParseDestinationRoute("other/proto" + payload).value().viewmodelname(),
            "inventoryPlaceSelectorProto");

  // An empty payload is a valid encoding of the empty message, so this parses to a value and not
  // to nullopt.
  EXPECT_EQ(CreateDestinationRoute({}), "/proto");
  EXPECT_EQ(ParseDestinationRoute("/proto").value().viewmodelname(), "");
}

TEST(DestinationRoute, MayHaveTheMarkerInItsPayload) {
  const std::string plant_type = "x\u609A\u8D800";  // Chosen for what its base64 spells.
  auto details = Destination("inventoryWithdrawAllProto");
  details.mutable_inventorywithdrawalldestinationdetails()->set_planttypeidentifier(plant_type);

  const std::string route = CreateDestinationRoute(details);
  // The bytes 82 9A E8 B6 80 inside the plant type spell "proto" when 82 opens a group of three.
  // Changing the length of what precedes them can shift that, and the test would then prove
  // nothing; this assertion notices.
  ASSERT_NE(route.find("proto"), route.rfind("proto")) << route;
  const auto parsed = ParseDestinationRoute(route);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->inventorywithdrawalldestinationdetails().planttypeidentifier(), plant_type);
}

TEST(DestinationRoute, IsNoneAndOneLogLineWhenUnreadable) {
  // One case for each step that can fail: finding the marker (a capital "Proto" does not count),
  // base64, and the message itself. "CgU=" is 0A 05, a text of five bytes with none following.
  const std::pair<const char*, const char*> kCases[] = {
      {"inventoryProto/x", "WARN Route inventoryProto/x does not contain 'proto'"},
      {"a/protoCgJhYg", "ERROR Unable to decode base64 string: "},    // No padding.
      {"a/protoCgJ+fg==", "ERROR Unable to decode base64 string: "},  // The standard alphabet.
      {"a/protoCgU=", "ERROR Unable to unmarshal proto: "},
  };
  for (const auto& [route, line] : kCases) {
    // A fresh capture for each case, so that exactly one line is expected.
    const fixture::LogCapture log;
    EXPECT_FALSE(ParseDestinationRoute(route)) << route;
    EXPECT_THAT(log.Lines(), ElementsAre(StartsWith(line)));
  }
}

TEST(ActionArg, HasAFixedForm) {
  vm::PBActionType action;
  action.mutable_selectwithdraworreturn()->set_transactiontype(vm::RETURN);

  const fixture::LogCapture log;
  // The payload is 32 02 08 02: field 6 with two bytes of content, in which field 1 holds 2, the
  // number of RETURN.
  EXPECT_EQ(CreateActionArg(action), "proto/MgIIAg==");
  for (const char* argument : {"proto/MgIIAg==", "MgIIAg=="}) {
    EXPECT_EQ(ParseActionArg(argument).value().selectwithdraworreturn().transactiontype(),
              vm::RETURN);
  }
  EXPECT_EQ(ParseActionArg("proto/").value().actionType_case(),
            vm::PBActionType::ACTIONTYPE_NOT_SET);
  EXPECT_FALSE(ParseActionArg("proto/MgIIAg"));
  EXPECT_THAT(
      log.Lines(),
      ElementsAre(R"(DEBUG INV action type {"selectWithdrawOrReturn":{"transactionType":2}})",
                  "WARN Msg MgIIAg== does not begin with proto/",
                  StartsWith("ERROR Unable to decode base64 string: ")));
}

TEST(Routes, EmptyTextsAreQuietlyNone) {
  const fixture::LogCapture log;
  EXPECT_FALSE(ParseDestinationRoute(""));
  EXPECT_FALSE(ParseActionArg(""));
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST(Routes, LoseTheirPayloadWhenItCannotBeEncoded) {
  auto details = Destination("name");
  details.mutable_inventorywithdrawalldestinationdetails()->set_planttypeidentifier("\xFF");
  vm::PBActionType action;
  action.mutable_selectplace()->set_name("\xFF");

  const fixture::LogCapture log;
  EXPECT_EQ(CreateDestinationRoute(details), "name/proto");
  EXPECT_EQ(CreateActionArg(action), "proto/");
  // The DEBUG line stands between the errors because an action is dumped before it is encoded.
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("ERROR Unable to serialize viewModelName"),
                                       StartsWith("DEBUG"),
                                       StartsWith("ERROR Unable to serialize selectPlace")));
}

}  // namespace
}  // namespace ovra::routes
