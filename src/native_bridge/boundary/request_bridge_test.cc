#include "native_bridge/boundary/request_bridge.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "schema/messages/messages.h"
#include "schema/wire/pieces.h"
#include "schema/wire/wire.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#include <sanitizer/allocator_interface.h>
#define OVRA_ALLOCATION_HOOKS 1
#endif
#endif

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

std::string ErrorShownIn(const char* text) {
  const std::string bytes = DecodeCStringBase64(text).value();
  const auto reply = wire::Decode<pb::PBErrorResponse>(bytes).value();
  EXPECT_TRUE(reply.iserror());
  return reply.errormessage();
}

// While it lives, the texts for the host cannot be had from `size` bytes on.
class TextMemoryRunsOut {
 public:
  explicit TextMemoryRunsOut(size_t size) : previous_(internal::SetAllocatorForTesting(&Allocate)) {
    limit = size;
  }
  ~TextMemoryRunsOut() { internal::SetAllocatorForTesting(previous_); }

 private:
  static inline std::atomic<size_t> limit = 0;
  static void* Allocate(size_t size) { return size >= limit ? nullptr : std::malloc(size); }

  const internal::Allocator previous_;
};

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

// The bytes cut into pieces of the sizes in turn, dealt out over the chunks in turn. Each chunk
// holds its pieces backwards, between bytes that no piece refers to.
wire::Pieces Scattered(std::string_view bytes, std::span<const size_t> sizes, size_t chunk_count) {
  struct Cut {
    size_t from;
    size_t size;
    size_t offset = 0;
  };
  std::vector<Cut> cuts;
  for (size_t from = 0, i = 0; from < bytes.size(); ++i) {
    cuts.push_back({from, std::min(sizes[i % sizes.size()], bytes.size() - from)});
    from += cuts.back().size;
  }
  std::vector<std::string> chunks(chunk_count);
  for (size_t i = cuts.size(); i-- > 0;) {
    std::string& chunk = chunks[i % chunk_count];
    chunk += '#';
    cuts[i].offset = chunk.size();
    chunk += bytes.substr(cuts[i].from, cuts[i].size);
  }
  wire::Pieces pieces;
  std::vector<size_t> numbers(chunk_count);
  for (size_t chunk = chunk_count; chunk-- > 0;) {
    numbers[chunk] = pieces.AddChunk(std::move(chunks[chunk]));
  }
  for (size_t i = 0; i < cuts.size(); ++i) {
    pieces.Add(numbers[i % chunk_count], cuts[i].offset, cuts[i].size);
  }
  return pieces;
}

// Each chunk is written where its pieces belong, by tasks of their own once the reply is large, and
// pieces of a few bytes leave groups of three that two or three chunks fill.
TEST(RequestBridge, EncodesPiecesScatteredOverChunksAsTheirBytesWouldBe) {
  const auto bytes_of = [](size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 251);
    return bytes;
  };
  struct Case {
    std::vector<size_t> sizes;
    size_t chunks;
  };
  const Case cases[] = {{{1}, 1},          {{0, 1, 2, 3, 4, 5}, 1}, {{0, 1, 2, 3, 4, 5}, 3},
                        {{5, 4, 3, 2}, 2}, {{2, 0, 0, 1}, 5},       {{3, 3, 1, 4}, 4}};
  task::CancellationRegistry registry;
  const auto encode = [&](wire::Pieces pieces) {
    return HandleDoNative("Op", "", "", registry, [&](auto&&...) {
      return Result<std::optional<Reply>>(Reply(std::move(pieces)));
    });
  };
  for (const auto& [sizes, chunks] : cases) {
    for (size_t size = 0; size <= 40; ++size) {
      const std::string bytes = bytes_of(size);
      EXPECT_STREQ(encode(Scattered(bytes, sizes, chunks)).get(),
                   EncodeToCStringBase64(bytes).get())
          << chunks << " chunks, " << size << " bytes";
    }
  }
  for (const size_t size : {size_t{4} << 20, (size_t{4} << 20) + 1, (size_t{4} << 20) + 2}) {
    const std::string bytes = bytes_of(size);
    const size_t sizes[] = {0, 1, 2, 3, 4, 5, 100'003, 5, 4, 65'536};
    EXPECT_STREQ(encode(Scattered(bytes, sizes, 7)).get(), EncodeToCStringBase64(bytes).get())
        << size;
  }
}

#if defined(OVRA_ALLOCATION_HOOKS)
namespace large_allocations {
thread_local size_t at_least = 0;  // 0 while nobody counts.
thread_local int counted = 0;
void OnAllocation(const volatile void*, size_t size) {
  if (at_least > 0 && size >= at_least) ++counted;
}
void OnFree(const volatile void*) {}
}  // namespace large_allocations

// A reply of bytes goes into its text as it is: the text is the one allocation of its size.
TEST(RequestBridge, EncodesBytesWithoutCopyingThem) {
  ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(large_allocations::OnAllocation,
                                                      large_allocations::OnFree),
            0);
  constexpr size_t kBytes = size_t{1} << 20;
  std::string bytes(kBytes, 'x');
  const std::string expected = EncodeToCStringBase64(bytes).get();
  task::CancellationRegistry registry;
  large_allocations::at_least = kBytes;
  const CText encoded = HandleDoNative("Op", "", "", registry, [&](auto&&...) {
    return Result<std::optional<Reply>>(Reply(std::move(bytes)));
  });
  large_allocations::at_least = 0;
  EXPECT_STREQ(encoded.get(), expected.c_str());
  EXPECT_EQ(large_allocations::counted, 1);
}
#endif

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

// Each form of reply, when its text cannot be had, and an operation or a start that runs out of
// memory: the host gets the error reply, and no exception.
TEST(RequestBridge, MemoryThatRunsOutIsAnsweredAsAnError) {
  const std::string bytes(3000, 'x');
  pb::PBString message;
  message.set_value(bytes);
  const size_t message_bytes = message.ByteSizeLong();
  wire::Pieces pieces;
  pieces.Append(bytes.substr(0, 1000));
  pieces.Append(bytes.substr(1000));
  const struct {
    std::function<Result<std::optional<Reply>>()> reply;
    std::string shown;
  } kCases[] = {
      {[&] { return Reply(bytes); }, "There was not enough memory for a reply of 3000 bytes"},
      {[&] { return Reply(std::make_shared<const pb::PBString>(message)); },
       Sprintf("There was not enough memory for a reply of %v bytes", message_bytes)},
      {[&] { return Reply(pieces); }, "There was not enough memory for a reply of 3000 bytes"},
      {[]() -> Result<std::optional<Reply>> { throw std::bad_alloc(); },
       "There was not enough memory to complete the request"},
  };
  task::CancellationRegistry registry;
  const TextMemoryRunsOut runs_out(1000);
  for (const auto& [reply, shown] : kCases) {
    const CText text = HandleDoNative("Op", "", "", registry, [&](auto&&...) { return reply(); });
    ASSERT_NE(text, nullptr) << shown;
    EXPECT_EQ(ErrorShownIn(text.get()), shown);
  }

  EXPECT_EQ(ErrorShownIn(HandleStart([]() -> Status { throw std::bad_alloc(); }).get()),
            "There was not enough memory to complete the request");
  EXPECT_EQ(ErrorShownIn(HandleStart([] { return Status(Errorf("no folder")); }).get()),
            "no folder");
  EXPECT_STREQ(HandleStart([] { return Status(); }).get(), "");
}

// Not even the error reply can be had: the spare one made before says why, once. After that only
// null is left, which the host takes for success, but ending it would be worse.
TEST(RequestBridge, WithoutAnyMemoryTheSpareErrorReplyIsAnswered) {
  task::CancellationRegistry registry;
  const auto fail = [](auto&&...) -> Answer { return Errorf("x"); };
  EXPECT_STREQ(HandleDoNative("Op", "", "", registry, fail).get(), "6IAGAfKABgF4");
  const TextMemoryRunsOut runs_out(0);
  const CText spare = HandleDoNative("Op", "", "", registry, fail);
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(ErrorShownIn(spare.get()), "There was not enough memory to complete the request");
  EXPECT_EQ(HandleDoNative("Op", "", "", registry, fail), nullptr);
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
