/*
 * Sends one request over libcurl and blocks the calling thread until the answer is complete or has
 * failed. RoundTrip() opens the body and gives it to a Transfer, which sets up an easy handle and
 * drives it through the connection's multi handle. While curl_multi_perform() runs, libcurl calls
 * back for the peer check, the request body, the header lines and the answer's body. A callback
 * can only signal that it failed, so the error itself waits in `callback_status_`, which Outcome()
 * reads before libcurl's own code. Cancellation and the header timer work by waking the poll.
 */
#include "base/http/round_trip.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>

#include "base/file/system_error.h"
#include "base/http/body.h"
#include "base/http/errors.h"
#include "base/text/parse.h"
#include "base/text/strings.h"

namespace ovra::http {
namespace {

// Bounds all header lines of a transfer together, interim answers and trailers included:
// `header_bytes_` is never set back.
constexpr size_t kMaxHeaderBytes = 1 << 20;

// libcurl shortens a wait to suit its own timers, and whatever ends a transfer wakes it.
constexpr int kLongestWaitMilliseconds = 60'000;

constexpr char kDefaultUserAgent[] = "Ovra";

bool IsSafeToRepeat(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

// Some servers insist on "Content-Length: 0" with these.
bool ExpectsBody(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

// Works on a copy, so that error texts show the URL as it was given. A fragment is not part of an
// HTTP request.
std::string WireUrl(Url url) {
  url.path = EscapeForWire(url.path);
  url.query = EscapeForWire(url.query);
  url.fragment.clear();
  return url.String();
}

// Callers decide by some of these words whether to retry, so they do not vary with libcurl's.
Error Describe(CURLcode code, int system_error, std::string_view detail, const Url& url) {
  const std::string reason =
      system_error != 0 ? file::SystemErrorText(system_error) : std::string(detail);
  // A timeout reported by the system while connecting, writing or reading counts as kTimeout, as
  // libcurl's own does; ECONNREFUSED, for one, is a kConnectionFailure.
  const Sentinel& kind = system_error == ETIMEDOUT ? kTimeout : kConnectionFailure;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return Errorf("dial tcp: lookup %s: %w", url.Hostname(), Error(kDnsFailure));
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Errorf("dial tcp: lookup of the proxy: %w", Error(kDnsFailure));
    case CURLE_OPERATION_TIMEDOUT:
      return Errorf("dial tcp %s: %w", url.host, Error(kTimeout));
    case CURLE_COULDNT_CONNECT:
      return Error(kind, Sprintf("dial tcp %s: connect: %s", url.host, reason));
    case CURLE_SEND_ERROR:
      return Error(kind, Sprintf("write tcp %s: %s", url.host, reason));
    case CURLE_RECV_ERROR:
      return Error(kind, Sprintf("read tcp %s: %s", url.host, reason));
    // No answer came, or the request would have had to be sent again and could not be: no seek
    // function is set to rewind a body, and OnSending() may refuse a second send. A peer refused
    // by `may_connect` does not end here, since Outcome() returns that error first.
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_ABORTED_BY_CALLBACK:
      return Error(kConnectionFailure, "connection closed without an answer");
    case CURLE_PARTIAL_FILE:
      return Error(kConnectionFailure, "unexpected EOF");
    case CURLE_SSL_CONNECT_ERROR:
      return Error(kConnectionFailure, Sprintf("tls: handshake failure: %s", detail));
    case CURLE_PEER_FAILED_VERIFICATION:
      return Errorf("%w: %s", Error(kCertificateRefused), detail);
    case CURLE_URL_MALFORMAT:
      return Error(kInvalidRequest, std::string(detail));
    default:
      // The remaining codes carry text only, with no sentinel to test for.
      return Error(std::string(detail));
  }
}

// The peer of a connection as libcurl names it, "IP" and port.
std::optional<sockaddr_storage> PeerAddress(const char* ip, int port) {
  sockaddr_storage address{};
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
  v6 = {.sin6_family = AF_INET6, .sin6_port = htons(static_cast<uint16_t>(port))};
  // inet_pton() accepts only text of the family it is asked for, so a failure here means trying
  // IPv4 next.
  if (ip != nullptr && inet_pton(AF_INET6, ip, &v6.sin6_addr) == 1) return address;
  // Clears what the IPv6 attempt wrote, since both families share this storage.
  address = {};
  auto& v4 = reinterpret_cast<sockaddr_in&>(address);
  v4 = {.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port))};
  if (ip != nullptr && inet_pton(AF_INET, ip, &v4.sin_addr) == 1) return address;
  return std::nullopt;
}

Status JudgePeer(const AddressCheck& may_connect, const std::optional<sockaddr_storage>& peer) {
  // An unknown peer is refused, not let through.
  if (!peer) return Errorf("connected to an address that cannot be judged");
  return may_connect(reinterpret_cast<const sockaddr&>(*peer));
}

// The state of a single transfer. libcurl holds pointers to this object and to `detail_`, so it
// can be neither copied nor moved, and the request, URL, options and check are held by reference
// and must outlive it. Run() may be called once, as it moves the response out.
class Transfer {
 public:
  Transfer(CURLM* multi, const Request& request, const Url& url, const ClientOptions& options,
           const AddressCheck& may_connect, BodySource source)
      : multi_(multi),
        request_(request),
        url_(url),
        options_(options),
        may_connect_(may_connect),
        unpacks_(request.method != "HEAD" && !request.headers.Has("Accept-Encoding") &&
                 !request.headers.Has("Range")),
        source_(std::move(source)),
        sink_(request, response_, unpacks_) {}

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  ~Transfer() {
    // The handle leaves the multi handle before it is freed, and the header list goes last because
    // libcurl uses it without copying it.
    if (easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_slist_free_all(header_lines_);
  }

  Result<RoundTripResult> Run() {
    if (multi_ == nullptr || easy_ == nullptr) return Errorf("unable to set up a transfer");
    SetUpConnection();
    SetUpHeaders();
    SetUpBodies();
    if (const Status done = Perform(); !done) {
      // Before the final headers the error is passed on as it is; after them it is wrapped in
      // kBodyIncomplete, so a caller can tell a missing answer from a broken one.
      if (!headers_arrived_) return done.error();
      return Error(kBodyIncomplete, done.error().text(), {done.error()});
    }
    RETURN_IF_ERROR(sink_.Finish());
    return TakeResult();
  }

 private:
  // curl_easy_setopt() is variadic and converts nothing, so each value must have the exact type of
  // its option: hence `1L`, `long{...}` and `curl_off_t{...}`.
  template <class T>
  void Set(CURLoption option, T value) {
    curl_easy_setopt(easy_, option, value);
  }

  void SetUpConnection() {
    // libcurl copies string options, so the temporary may go at the end of the statement.
    Set(CURLOPT_URL, WireUrl(url_).c_str());
    // Keeps libcurl from folding dot segments: "/a/../b" is sent as it stands.
    Set(CURLOPT_PATH_AS_IS, 1L);
    Set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    // This is the lowest version allowed; TLS 1.3 may still be agreed on.
    Set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_TCP_KEEPALIVE, 1L);
    // Otherwise a proxy's "200" to CONNECT would reach ReadHeaderLine() and pass for the server's
    // answer.
    Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    Set(CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(oqtime::ToMilliseconds(options_.connect_timeout)));
    // Without this, a cancelled transfer would wait for its name lookup to finish.
    Set(CURLOPT_QUICK_EXIT, 1L);
    Set(CURLOPT_ERRORBUFFER, detail_.data());
    Set(CURLOPT_PREREQFUNCTION, &OnSending);
    Set(CURLOPT_PREREQDATA, this);
    // OnOpeningSocket() calls the check without testing it, and calling an empty std::function
    // throws, so it is installed only when there is one.
    if (may_connect_) {
      Set(CURLOPT_OPENSOCKETFUNCTION, &OnOpeningSocket);
      Set(CURLOPT_OPENSOCKETDATA, this);
    }
    // An empty string turns proxies off, even one named in the environment.
    if (IsLoopbackHost(url_.Hostname())) Set(CURLOPT_PROXY, "");
    // Given roots replace the default ones: the file and the directory are unset so that theirs do
    // not count as well. CURL_BLOB_COPY lets `blob` live on the stack.
    if (const std::string& roots = options_.trusted_roots_pem; !roots.empty()) {
      curl_blob blob{
          .data = const_cast<char*>(roots.data()), .len = roots.size(), .flags = CURL_BLOB_COPY};
      Set(CURLOPT_CAINFO_BLOB, &blob);
      Set(CURLOPT_CAINFO, nullptr);
      Set(CURLOPT_CAPATH, nullptr);
    }
  }

  void SetUpHeaders() {
    const auto add = [&](const std::string& line) {
      header_lines_ = curl_slist_append(header_lines_, line.c_str());
    };
    // To libcurl, "Name:" removes a default of its own and "Name;" is a field with no value.
    for (const auto& [name, value] : request_.headers) {
      if (IsConnectionHeader(name)) continue;
      add(text::IsBlank(value) ? name + ";" : text::Concat({name, ": ", value}));
    }
    add("Expect:");
    if (!request_.headers.Has("Accept")) add("Accept:");
    Set(CURLOPT_HTTPHEADER, header_lines_);
    // A "User-Agent" in the header list takes the place of this one.
    Set(CURLOPT_USERAGENT, kDefaultUserAgent);
    if (unpacks_) {
      // The sink unpacks, so that it can count the packed bytes and stop a bomb early.
      Set(CURLOPT_ACCEPT_ENCODING, "gzip");
      Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    Set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    Set(CURLOPT_HEADERDATA, this);
  }

  void SetUpBodies() {
    if (source_.size() > 0 || ExpectsBody(request_.method)) {
      Set(CURLOPT_UPLOAD, 1L);
      Set(CURLOPT_INFILESIZE_LARGE, curl_off_t{source_.size()});
    }
    // Without this, libcurl would wait for the body that a HEAD answer's "Content-Length" speaks
    // of.
    if (request_.method == "HEAD") Set(CURLOPT_NOBODY, 1L);
    // Changes only the word in the request line; how the transfer behaves comes from the options
    // above.
    Set(CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    Set(CURLOPT_READFUNCTION, &OnBodyWanted);
    Set(CURLOPT_READDATA, this);
    Set(CURLOPT_WRITEFUNCTION, &OnBodyPiece);
    Set(CURLOPT_WRITEDATA, this);
  }

  Status Perform() {
    // curl_multi_wakeup() may be called from another thread. A wake-up that comes before the poll
    // makes the next poll return at once, so a cancellation just after the check below is not
    // missed.
    const Context::Subscription wake = request_.context.OnDone([&] { curl_multi_wakeup(multi_); });
    std::optional<oqtime::Alarm> header_alarm;
    CURLMcode code = curl_multi_add_handle(multi_, easy_);
    while (code == CURLM_OK) {
      RETURN_IF_ERROR(request_.context.Err());
      int running = 0;
      code = curl_multi_perform(multi_, &running);
      if (code != CURLM_OK) break;
      // Looked at before the header timer, so a transfer that has ended is judged by its outcome
      // even if the timer has just fired.
      if (running == 0) return Outcome();

      if (headers_overdue_ && !headers_arrived_) {
        return Error(kTimeout, "timeout awaiting response headers");
      }
      // The time for the headers starts once the body has been read to its end, so a slow upload
      // does not use it up. With no timeout set, an empty alarm is stored, which keeps this from
      // running again.
      if (!header_alarm && times_sent_ > 0 && source_.exhausted())
        header_alarm = StartHeaderTimer();
      code = curl_multi_poll(multi_, nullptr, 0, kLongestWaitMilliseconds, nullptr);
    }
    return Error(curl_multi_strerror(code));
  }

  oqtime::Alarm StartHeaderTimer() {
    if (options_.response_header_timeout <= Duration::zero()) return {};
    return options_.clock->AfterFunc(options_.response_header_timeout, [this] {
      // Set before the wake-up, so that the loop sees it when the poll returns; atomic, as the
      // alarm may run on another thread.
      headers_overdue_ = true;
      curl_multi_wakeup(multi_);
    });
  }

  Status Outcome() {
    // Comes first because libcurl's code would say only that a callback failed, not why.
    RETURN_IF_ERROR(callback_status_);
    int queued = 0;
    const CURLMsg* message = curl_multi_info_read(multi_, &queued);
    const CURLcode code = message != nullptr ? message->data.result : CURLE_GOT_NOTHING;
    if (code == CURLE_OK) {
      // CURLE_OK is not enough: without a final status and the blank line after its headers, the
      // answer is reported as "unexpected EOF".
      return headers_arrived_ ? Status() : Describe(CURLE_PARTIAL_FILE, 0, "", url_);
    }
    // CURLINFO_OS_ERRNO writes a long. If it stays 0, Describe() uses libcurl's text instead.
    long system_error = 0;
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &system_error);
    return Describe(code, static_cast<int>(system_error),
                    detail_[0] != '\0' ? detail_.data() : curl_easy_strerror(code), url_);
  }

  RoundTripResult TakeResult() {
    // libcurl has already undone the chunking. Likewise, the two fields below describe the packed
    // bytes, not the unpacked body.
    response_.headers.Remove("Transfer-Encoding");
    if (sink_.unpacked()) {
      response_.headers.Remove("Content-Encoding");
      response_.headers.Remove("Content-Length");
    }
    // Points into memory of the easy handle, so it is copied into the result before the destructor
    // frees it.
    const char* location = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &location);
    return {.response = std::move(response_),
            .location = location != nullptr ? location : "",
            .peer = peer_};
  }

  Status ReadHeaderLine(std::string_view line) {
    header_bytes_ += line.size();
    if (header_bytes_ > kMaxHeaderBytes)
      return Errorf("response headers exceed %d bytes", kMaxHeaderBytes);
    if (headers_arrived_) return {};  // A trailer.

    if (line.starts_with("HTTP/")) {
      // An interim answer, such as 100 Continue, is forgotten when the next one begins.
      const std::string_view digits = text::Cut(line, " ").after.substr(0, 3);
      // "HTTP/1.1 404 Not Found" gives "404". An unreadable status becomes 0, which never counts
      // as a final answer.
      response_ = {.status = text::ParseInt32(digits).value_or(0)};
    } else if (text::IsBlank(line)) {
      // The blank line after a 1xx status leaves this false, so the wait goes on for the next
      // status line.
      headers_arrived_ = response_.status >= 200;
    } else if (const text::CutResult field = text::Cut(line, ":"); IsToken(field.before)) {
      response_.headers.Add(field.before, text::Trim(field.after, " \t\r\n"));
    }
    return {};
  }

  // Keeps a failure for Outcome(), since libcurl only learns that the callback failed.
  bool Check(Status status) {
    // The first failure is kept, and from then on each call returns false, even for a good status.
    if (callback_status_) callback_status_ = std::move(status);
    return callback_status_.has_value();
  }

  // When a kept connection dies without an answer, libcurl sends the request again on a new one.
  // But the server may have acted on the first. A kept connection was judged, if at all, by the
  // rule of the request that opened it, so its peer is judged again here.
  static int OnSending(void* data, char* peer_ip, char*, int peer_port, int) noexcept {
    auto& self = *static_cast<Transfer*>(data);
    // Written at each send, so the result names the peer of the last one.
    self.peer_ = PeerAddress(peer_ip, peer_port);
    if (self.may_connect_ && !self.Check(JudgePeer(self.may_connect_, self.peer_))) {
      return CURL_PREREQFUNC_ABORT;
    }
    const bool repeatable = IsSafeToRepeat(self.request_.method) && self.source_.size() == 0;
    // A POST passes at count 1; at count 2 it is aborted, while a GET without a body may go out
    // again.
    return ++self.times_sent_ == 1 || repeatable ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  }

  // Before libcurl connects to an address, which it has looked up by itself.
  static curl_socket_t OnOpeningSocket(void* data, curlsocktype, curl_sockaddr* address) noexcept {
    auto& self = *static_cast<Transfer*>(data);
    // One refused address fails the whole transfer: Check() stays false for any others that the
    // name has.
    if (!self.Check(self.may_connect_(address->addr))) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  // The callbacks are `noexcept` because an exception must not unwind through libcurl's C code;
  // one that escaped would end the process.
  static size_t OnBodyWanted(char* buffer, size_t, size_t size, void* data) noexcept {
    auto& self = *static_cast<Transfer*>(data);
    if (!self.Check(self.request_.context.Err())) return CURL_READFUNC_ABORT;
    const Result<size_t> count = self.source_.Read({buffer, size});
    if (!count) self.Check(count.error());
    return count.value_or(CURL_READFUNC_ABORT);
  }

  static size_t OnHeaderLine(char* line, size_t, size_t size, void* data) noexcept {
    auto& self = *static_cast<Transfer*>(data);
    return self.Check(self.ReadHeaderLine({line, size})) ? size : CURL_WRITEFUNC_ERROR;
  }

  static size_t OnBodyPiece(char* piece, size_t, size_t size, void* data) noexcept {
    auto& self = *static_cast<Transfer*>(data);
    // A cancelled request stops here, before the sink sees the piece. A return value other than
    // `size` makes libcurl fail the transfer.
    const bool taken =
        self.Check(self.request_.context.Err()) && self.Check(self.sink_.Write({piece, size}));
    return taken ? size : CURL_WRITEFUNC_ERROR;
  }

  // Belongs to the connection and is not freed here, unlike `easy_`.
  CURLM* const multi_;
  CURL* const easy_ = curl_easy_init();
  curl_slist* header_lines_ = nullptr;
  std::array<char, CURL_ERROR_SIZE> detail_ = {};

  const Request& request_;
  const Url& url_;
  const ClientOptions& options_;
  const AddressCheck& may_connect_;
  // Whether gzip is asked for here and not by the caller. A HEAD answer has no body, and a caller
  // that sets "Accept-Encoding" or "Range" gets the bytes as they were sent.
  const bool unpacks_;

  // Must stay above `sink_`, as must `unpacks_`: members are initialised in the order of their
  // declaration, and the sink is made from both.
  Response response_;
  BodySource source_;
  BodySink sink_;

  Status callback_status_;
  std::optional<sockaddr_storage> peer_;
  int times_sent_ = 0;
  size_t header_bytes_ = 0;
  bool headers_arrived_ = false;
  std::atomic<bool> headers_overdue_ = false;
};

}  // namespace

Result<RoundTripResult> RoundTrip(Connection& connection, const Request& request, const Url& url,
                                  const ClientOptions& options, const AddressCheck& may_connect) {
  // A body that cannot be opened ends the call before libcurl is touched.
  ASSIGN_OR_RETURN(BodySource source, BodySource::Open(request));
  // The temporary is destroyed at the end of this statement, so the connection's multi handle is
  // free of it when the caller gets the result.
  return Transfer(connection.multi(), request, url, options, may_connect, std::move(source)).Run();
}

}  // namespace ovra::http
