/*
 * Signs, verifies and generates RSA keys, which come in and go out as PEM text. Both signature
 * functions parse their key through ReadKey on each call, so no key is kept between calls. OpenSSL
 * objects are held by owning pointers, which free them on every return path, and failures become
 * errors that also clear OpenSSL's queue.
 */
#include "base/crypto/rsa.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <limits>

#include "base/crypto/openssl.h"

namespace ovra::crypto {
namespace {

using Bio = Owned<BIO, BIO_free>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using DigestContext = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;
using PemReader = EVP_PKEY* (*)(BIO*, EVP_PKEY**, pem_password_cb*, void*);

// Without this OpenSSL would ask for an encrypted key's password on the host's terminal.
int RefusePassword(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) { return -1; }

// `read` decides which kind of PEM is accepted: the private key reader for signing, the public one
// for verifying.
Result<Key> ReadKey(std::string_view pem, PemReader read) {
  InitOpenSsl();
  // The length is passed as an int, and BIO_new_mem_buf takes a negative one to mean text that
  // ends in a zero byte.
  if (pem.size() > std::numeric_limits<int>::max()) return Errorf("RSA key is too large");
  const Bio source(BIO_new_mem_buf(Unsigned(pem), static_cast<int>(pem.size())));
  Key key(source ? read(source.get(), nullptr, RefusePassword, nullptr) : nullptr);
  if (!key) return OpenSslError("unable to read RSA key");
  // The PEM readers also accept other kinds of key, such as elliptic curve ones, which would not
  // give an RS256 signature.
  if (EVP_PKEY_is_a(key.get(), "RSA") != 1) return Errorf("key is not an RSA key");
  return key;
}

// Copies the bytes out, because the buffer belongs to the BIO and goes away with it.
std::string Content(const Bio& memory) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(memory.get(), &data);
  return {data, static_cast<size_t>(size)};
}

}  // namespace

Result<std::string> SignRs256(std::string_view private_key_pem, std::string_view data) {
  ASSIGN_OR_RETURN(const Key key, ReadKey(private_key_pem, PEM_read_bio_PrivateKey));
  const DigestContext context(EVP_MD_CTX_new());
  // This is the largest size a signature can have, 256 bytes for a 2048-bit key. EVP_DigestSign
  // reads it as the room available and replaces it with the length used, hence the resize below.
  auto size = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
  std::string signature(size, '\0');
  const bool signed_ok =
      context &&
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
      EVP_DigestSign(context.get(), Writable(signature), &size, Unsigned(data), data.size()) == 1;
  if (!signed_ok) return OpenSslError("unable to sign");
  signature.resize(size);
  return signature;
}

Status VerifyRs256(std::string_view public_key_pem, std::string_view data,
                   std::string_view signature) {
  ASSIGN_OR_RETURN(const Key key, ReadKey(public_key_pem, PEM_read_bio_PUBKEY));
  const DigestContext context(EVP_MD_CTX_new());
  // Only 1 means a match: OpenSSL answers 0 or a negative number otherwise, which a plain truth
  // test could take for success.
  const bool verified =
      context &&
      EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), Unsigned(signature), signature.size(), Unsigned(data),
                       data.size()) == 1;
  if (!verified) return OpenSslError("invalid signature");
  return {};
}

Result<RsaKeyPair> GenerateRsaKeyPair() {
  InitOpenSsl();
  // The size is read as a variadic size_t, so a bare 2048, an int, would have the wrong type.
  const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
  const Bio private_pem(BIO_new(BIO_s_mem()));
  const Bio public_pem(BIO_new(BIO_s_mem()));
  // The null checks must come before the writers. No cipher is given, so the private key is
  // written unencrypted, as ReadKey needs it.
  const bool written = key && private_pem && public_pem &&
                       PEM_write_bio_PrivateKey(private_pem.get(), key.get(), nullptr, nullptr, 0,
                                                nullptr, nullptr) == 1 &&
                       PEM_write_bio_PUBKEY(public_pem.get(), key.get()) == 1;
  if (!written) return OpenSslError("unable to generate RSA key");
  return RsaKeyPair{.private_key_pem = Content(private_pem), .public_key_pem = Content(public_pem)};
}

}  // namespace ovra::crypto
