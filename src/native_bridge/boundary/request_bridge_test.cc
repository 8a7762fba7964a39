#include "native_bridge/boundary/request_bridge.h"

#include <gmock/gmock.h>

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "schema/messages/messages.h"
#include "schema/wire/pieces.h"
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

// A group of three bytes may be cut anywhere between pieces, and the chunks may lie in any order.
TEST(RequestBridge, EncodesPiecesAsTheirBytesWouldBe) {
  task::CancellationRegistry registry;
  const std::string bytes = "\0\xfb\xffpiece\x01";
  for (size_t first_cut = 0; first_cut <= bytes.size(); ++first_cut) {
    for (size_t second_cut = first_cut; second_cut <= bytes.size(); ++second_cut) {
      const std::string parts[] = {bytes.substr(0, first_cut),
                                   bytes.substr(first_cut, second_cut - first_cut),
                                   bytes.substr(second_cut)};
      wire::Pieces pieces;
      size_t chunks[3];
      for (const size_t part : {2, 1, 0}) chunks[part] = pieces.AddChunk(parts[part]);
      for (const size_t part : {0, 1, 2}) pieces.Add(chunks[part], 0, parts[part].size());
      const CText encoded = HandleDoNative("Op", "", "", registry, [&](auto&&...) {
        return Result<std::optional<Reply>>(Reply(pieces));
      });
      EXPECT_STREQ(encoded.get(), ReplyTo(bytes).get()) << first_cut << " " << second_cut;
    }
  }
}

// Several tasks write the digits of a large reply, each from a group of three bytes on.
TEST(RequestBridge, EncodesLargePiecesAsTheirBytesWouldBe) {
  std::string bytes;
  wire::Pieces pieces;
  for (size_t size = 1; bytes.size() < (size_t{10} << 20); size = size * 7 % 100'003) {
    std::string piece(size, static_cast<char>(size));
    bytes += piece;
    pieces.Append(std::move(piece));
  }
  task::CancellationRegistry registry;
  const CText encoded = HandleDoNative("Op", "", "", registry, [&](auto&&...) {
    return Result<std::optional<Reply>>(Reply(std::move(pieces)));
  });
  EXPECT_STREQ(encoded.get(), EncodeToCStringBase64(bytes).get());
}

// Pieces of more bytes than a reader takes as one message get the error reply, as a message of that
// size does, and never a text whose length has wrapped.
TEST(RequestBridge, RefusesPiecesLongerThanAMessage) {
  constexpr size_t kMiB = size_t{1} << 20;
  wire::Pieces pieces;
  const size_t chunk = pieces.AddChunk(std::string(kMiB, 'x'));
  while (pieces.size() <= wire::kMaxEncodedBytes) pieces.Add(chunk, 0, kMiB);
  task::CancellationRegistry registry;
  const CText encoded = HandleDoNative("Op", "", "", registry, [&](auto&&...) {
    return Result<std::optional<Reply>>(Reply(std::move(pieces)));
  });
  const auto reply =
      wire::Decode<pb::PBErrorResponse>(DecodeCStringBase64(encoded.get()).value()).value();
  EXPECT_TRUE(reply.iserror());
  EXPECT_EQ(reply.errormessage(), "A reply of 2147483648 bytes is too large to encode");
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
