/*
 * Makes one GET through libcurl and reads the TLS session from the OpenSSL object beneath it.
 * ProbeTls sets up the handle and a Transfer, which libcurl passes to OnHeader while the
 * connection is live; OnHeader fills in the TLS part of the result. Afterwards ProbeTls adds the
 * HTTP status, or has Kind put a name to the failure. The functions at the end stand apart from a
 * probe and report the root certificates and the build.
 */
#include "base/http/tls_probe.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <array>
#include <ctime>
#include <memory>

#include "base/format/format.h"

namespace ovra::http {
namespace {

// A deleter for unique_ptr that carries the library's free function in its type, so the pointer
// needs no deleter value. Whatever the function returns, as BIO_free does, is dropped.
template <auto Free>
struct Freeing {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

std::string NameText(const X509_NAME* name) {
  const std::unique_ptr<BIO, Freeing<BIO_free>> bio(BIO_new(BIO_s_mem()));
  if (!bio || name == nullptr) return "";
  // Without the ESC_MSB flag, letters outside ASCII stay readable UTF-8 instead of becoming
  // backslash and hex pairs.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The data belongs to the BIO and has no terminator, so it is copied by its length before the
  // BIO is freed.
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : "";
}

std::string CommonName(const X509_NAME* name) {
  // Holds 255 bytes and a terminator; a longer name is cut short.
  std::array<char, 256> buffer{};
  if (name == nullptr ||
      X509_NAME_get_text_by_NID(name, NID_commonName, buffer.data(), buffer.size()) < 0) {
    return "";
  }
  return buffer.data();
}

std::string Day(const ASN1_TIME* time) {
  std::tm tm{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return "";
  // tm counts years from 1900 and months from 0: 106, 0 and 2 give "2006-01-02".
  return Sprintf("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// The getters lend pointers into the certificate, and the helpers copy the text out, so the result
// may outlive it. A part that cannot be read is left empty.
TlsCertificateInfo Describe(X509* certificate) {
  return {.subject = NameText(X509_get_subject_name(certificate)),
          .issuer = NameText(X509_get_issuer_name(certificate)),
          .common_name = CommonName(X509_get_subject_name(certificate)),
          .valid_from = Day(X509_get0_notBefore(certificate)),
          .valid_until = Day(X509_get0_notAfter(certificate))};
}

struct Transfer {
  // Borrowed from ProbeTls, which frees it.
  CURL* easy = nullptr;
  TlsProbeResult result;
  bool seen = false;
};

// Runs while the connection is in use, which is when its TLS session can be read.
size_t OnHeader(char*, size_t size, size_t count, void* data) {
  auto& transfer = *static_cast<Transfer*>(data);
  // libcurl calls this for each header line, but the session is read only at the first. Returning
  // the full size matters on every path, as a smaller number would abort the transfer.
  if (transfer.seen) return size * count;
  transfer.seen = true;
  curl_tlssessioninfo* info = nullptr;
  // The cast below holds only for the OpenSSL backend. Plain HTTP has no session and leaves here
  // with `tls` still false, and the transfer goes on.
  if (curl_easy_getinfo(transfer.easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK ||
      info == nullptr || info->backend != CURLSSLBACKEND_OPENSSL || info->internals == nullptr) {
    return size * count;
  }
  SSL* const ssl = static_cast<SSL*>(info->internals);
  TlsProbeResult& result = transfer.result;
  result.tls = true;
  result.version = static_cast<uint16_t>(SSL_version(ssl));
  if (const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl)) {
    if (const char* name = SSL_CIPHER_standard_name(cipher)) result.cipher = name;
  }
  if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name)) {
    result.server_name = name;
  }
  // This call returns a reference of its own, to be freed here; the chain below is only lent by
  // the session.
  if (X509* peer = SSL_get1_peer_certificate(ssl)) {
    result.server_certificate = Describe(peer);
    X509_free(peer);
  }
  if (STACK_OF(X509)* chain = SSL_get0_verified_chain(ssl)) {
    std::vector<TlsCertificateInfo> certificates;
    for (int i = 0; i < sk_X509_num(chain); ++i)
      certificates.push_back(Describe(sk_X509_value(chain, i)));
    result.verified_chains.push_back(std::move(certificates));
  }
  return size * count;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Maps a libcurl failure to the prefix of the error text. An empty answer means no kind fits, and
// ProbeTls then gives libcurl's text alone.
std::string Kind(CURLcode code, long verify_result, std::string_view said) {
  if (code == CURLE_OPERATION_TIMEDOUT) return "timeout";
  if (code == CURLE_PEER_FAILED_VERIFICATION) {
    // The host is checked once the chain holds, and a mismatch then comes with no verify result
    // of its own, only the transfer's text.
    if (said.find("target host name") != std::string_view::npos) {
      return "x509: certificate is valid for another host";
    }
    switch (verify_result) {
      // In these five cases the chain did not lead to a trusted root, as with a self-signed
      // certificate that was not given as one.
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return "x509: certificate signed by unknown authority";
      case X509_V_ERR_CERT_HAS_EXPIRED:
        return "x509: certificate has expired";
      // If the peer was refused although its chain verified, the host is taken to be the reason.
      case X509_V_OK:
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "x509: certificate is valid for another host";
      default:
        return "x509: certificate is not trusted";
    }
  }
  if (code == CURLE_SSL_CONNECT_ERROR) return "tls: handshake failure";
  return "";
}

}  // namespace

Result<TlsProbeResult> ProbeTls(std::string_view url, const TlsProbeOptions& options) {
  const std::unique_ptr<CURL, Freeing<curl_easy_cleanup>> easy(curl_easy_init());
  if (!easy) return Errorf("unable to set up a transfer");
  Transfer transfer{.easy = easy.get()};
  std::array<char, CURL_ERROR_SIZE> detail{};
  // A string_view need not end in a null character, which libcurl expects.
  const std::string address(url);
  CURL* const e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, address.c_str());
  // Keeps libcurl from using signals for timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Covers the whole transfer, not only the handshake. To libcurl, 0 means no limit.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail.data());
  // A proxy's answer to CONNECT comes before the handshake with the server: the session is read
  // from the server's own answer.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);  // No credential leaves with it.
  if (const std::string& roots = options.trusted_roots_pem; !roots.empty()) {
    curl_blob blob{
        .data = const_cast<char*>(roots.data()), .len = roots.size(), .flags = CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    // Clears the default file and directory, so the given roots replace the system's instead of
    // joining them.
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  const CURLcode code = curl_easy_perform(e);
  // An HTTP error is no failure here: a 404 still gives CURLE_OK and is reported as the status.
  if (code != CURLE_OK) {
    long verify_result = 0;
    curl_easy_getinfo(e, CURLINFO_SSL_VERIFYRESULT, &verify_result);
    // The buffer starts zeroed, and libcurl does not fill it for every error; the code's general
    // text then serves.
    const std::string said = detail[0] != '\0' ? detail.data() : curl_easy_strerror(code);
    const std::string kind = Kind(code, verify_result, said);
    return Errorf("%s", kind.empty() ? said : kind + ": " + said);
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  transfer.result.status = static_cast<int>(status);
  return transfer.result;
}

Result<size_t> SystemRootCount() {
  const std::unique_ptr<X509_STORE, Freeing<X509_STORE_free>> store(X509_STORE_new());
  if (!store) return Errorf("unable to make a certificate store");
  const char* file = X509_get_default_cert_file();
  // Reads the one file whose path is built into OpenSSL; the default certificate directory is not
  // counted.
  if (X509_STORE_load_file(store.get(), file) != 1) {
    return Errorf("unable to load the system roots from %v", file);
  }
  size_t count = 0;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    // A store can hold revocation lists as well, which are not counted.
    if (X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509) ++count;
  }
  return count;
}

std::string CompilerVersion() {
#if defined(__clang__)
  // Clang defines __GNUC__ too, so it has to be tested first.
  return "clang " __clang_version__;
#elif defined(__GNUC__)
  return "gcc " __VERSION__;
#else
  return "unknown compiler";
#endif
}

std::vector<BuildComponent> TlsBuildComponents() {
  // Asks the library in use at run time; the version from the header is only a fallback.
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  return {
      {.name = "OpenSSL", .version = OpenSSL_version(OPENSSL_VERSION_STRING)},
      {.name = "libcurl", .version = curl != nullptr ? curl->version : LIBCURL_VERSION},
  };
}

}  // namespace ovra::http
