/*
 * Checks the crypto functions against fixed results where the output is determined, and by its
 * properties where it is random. Signatures and sealed messages are first accepted unchanged, then
 * tried with other keys, data or bytes that must be refused. The tests share no state and make
 * their RSA keys as they run.
 */
#include <set>

#include "base/crypto/aes_gcm.h"
#include "base/crypto/hash.h"
#include "base/crypto/random.h"
#include "base/crypto/rsa.h"
#include "base/text/encoding.h"
#include "testing/check/check.h"

namespace ovra::crypto {
namespace {

TEST(Hash, PublishedVectors) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(text::HexEncode(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // Default views hold a null pointer, so this also covers the replacement pointer that Unsigned
  // supplies for empty input.
  EXPECT_EQ(text::HexEncode(HmacSha256({}, {})),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926);
  EXPECT_EQ(Fnv1a32("foobar"), 0xBF9CF968);
}

TEST(Random, UuidsAreVersion4AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string uuid = NewUuid();
    EXPECT_THAT(uuid, ::testing::MatchesRegex(
                          "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_TRUE(seen.insert(uuid).second);
  }
}

TEST(Random, NumbersCoverTheirRangeAndNoMore) {
  std::set<uint64_t> below;
  std::set<uint64_t> thirds;
  // With 500 draws, the chance of missing one of three equally likely values is negligible, so the
  // exact comparison below does not flake.
  for (int i = 0; i < 500; ++i) {
    below.insert(RandomBelow(3));
    // A fraction of 1.0 would give 3 here and fail the comparison with `below`.
    thirds.insert(static_cast<uint64_t>(RandomFraction() * 3));
  }
  EXPECT_THAT(below, ::testing::ElementsAre(0, 1, 2));
  EXPECT_EQ(thirds, below);
}

TEST(Rsa, SignaturesBindKeyAndData) {
  ASSERT_OK_AND_ASSIGN(const RsaKeyPair keys, GenerateRsaKeyPair());
  ASSERT_OK_AND_ASSIGN(const std::string signature, SignRs256(keys.private_key_pem, "claims"));
  EXPECT_OK(VerifyRs256(keys.public_key_pem, "claims", signature));
  EXPECT_THAT(VerifyRs256(keys.public_key_pem, "other", signature), FailsWith("invalid signature"));
  // A public PEM block is not what the private key reader looks for, so this fails while reading,
  // before any signing.
  EXPECT_THAT(SignRs256(keys.public_key_pem, "claims"), FailsWith("unable to read RSA key"));
  EXPECT_THAT(SignRs256("", "claims"), FailsWith("unable to read RSA key"));
}

TEST(AesGcm, OpensAPublishedVector) {
  // Put together by hand as nonce, ciphertext and tag, because SealAesGcm draws its own nonce and
  // cannot reproduce a fixed message.
  const std::string sealed =
      std::string(12, '\0') +
      *text::HexDecode("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
  EXPECT_EQ(OpenAesGcm(std::string(32, '\0'), sealed).value(), std::string(16, '\0'));
}

TEST(AesGcm, RefusesEveryChange) {
  const std::string key = RandomBytes(kAesKeySize);
  ASSERT_OK_AND_ASSIGN(const std::string sealed, SealAesGcm(key, "secret", "label"));
  EXPECT_EQ(OpenAesGcm(key, sealed, "label").value(), "secret");
  // The same input seals differently each time because the nonce is new.
  EXPECT_NE(SealAesGcm(key, "secret", "label").value(), sealed);
  EXPECT_EQ(OpenAesGcm(key, SealAesGcm(key, "").value()).value(), "");

  EXPECT_FALSE(OpenAesGcm(key, sealed, "other").has_value());
  EXPECT_FALSE(OpenAesGcm(RandomBytes(kAesKeySize), sealed, "label").has_value());
  EXPECT_THAT(SealAesGcm("short", "secret"), FailsWith("invalid key size"));
  // The sealed text has 34 bytes. Flipping a bit in each covers nonce, ciphertext and tag.
  // Prefixes under 28 bytes fail the length check, and those of 28 to 33 fail authentication.
  for (size_t i = 0; i < sealed.size(); ++i) {
    std::string changed = sealed;
    changed[i] ^= 1;
    EXPECT_FALSE(OpenAesGcm(key, changed, "label").has_value());
    EXPECT_FALSE(OpenAesGcm(key, sealed.substr(0, i), "label").has_value());
  }
}

}  // namespace
}  // namespace ovra::crypto
