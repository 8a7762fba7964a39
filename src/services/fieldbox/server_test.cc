#include "services/fieldbox/server.h"

#include <limits>

#include "base/http/client.h"
#include "base/settings/settings.h"
#include "base/text/uuid.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/field_box/field_box_server.h"

namespace ovra::fieldbox {
namespace {

using standin::Fault;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(Box, ItsNumberIsAllTheDigitsOfItsName) {
  const fixture::LogCapture log;
  EXPECT_EQ(Box{"box-1234"}.Nr(), 1234);
  EXPECT_EQ(Box{"a12b34"}.Nr(), 1234);
  EXPECT_EQ(Box{"0042"}.Nr(), 42);
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(Box{"box"}.Nr(), 0);
  EXPECT_EQ(Box{"99999999999999999999"}.Nr(), std::numeric_limits<int64_t>::max());
  EXPECT_THAT(log.Text(), HasSubstr("Unable to parse box number from ssid box"));
}

TEST(Settings, AValueHidesTheDefault) {
  SettingsSlice settings(1);
  settings[0].set_id("a");
  settings[0].mutable_defaultvalue()->set_boolvalue(true);
  EXPECT_TRUE(GetBool(settings, "a"));
  EXPECT_FALSE(GetBool(settings, "b"));

  SetBool(settings, "a", false);
  SetBool(settings, "b", true);
  EXPECT_FALSE(GetBool(settings, "a"));
  EXPECT_TRUE(GetBool(settings, "b"));
  EXPECT_EQ(ToJson(settings).value(), R"([{"id":"a","defaultValue":{"boolValue":true},"value":{}},)"
                                      R"({"id":"b","value":{"boolValue":true}}])");
}

class UploadTest : public ::testing::Test {
 protected:
  UploadTest() { stand_in_.AddBox(12, box_.CpuId); }

  Result<std::string> Upload() const { return server_.UploadFile({}, box_, file_); }

  standin::FieldBoxServer stand_in_;
  standin::HttpServer& http_ = stand_in_.http();
  const ScopedSettings settings_{
      [](Settings& s) { s.TimberTrade.BoxRootToken = standin::FieldBoxServer::kRootToken; }};
  const Server server_{std::make_shared<http::Client>(), stand_in_.login_url()};
  const Box box_ = {"box&path=eq.12", "cpu-secret"};
  File file_ = {.Ssid = box_.Ssid,
                .Path = "C:\\a&b=c.hpr",
                .Data = "one",
                .Meta = {.OrderNum = 7, .Token = "trade-secret"}};
};

TEST_F(UploadTest, AddsARowAndThenReplacesIt) {
  const fixture::LogCapture log;
  EXPECT_EQ(server_.FileExists({}, box_, file_), false);
  ASSERT_OK_AND_ASSIGN(const std::string run_id, Upload());
  EXPECT_NE(run_id, text::kNilUuid);
  file_.Data = "two";
  ASSERT_OK(Upload());

  EXPECT_EQ(http_.RequestCount("POST /files"), 1);
  const Value row = stand_in_.rows().at({box_.Ssid, file_.Path});
  EXPECT_EQ(row.Get("data"), "two");
  EXPECT_EQ(row.Get("meta").Get("orderNum"), 7.0);
  EXPECT_EQ(row.Get("meta").Find("settings"), nullptr);
  for (const char* secret : {"secret", "-token"}) EXPECT_THAT(log.Text(), Not(HasSubstr(secret)));
}

TEST_F(UploadTest, ReadsTheRunIdIfItCan) {
  const std::string id = "123e4567-e89b-42d3-a456-426614174000";
  const std::pair<std::string, std::string> cases[] = {
      {"{123E4567-E89B-42D3-A456-426614174000}", id},
      {"urn:uuid:" + id, id},
      {"123e4567e89b42d3a456426614174000", id},
      {"123e4567e-89b-42d3-a456-426614174000", text::kNilUuid},
      {"", text::kNilUuid},
  };
  for (const auto& [header, expected] : cases) {
    http_.Route("POST /files", http::Response{.status = 201, .headers = {{"X-Run-Id", header}}});
    EXPECT_EQ(Upload().value(), expected) << header;
  }
}

TEST_F(UploadTest, LogsInOnceMoreAfterA401) {
  http_.Inject(Fault::WithStatus(401).On("POST /files").Once());
  ASSERT_OK(Upload());
  EXPECT_EQ(http_.RequestCount("/rpc/login"), 3);
  EXPECT_EQ(stand_in_.rows().begin()->second.Get("data"), "one");

  http_.Inject(Fault::WithStatus(401).On("PATCH /files"));
  const auto refused = Upload();
  ASSERT_THAT(refused, FailsWith("status code: 401: PATCH "));
  EXPECT_EQ(refused.error().As<UploadError>()->StatusCode, 401);
  EXPECT_EQ(http_.RequestCount("PATCH /files"), 2);
}

// A refused row comes back in the answer, and with it its order's token.
TEST_F(UploadTest, KeepsARefusedRowOutOfTheLog) {
  const fixture::LogCapture log;
  http_.Route("POST /files",
              http::Response{.status = 400,
                             .body = R"({"code":"23514","message":"new row violates check )"
                                     R"(constraint","details":"Failing row contains (one, )"
                                     R"({\"token\": \"trade-secret\"})."})"});
  const auto refused = Upload();
  ASSERT_THAT(refused, FailsWith("status code: 400: POST "));
  EXPECT_THAT(log.Text(), HasSubstr("WARN StanForD request POST "));
  EXPECT_THAT(log.Text() + refused.error().text(), Not(HasSubstr("secret")));
}

TEST_F(UploadTest, TellsALostConnectionFromAFailedCheck) {
  http_.Inject(Fault::Drop().On("POST /files").Once());
  const auto lost = Upload();
  ASSERT_THAT(lost, FailsWith("status code: 0: unable to perform POST"));
  EXPECT_EQ(lost.error().As<UploadError>()->StatusCode, 0);

  http_.Inject(Fault::WithStatus(500).On("GET /files"));
  EXPECT_THAT(Upload(), FailsWith("unable to check if file exists: GET "));
  EXPECT_TRUE(stand_in_.rows().empty());
}

TEST_F(UploadTest, SaysWhyTheLoginFailedWithoutQuotingAToken) {
  const std::pair<Fault, std::string> cases[] = {
      {Fault::WithStatus(403, "no"), "unexpected status code 403 from server: 403 Forbidden (no)"},
      {Fault::WithStatus(200, "[]"), "empty list of tokens returned from auth"},
      {Fault::WithStatus(200, R"({"token":"s3cret"})"), "unable to parse token auth response"},
      {Fault::WithStatus(200, R"([{"token":"s3cret"},{"server":"x"}])"), "token missing server"},
      {Fault::Drop(), "sjekk nettverksforbindelsen (unable to fetch token for box box&"},
  };
  for (const auto& [fault, expected] : cases) {
    http_.Inject(fault.Once());
    const auto failed = Upload();
    ASSERT_THAT(failed, FailsWith(expected));
    EXPECT_THAT(failed.error().text(), Not(HasSubstr("s3cret")));
  }

  const ScopedSettings unset([](Settings& s) { s.TimberTrade.BoxRootToken = ""; });
  EXPECT_THAT(Upload(), FailsWith("timberTrade.boxRootToken is not set"));
}

}  // namespace
}  // namespace ovra::fieldbox
