#include "native_bridge/dispatch/dispatcher.h"

#include <gmock/gmock.h>

#include <stdexcept>

#include "schema/wire/pieces.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::native_bridge {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view kGarbage = "\xff\xff\xff";

template <class Request, class Reply>
void ServeEmpty(Dispatcher& dispatcher, std::string_view name) {
  dispatcher.Serve(name, [](const Request&) { return Reply(); });
}

std::string Bytes(const wire::Message& message) { return wire::Encode(message).value(); }

class FakeService {
 public:
  Result<pb::PBString> Alias(pb::PBString name) const {
    name.mutable_value()->append("!");
    return name;
  }

  svc::EmptyResponse Logout() {
    ++logouts;
    return {};
  }

  Result<svc::TableResponse> GetTable(const Context& ctx, const svc::TableRequest&) {
    request.Cancel();
    RETURN_IF_ERROR(ctx.Err(), "while building rows");
    return svc::TableResponse();
  }

  int logouts = 0;
  CancelContext request;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    dispatcher_.Serve("AliasForCollection", service_, &FakeService::Alias);
    dispatcher_.Serve("Logout", service_, &FakeService::Logout);
    dispatcher_.Serve("GetTable", service_, &FakeService::GetTable);
  }

  Result<std::optional<std::string>> Do(std::string_view method, std::string_view request = "") {
    ASSIGN_OR_RETURN(const std::optional<Reply> reply,
                     dispatcher_.Do(service_->request, method, request));
    if (!reply) return std::nullopt;
    return reply->Bytes();
  }

  const std::shared_ptr<FakeService> service_ = std::make_shared<FakeService>();
  Dispatcher dispatcher_;
};

TEST_F(DispatcherTest, DecodesTheRequestAndEncodesTheReply) {
  EXPECT_EQ(Do("AliasForCollection", "\x0a\x01x").value(), "\x0a\x02x!");
  EXPECT_EQ(Do("AliasForCollection").value(), "\x0a\x01!");
}

TEST_F(DispatcherTest, MatchesNamesExactly) {
  for (const std::string name : {"getTable", "GETTABLE", "GetTable ", "GetTabl", "GetTables", ""}) {
    EXPECT_EQ(Do(name).error().text(), "unknown method " + name);
  }
  EXPECT_EQ(Do("GetPrio").error().text(), "operation GetPrio is not available");
}

TEST_F(DispatcherTest, IgnoresTheBytesOfAnEmptyRequest) {
  EXPECT_EQ(Do("Logout", kGarbage).value(), "");
  EXPECT_EQ(service_->logouts, 1);
}

TEST_F(DispatcherTest, DecodesBeforeItLooksForACancel) {
  service_->request.Cancel();
  EXPECT_THAT(Do("GetTable", kGarbage), FailsWith("failed to unmarshal *TableRequest: "));
  EXPECT_TRUE(Do("Logout").error().Is(kCanceled));
  EXPECT_EQ(service_->logouts, 0);
}

TEST_F(DispatcherTest, AHandlerWithTheContextSeesALateCancel) {
  EXPECT_EQ(Do("GetTable").error().text(), "while building rows: context canceled");
}

TEST_F(DispatcherTest, PassesOnNoReplyAndAReplyThatCannotBeEncoded) {
  std::optional<svc::User> user;
  dispatcher_.Serve("GetUser", [&]() -> Result<std::optional<svc::User>> { return user; });
  EXPECT_EQ(Do("GetUser").value(), std::nullopt);

  user.emplace().set_firstname("Bj\xc3");
  EXPECT_THAT(Do("GetUser"), FailsWith("firstName"));
}

// A reply that is already encoded stays in its pieces, and counts as the message that it encodes.
TEST_F(DispatcherTest, PassesOnAnEncodedReply) {
  using Encoded = wire::Encoded<svc::TableResponse>;
  dispatcher_.Serve("GetTable", [](const svc::TableRequest&) -> Result<Encoded> {
    Encoded table;
    table.pieces.Append("\x12");
    table.pieces.Append(std::string("\x00", 1));
    return table;
  });
  const Result<std::optional<Reply>> reply = dispatcher_.Do({}, "GetTable", "");
  ASSERT_OK(reply);
  ASSERT_NE((*reply)->pieces(), nullptr);
  EXPECT_EQ((*reply)->Bytes().value(), std::string("\x12\x00", 2));
  EXPECT_THROW(dispatcher_.Serve("GetUser", [] { return Encoded(); }), std::logic_error);
}

TEST_F(DispatcherTest, RefusesAHandlerThatDoesNotFitTheService) {
  const auto serve = ServeEmpty<svc::Integer, svc::EmptyResponse>;
  EXPECT_THROW(serve(dispatcher_, "DeleteEverything"), std::logic_error);
  EXPECT_THROW(serve(dispatcher_, "DeleteJob"), std::logic_error);
  EXPECT_THROW((ServeEmpty<svc::Integer, pb::EmptyResponse>(dispatcher_, "DeleteBox")),
               std::logic_error);
}

TEST_F(DispatcherTest, LogsNamesAndChosenFieldsOnly) {
  ServeEmpty<pb::PBBox, svc::EmptyResponse>(dispatcher_, "SavePBBox");
  ServeEmpty<pb::PBBoolean, svc::EmptyResponse>(dispatcher_, "Impersonate");
  ServeEmpty<svc::Integer, svc::EmptyResponse>(dispatcher_, "DeleteBox");
  ServeEmpty<pb::PBOrganization, svc::EmptyResponse>(dispatcher_, "SavePBOrganization");
  ServeEmpty<svc::EmptyRequest, pb::PBBoolean>(dispatcher_, "ZevireriredareShouldShow");
  pb::PBBox box;
  box.set_password("hemmelig");
  pb::PBOrganization organization;
  organization.set_orgnum("123456789");

  const fixture::LogCapture log;
  EXPECT_OK(Do("SavePBBox", Bytes(box)));
  EXPECT_OK(Do("Impersonate"));
  EXPECT_OK(Do("DeleteBox", "\x08\x07"));
  EXPECT_OK(Do("SavePBOrganization", Bytes(organization)));
  EXPECT_OK(Do("ZevireriredareShouldShow"));
  EXPECT_THAT(log.Lines(),
              ElementsAre("DEBUG SavePBBox", "DEBUG Impersonate impersonate=false",
                          "DEBUG DeleteBox boxId=7", "DEBUG SavePBOrganization orgNum=123456789"));
}

}  // namespace
}  // namespace ovra::native_bridge
