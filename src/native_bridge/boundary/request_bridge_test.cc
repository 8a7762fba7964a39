#include "native_bridge/boundary/request_bridge.h"

#include <gmock/gmock.h>

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "schema/messages/messages.h"
#include "schema/wire/wire.h"

namespace ovra::native_bridge {
namespace {

using Answer = Result<std::optional<std::string>>;

CText ReplyTo(const Answer& answer) {
  task::CancellationRegistry registry;
  return HandleDoNative("Op", "", "", registry, [&](auto&&...) { return answer; });
}

std::string MessageShownFor(const Error& error) {
  const std::string bytes = DecodeCStringBase64(ReplyTo(error).get()).value();
  const auto reply = wire::Decode<pb::PBErrorResponse>(bytes).value();
  EXPECT_TRUE(reply.iserror());
  return reply.errormessage();
}

TEST(RequestBridge, TellsRepliesEmptyRepliesNoReplyAndErrorsApart) {
  EXPECT_STREQ(ReplyTo(std::string("\0\xfb\xff\0", 4)).get(), "APv/AA==");
  EXPECT_STREQ(ReplyTo(std::string()).get(), "");
  EXPECT_EQ(ReplyTo(std::nullopt), nullptr);
  EXPECT_STREQ(ReplyTo(Errorf("x")).get(), "6IAGAfKABgF4");
}

TEST(RequestBridge, EncodesAMessageAsItsBytesWouldBe) {
  task::CancellationRegistry registry;
  pb::PBString message;
  for (int length = 0; length < 8; ++length) {
    const Answer bytes = wire::Encode(message).value();
    const auto reply = std::make_shared<const pb::PBString>(message);
    const CText encoded = HandleDoNative("Op", "", "", registry, [&](auto&&...) {
      return Result<std::optional<Reply>>(Reply(reply));
    });
    EXPECT_STREQ(encoded.get(), ReplyTo(bytes).get()) << length;
    message.mutable_value()->push_back('x');
  }
}

TEST(RequestBridge, AMessageThatCannotBeEncodedGetsAnErrorReply) {
  pb::PBString message;
  message.set_value("Bj\xc3");
  task::CancellationRegistry registry;
  const CText encoded = HandleDoNative("Op", "", "", registry, [&](auto&&...) {
    return Result<std::optional<Reply>>(Reply(std::make_shared<const pb::PBString>(message)));
  });
  const auto reply =
      wire::Decode<pb::PBErrorResponse>(DecodeCStringBase64(encoded.get()).value()).value();
  EXPECT_TRUE(reply.iserror());
  EXPECT_THAT(reply.errormessage(), ::testing::HasSubstr("invalid UTF-8"));
}

TEST(RequestBridge, AnErrorArrivesAsAnErrorWhateverItsText) {
  EXPECT_EQ(MessageShownFor(Error("fant ikke Bj\xc3")), "fant ikke Bj\uFFFD");
  EXPECT_EQ(MessageShownFor(Error("")), "");
}

TEST(RequestBridge, TranslatesOnlyAnErrorThatIsItselfLocalized) {
  const Error error = NewLocalizedErrf("Ingen tilgang", "No access");
  EXPECT_EQ(MessageShownFor(error), "No access");

  language::SetCurrent(language::kNorwegian);
  EXPECT_EQ(MessageShownFor(error), "Ingen tilgang");
  EXPECT_EQ(MessageShownFor(error.Wrap("saving")), "saving: No access");
  language::SetCurrent("");
}

TEST(RequestBridge, ARequestIsRegisteredExactlyWhileItRuns) {
  task::CancellationRegistry registry;
  const auto cancel_itself = [&](const Context& ctx, auto method, auto request) -> Answer {
    EXPECT_EQ(method, "Op");
    EXPECT_EQ(request, "abcdef");
    EXPECT_FALSE(ctx.Done());
    EXPECT_TRUE(registry.Cancel("first"));
    EXPECT_TRUE(ctx.Done());
    return "ran";
  };
  EXPECT_STREQ(HandleDoNative("Op", "YWJj\r\nZGVm", "first", registry, cancel_itself).get(),
               "cmFu");

  HandleDoNative("Op", "", "second", registry, [](auto&&...) -> Answer { return ""; });
  EXPECT_FALSE(registry.Cancel("second"));
}

}  // namespace
}  // namespace ovra::native_bridge
