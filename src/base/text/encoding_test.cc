#include "base/text/encoding.h"

#include "testing/check/check.h"

namespace ovra::text {
namespace {

TEST(Base64, KnownTexts) {
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(Base64Encode("f"), "Zg==");
  EXPECT_EQ(Base64Encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(Base64Encode("\xFB\xFF", Base64::kStandardRaw), "+/8");
  EXPECT_EQ(Base64Encode("\xFB\xFF", Base64::kUrl), "-_8=");
  EXPECT_EQ(Base64Encode("\xFB\xFF", Base64::kUrlRaw), "-_8");
  EXPECT_EQ(Base64Decode("\nZm\r\n9vYmFy\nZg=\n=\r\n").value(), "foobarf");
}

TEST(Base64, RoundTripsEveryLengthAndForm) {
  for (Base64 form : {Base64::kStandard, Base64::kStandardRaw, Base64::kUrl, Base64::kUrlRaw}) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(Base64Decode(Base64Encode(bytes, form), form).value(), bytes);
      bytes.push_back(static_cast<char>(i * 37));
    }
  }
}

TEST(Base64, EncodesBytesThatLieAtTheEndOfTheDigits) {
  for (Base64 form : {Base64::kStandard, Base64::kStandardRaw, Base64::kUrl, Base64::kUrlRaw}) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
      std::string text(Base64EncodedSize(bytes.size(), form), '?');
      char* const tail = text.data() + text.size() - bytes.size();
      bytes.copy(tail, bytes.size());
      Base64EncodeTo({tail, bytes.size()}, text.data(), form);
      ASSERT_EQ(text, Base64Encode(bytes, form)) << bytes.size();
      bytes.push_back(static_cast<char>(i * 37));
    }
  }
}

TEST(Base64, ErrorsNameTheOffendingByte) {
  const std::pair<const char*, int> cases[] = {
      {"Zm9v!mFy", 4}, {"Zm9vY mF", 5}, {"Zm9v-_8=", 4}, {"=", 0},
      {"Z===", 1},     {"Zg", 0},       {"Zm9vZ", 4},    {"Zg=", 3},
      {"Zg=x", 3},     {"Zg==Zg==", 4}, {"Zm8==", 4},    {"Z\xFF", 1},
  };
  for (const auto& [text, offset] : cases) {
    EXPECT_THAT(Base64Decode(text),
                FailsWith(Sprintf("illegal base64 data at input byte %d", offset)))
        << text;
  }
  EXPECT_THAT(Base64Decode("Zg==", Base64::kUrlRaw), FailsWith("input byte 2"));
  EXPECT_THAT(Base64Decode("Zm9vZ", Base64::kUrlRaw), FailsWith("input byte 4"));
}

TEST(Hex, RoundTripsAndRefusesFaults) {
  EXPECT_EQ(HexEncode("\x01\xAB\xFF"), "01abff");
  EXPECT_EQ(HexDecode("01aBFf").value(), "\x01\xAB\xFF");
  EXPECT_THAT(HexDecode("abc"), FailsWith("odd length"));
  EXPECT_THAT(HexDecode("0g"), FailsWith("input byte 1"));
}

}  // namespace
}  // namespace ovra::text
