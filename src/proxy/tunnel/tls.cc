// OpenSSL works on two memory buffers here, and this file moves the bytes to and from the socket.
// That keeps its calls from blocking under the lock, and from raising SIGPIPE.
#include "proxy/tunnel/tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>

#include "base/http/errors.h"

namespace ovra::qgistunnel {
namespace {

constexpr size_t kRecordBytes = 16 << 10;

// What went wrong in this thread's last call.
Error TlsError() {
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  ERR_clear_error();
  return Errorf("tls: %s", reason != nullptr ? reason : "protocol error");
}

bool TrustRoots(SSL_CTX* context, const std::string& pem) {
  if (pem.empty()) return SSL_CTX_set_default_verify_paths(context) == 1;
  const std::unique_ptr<BIO, decltype(&BIO_free)> text(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  bool any = false;
  while (X509* root = PEM_read_bio_X509(text.get(), nullptr, nullptr, nullptr)) {
    any |= X509_STORE_add_cert(SSL_CTX_get_cert_store(context), root) == 1;
    X509_free(root);
  }
  return any;
}

// An IP address is checked as one, and is not announced to the server as a name.
bool ExpectServer(SSL* session, std::string name) {
  if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), name.c_str()) == 1) return true;
  SSL_set_hostflags(session,
                    X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  return SSL_set1_host(session, name.c_str()) == 1 &&
         SSL_set_tlsext_host_name(session, name.data()) == 1;
}

}  // namespace

Result<std::unique_ptr<TlsStream>> TlsStream::Connect(http::Socket& socket,
                                                      const TlsConfig& config) {
  // Without a name OpenSSL would accept a certificate for any.
  if (config.ServerName.empty()) return Errorf("tls: no server name to verify");

  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                  SSL_CTX_free);
  const int version = config.MinVersion == TlsVersion::kTls13 ? TLS1_3_VERSION : TLS1_2_VERSION;
  if (!context || SSL_CTX_set_min_proto_version(context.get(), version) != 1 ||
      !TrustRoots(context.get(), config.TrustedRootsPem)) {
    return TlsError();
  }
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);

  Session session(SSL_new(context.get()), SSL_free);
  if (!session || !ExpectServer(session.get(), config.ServerName)) return TlsError();
  SSL_set_bio(session.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));

  std::unique_ptr<TlsStream> stream(new TlsStream(socket, std::move(session)));
  RETURN_IF_ERROR(stream->Handshake());
  return stream;
}

Status TlsStream::Handshake() {
  while (true) {
    ERR_clear_error();
    const int outcome = SSL_get_error(session_.get(), SSL_connect(session_.get()));
    if (outcome == SSL_ERROR_NONE) return Send();
    if (outcome != SSL_ERROR_WANT_READ) break;
    RETURN_IF_ERROR(Send());
    RETURN_IF_ERROR(Receive());
  }
  const Error failure = TlsError();
  std::ignore = Send();  // The alert that tells the server why.
  const long verdict = SSL_get_verify_result(session_.get());
  if (verdict == X509_V_OK) return failure;
  return Errorf("%w: %s", Error(http::kCertificateRefused), X509_verify_cert_error_string(verdict));
}

// Reading never sends, or it would wait whenever the server is slow to read. What it has to answer,
// such as a key update, goes out before the next bytes that are written.
Result<size_t> TlsStream::Read(std::span<char> buffer) {
  while (true) {
    std::unique_lock lock(mutex_);
    ERR_clear_error();
    size_t count = 0;
    const int outcome = SSL_get_error(
        session_.get(), SSL_read_ex(session_.get(), buffer.data(), buffer.size(), &count));
    lock.unlock();
    if (outcome == SSL_ERROR_NONE || outcome == SSL_ERROR_ZERO_RETURN) return count;
    if (outcome != SSL_ERROR_WANT_READ) return TlsError();
    RETURN_IF_ERROR(Receive());
  }
}

Status TlsStream::Write(std::string_view bytes) {
  if (bytes.empty()) return {};
  {
    const std::lock_guard lock(mutex_);
    size_t count = 0;
    if (SSL_write_ex(session_.get(), bytes.data(), bytes.size(), &count) != 1) return TlsError();
  }
  return Send();
}

void TlsStream::CloseWrite() {
  std::unique_lock lock(mutex_);
  const bool notified = SSL_shutdown(session_.get()) >= 0;
  ERR_clear_error();
  lock.unlock();
  if (!Send() || !notified) socket_.ShutdownWrite();
}

Status TlsStream::Receive() {
  std::array<char, kRecordBytes> buffer;
  ASSIGN_OR_RETURN(const size_t count, socket_.Read(buffer));
  if (count == 0) return Errorf("unexpected EOF");
  const std::lock_guard lock(mutex_);
  if (BIO_write(SSL_get_rbio(session_.get()), buffer.data(), static_cast<int>(count)) <= 0)
    return TlsError();
  return {};
}

Status TlsStream::Send() {
  std::unique_lock lock(mutex_);
  BIO* const pending = SSL_get_wbio(session_.get());
  std::string bytes(BIO_ctrl_pending(pending), '\0');
  BIO_read(pending, bytes.data(), static_cast<int>(bytes.size()));
  lock.unlock();
  return socket_.Write(bytes);
}

}  // namespace ovra::qgistunnel
