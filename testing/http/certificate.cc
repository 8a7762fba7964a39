/*
 * Makes self-signed certificates and runs the server's side of TLS over a socket.
 * GenerateCertificate gives PEM text, which AcceptTls loads into an SSL object for a TlsStream.
 * Drive feeds that object with what the socket receives, and Flush sends what it has produced. A
 * caller gets the stream only once the handshake has succeeded.
 */
#include "testing/http/certificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdlib>
#include <functional>

#include "base/log/log.h"

namespace ovra::standin {
namespace {

// Makes a deleter out of one of OpenSSL's free functions. The function is part of the type, so the
// pointers need not store it.
template <auto kFree>
struct Freeing {
  void operator()(auto* object) const { kFree(object); }
};

using Bio = std::unique_ptr<BIO, Freeing<BIO_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freeing<EVP_PKEY_free>>;
using X509Certificate = std::unique_ptr<X509, Freeing<X509_free>>;
using Tls = std::unique_ptr<SSL, Freeing<SSL_free>>;

constexpr long kDaySeconds = 24 * 60 * 60;

// The BIO reads the text in place without copying it, so the text has to outlive the BIO.
Bio ReadingFrom(const std::string& text) {
  return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Takes all that is pending and leaves the BIO empty, so GenerateCertificate can use one BIO for
// the certificate and then for the key.
std::string Drain(BIO* memory) {
  std::string bytes(BIO_ctrl_pending(memory), '\0');
  BIO_read(memory, bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

// OpenSSL works on memory and the socket is served from here, since its own writes raise SIGPIPE.
class TlsStream final : public http::Stream {
 public:
  TlsStream(http::Socket& socket, Tls tls) : socket_(socket), tls_(std::move(tls)) {
    // The SSL object reads from the first BIO and writes to the second. It takes ownership of both
    // and frees them with itself.
    SSL_set_bio(tls_.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
  }

  ~TlsStream() override {
    // This only puts the closing message into memory; the flush sends it. A failure is ignored, as
    // the peer may be gone already and a destructor has no way to report it.
    SSL_shutdown(tls_.get());
    std::ignore = Flush();
  }

  Status Handshake() {
    ASSIGN_OR_RETURN(const bool open, Drive([&] { return SSL_accept(tls_.get()); }));
    if (!open) return Errorf("tls: closed during the handshake");
    return {};
  }

  Result<size_t> Read(std::span<char> buffer) override {
    size_t count = 0;
    // When the peer has finished, Drive gives false, which is no error, and the count stays 0. The
    // caller sees that as the end of the stream.
    RETURN_IF_ERROR(
        Drive([&] { return SSL_read_ex(tls_.get(), buffer.data(), buffer.size(), &count); }));
    return count;
  }

  Status Write(std::string_view bytes) override {
    if (bytes.empty()) return {};
    size_t count = 0;
    if (SSL_write_ex(tls_.get(), bytes.data(), bytes.size(), &count) != 1)
      return Errorf("tls: write failed");
    return Flush();
  }

 private:
  Status Flush() { return socket_.Write(Drain(SSL_get_wbio(tls_.get()))); }

  // Repeats `step` until it has the input that it needs. False when the peer has finished sending.
  Result<bool> Drive(const std::function<int()>& step) {
    while (true) {
      // SSL_get_error also consults the thread's error queue, where an old entry could make a mere
      // need for input look like a failure.
      ERR_clear_error();
      const int outcome = SSL_get_error(tls_.get(), step());
      // Has to come before the outcome is judged. During the handshake a step can produce a reply
      // and then want input, and the peer sends none until it has that reply. Alerts that go with
      // an error leave here too.
      RETURN_IF_ERROR(Flush());
      if (outcome == SSL_ERROR_NONE) return true;
      if (outcome == SSL_ERROR_ZERO_RETURN) return false;
      if (outcome != SSL_ERROR_WANT_READ) return Errorf("tls: protocol error");

      std::array<char, 16 << 10> buffer;
      ASSIGN_OR_RETURN(const size_t count, socket_.Read(buffer));
      // The connection ended without TLS's closing message. It counts as finished too, which
      // Handshake reports as an error and Read as the end.
      if (count == 0) return false;
      BIO_write(SSL_get_rbio(tls_.get()), buffer.data(), static_cast<int>(count));
    }
  }

  http::Socket& socket_;
  const Tls tls_;
};

}  // namespace

Certificate GenerateCertificate(std::string_view names, bool expired) {
  const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  const X509Certificate certificate(X509_new());
  X509* const x509 = certificate.get();
  X509_set_version(x509, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
  // Starting a day back lets a client whose clock is somewhat behind accept the certificate.
  X509_gmtime_adj(X509_getm_notBefore(x509), expired ? -3 * kDaySeconds : -kDaySeconds);
  X509_gmtime_adj(X509_getm_notAfter(x509), expired ? -2 * kDaySeconds : kDaySeconds);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x509), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Stand-in"), -1, -1, 0);
  // Issuer and subject are the same because the certificate is signed with its own key.
  X509_set_issuer_name(x509, X509_get_subject_name(x509));

  const std::unique_ptr<X509_EXTENSION, Freeing<X509_EXTENSION_free>> extension(
      X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, std::string(names).c_str()));
  // The signature covers the extension and the public key, so signing comes last. X509_sign
  // returns the signature's length, with 0 for failure, unlike the calls that return 1 for
  // success. Names that OpenSSL cannot parse leave the extension null and end the process here.
  if (!key || !extension || X509_add_ext(x509, extension.get(), -1) != 1 ||
      X509_set_pubkey(x509, key.get()) != 1 || X509_sign(x509, key.get(), EVP_sha256()) == 0) {
    log::Errorf("Unable to generate a certificate for %q", names);
    std::abort();
  }

  Certificate generated;
  const Bio pem(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(pem.get(), x509);
  generated.certificate_pem = Drain(pem.get());
  PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  generated.key_pem = Drain(pem.get());
  return generated;
}

Result<std::unique_ptr<http::Stream>> AcceptTls(http::Socket& socket,
                                                const Certificate& certificate) {
  const X509Certificate x509(
      PEM_read_bio_X509(ReadingFrom(certificate.certificate_pem).get(), nullptr, nullptr, nullptr));
  const Key key(
      PEM_read_bio_PrivateKey(ReadingFrom(certificate.key_pem).get(), nullptr, nullptr, nullptr));
  // The SSL object holds its own reference to the context, so this one may go when the function
  // returns.
  const std::unique_ptr<SSL_CTX, Freeing<SSL_CTX_free>> context(SSL_CTX_new(TLS_server_method()));
  Tls tls(SSL_new(context.get()));
  // PEM text that could not be read has left a null pointer above, which OpenSSL refuses here.
  if (!tls || SSL_use_certificate(tls.get(), x509.get()) != 1 ||
      SSL_use_PrivateKey(tls.get(), key.get()) != 1) {
    return Errorf("tls: unusable certificate");
  }
  auto stream = std::make_unique<TlsStream>(socket, std::move(tls));
  RETURN_IF_ERROR(stream->Handshake());
  return stream;
}

}  // namespace ovra::standin
