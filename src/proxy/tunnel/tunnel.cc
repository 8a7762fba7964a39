#include "proxy/tunnel/tunnel.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "base/file/system_error.h"
#include "base/http/socket_owner.h"
#include "base/http/tcp.h"
#include "base/http/url.h"
#include "base/log/log.h"
#include "base/task/sleep.h"
#include "base/text/parse.h"

namespace ovra::qgistunnel {
namespace {

void Emit(const Context& ctx, const Options& options, int level, std::string message,
          std::vector<LogAttr> attrs) {
  const LogRecord record{.Level = level, .Message = std::move(message), .Attrs = std::move(attrs)};
  if (!options.Log) return WriteToLibraryLog(record);
  if (options.Log->Enabled(level)) options.Log->Handle(ctx, record);
}

// Whether a refusal of this kind is logged, and if so what ends its line: the count of those held
// back since the last one. A flood of refusals must not flood the log.
std::optional<std::string> SampledEnding(log::Sampler& sampler, std::string_view kind) {
  const log::Sampler::Decision decision = sampler.ShouldLog(kind);
  if (!decision.allowed) return std::nullopt;
  if (decision.suppressed == 0) return "";
  return Sprintf(", and %d more since the last such line", decision.suppressed);
}

// After a failure to accept, which mostly means that the process is out of descriptors.
constexpr Duration kAcceptPause = 1s;

Result<http::HostPort> ParseLoopbackAddress(std::string_view address) {
  ASSIGN_OR_RETURN(http::HostPort parts, http::SplitHostPort(address), "parse loopback address %q",
                   address);
  if (!http::IsLoopbackHost(parts.host))
    return Errorf("loopback address %q must bind a loopback IP", address);
  return parts;
}

Result<http::Listener> Listen(const http::HostPort& address) {
  ASSIGN_OR_RETURN(const int port, text::ParseInt32(address.port));
  return http::Listener::OpenOn(address.host, port);
}

std::string BoundAddress(std::string_view host, int port) {
  if (host.contains(':')) return Sprintf("[%s]:%d", host, port);
  return Sprintf("%s:%d", host == "localhost" ? "127.0.0.1" : host, port);
}

// The connection to the proxy, which is cut when the context ends.
struct Remote {
  Remote(const Context& ctx, http::Socket connected)
      : socket(std::move(connected)), cut(ctx.OnDone([this] { socket.Shutdown(); })) {}

  http::Socket socket;
  Context::Subscription cut;
  std::unique_ptr<TlsStream> tls;
};

Result<std::unique_ptr<Remote>> DialProxy(const Context& ctx, const ConnectionProfile& profile,
                                          TlsConfig tls) {
  const std::string& proxy = profile.ProxyAddress;
  if (proxy.empty()) return Errorf("connection profile has no proxy address");
  ASSIGN_OR_RETURN(const http::HostPort address, http::SplitHostPort(proxy),
                   "parse proxy address %q", proxy);
  if (tls.ServerName.empty())
    tls.ServerName = profile.ServerName.empty() ? address.host : profile.ServerName;

  ASSIGN_OR_RETURN(http::Socket socket, http::Dial(ctx, address), "dial proxy %s", proxy);
  auto remote = std::make_unique<Remote>(ctx, std::move(socket));
  ASSIGN_OR_RETURN(remote->tls, TlsStream::Connect(remote->socket, tls), "dial proxy %s", proxy);
  return remote;
}

// What has passed across a connection, for the cuts of silent ones.
class Activity {
 public:
  explicit Activity(const Clock& clock) : clock_(clock), last_(clock.Monotonic().count()) {}

  // A byte went one way or the other.
  void Touch() {
    last_ = clock_.Monotonic().count();
    passed_ = true;
  }
  bool Passed() const { return passed_; }
  // Since the last byte, or since the connection came while none has passed.
  Duration Silence() const { return clock_.Monotonic() - Duration(last_.load()); }

 private:
  const Clock& clock_;
  std::atomic<Duration::rep> last_;
  std::atomic<bool> passed_ = false;
};

// Until the source ends or either side fails.
void Copy(http::Stream& from, http::Stream& to, Activity& activity) {
  std::array<char, 32 << 10> buffer;
  while (const size_t count = from.Read(buffer).value_or(0)) {
    activity.Touch();
    if (!to.Write({buffer.data(), count})) return;
  }
}

// Cancels `connection` once nothing has passed across it for kSilentStartLimit since it came, or
// later once it has been silent both ways for the idle timeout, unless `watching` ends first.
void CutWhenSilent(const CancelContext& connection, const Context& watching,
                   const Activity& activity, const Options& options) {
  while (true) {
    const Duration limit =
        activity.Passed() ? options.IdleTimeout : std::min(kSilentStartLimit, options.IdleTimeout);
    const Duration silence = activity.Silence();
    if (silence >= limit) return connection.Cancel();
    if (!task::Sleep(watching, limit - silence, *options.clock)) return;
  }
}

// What a client's first bytes show. A web page can make the browser send the tunnel's port an HTTP
// request, or for an https address the first record of a TLS handshake. The page cannot read the
// answer, but its bytes must not reach the proxy behind the user's token.
enum class Opening { kUndecided, kCarried, kHttp, kTls };

// A request line begins with a method, which is a token in any case, and a blank; empty lines may
// come before it. A TLS record of the handshake begins with 0x16 and the major version 3.
constexpr std::string_view kTokenCharacters =
    "!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Still undecided after this many bytes, it is taken for a request: no client of the proxy begins
// so.
constexpr size_t kLongestOpening = 1024;

Opening Judge(std::string_view first) {
  if (first.starts_with('\x16')) {
    if (first.size() < 2) return Opening::kUndecided;
    return first[1] == '\x03' ? Opening::kTls : Opening::kCarried;
  }
  const std::string_view line =
      first.substr(std::min(first.find_first_not_of("\r\n"), first.size()));
  const size_t method = line.find_first_not_of(kTokenCharacters);
  if (method == std::string_view::npos) {
    return first.size() < kLongestOpening ? Opening::kUndecided : Opening::kHttp;
  }
  return method > 0 && line[method] == ' ' ? Opening::kHttp : Opening::kCarried;
}

// Whether `socket` has a byte to read, or has ended, within `wait`.
bool AwaitBytes(const http::Socket& socket, Duration wait) {
  pollfd watched{.fd = socket.fd(), .events = POLLIN};
  // A negative time would wait for ever.
  const auto ms = std::max(std::chrono::ceil<std::chrono::milliseconds>(wait).count(), int64_t{0});
  return file::RetryInterrupted([&] { return poll(&watched, 1, static_cast<int>(ms)); }) > 0;
}

struct FirstBytes {
  Opening kind = Opening::kUndecided;
  std::string bytes;
};

// Reads until the client's first bytes show what they are, the client has finished sending, or the
// connection is cut. A browser sends the head of a request in one piece, so the rest of an opening
// that has begun must follow within the first bytes' wait; one still undecided then is no page's.
FirstBytes ReadOpening(const Options& options, http::Socket& local) {
  FirstBytes first;
  std::array<char, kLongestOpening> buffer;
  Duration deadline{};
  while (first.kind == Opening::kUndecided) {
    if (!first.bytes.empty()) {
      if (!AwaitBytes(local, deadline - options.clock->Monotonic())) break;
    }
    const std::span<char> room(buffer.data(), kLongestOpening - first.bytes.size());
    const size_t count = local.Read(room).value_or(0);
    if (count == 0) break;
    if (first.bytes.empty()) deadline = options.clock->Monotonic() + options.FirstBytesWait;
    first.bytes.append(buffer.data(), count);
    first.kind = Judge(first.bytes);
  }
  return first;
}

// What a connection of the user's own needs of its tunnel.
struct Carrier {
  const Options& options;
  log::Sampler& refusals;
};

// The client's first bytes, unless they are a web page's or the connection was cut meanwhile.
std::optional<std::string> JudgeOpening(const Context& ctx, const Carrier& carrier,
                                        http::Socket& local, const std::string& client) {
  const Options& options = carrier.options;
  FirstBytes first = ReadOpening(options, local);
  if (first.kind == Opening::kHttp || first.kind == Opening::kTls) {
    const bool http = first.kind == Opening::kHttp;
    if (const auto ending = SampledEnding(carrier.refusals, http ? "http" : "tls")) {
      Emit(
          ctx, options, kLevelInfo,
          (http ? "plan tunnel: refused an HTTP request" : "plan tunnel: refused a TLS handshake") +
              *ending,
          {{"local", client}});
    }
    return std::nullopt;
  }
  if (ctx.Done()) return std::nullopt;
  return std::move(first.bytes);
}

// Each direction ends by itself, so a side that has finished sending still gets its answer. The
// client's first bytes go on only once judged: `opening` holds them, or none when the client has
// yet to speak. A refused opening closes both sides.
void Pipe(const CancelContext& connection, const Carrier& carrier, http::Socket& local,
          TlsStream& remote, Activity& activity, std::optional<std::string> opening,
          const std::string& client) {
  task::Group outward;
  outward.Spawn([&] {
    if (!opening) opening = JudgeOpening(connection, carrier, local, client);
    if (!opening) return connection.Cancel();
    if (!opening->empty()) activity.Touch();
    if (opening->empty() || remote.Write(*opening)) Copy(local, remote, activity);
    remote.CloseWrite();
  });
  Copy(remote, local, activity);
  local.ShutdownWrite();
}

// A connection of the user's own, from its first bytes to its end. Answers whether the proxy was
// reached.
bool Carry(const CancelContext& ctx, const Carrier& carrier, http::Socket& local,
           const std::string& client, Activity& activity) {
  const Options& options = carrier.options;
  // A client that speaks first is judged before the proxy is dialled. One that waits for the
  // server to speak, as some protocols do, is dialled, and judged once it speaks.
  std::optional<std::string> opening;
  if (AwaitBytes(local, options.FirstBytesWait)) {
    opening = JudgeOpening(ctx, carrier, local, client);
    if (!opening) return false;
  }

  const Result<Credentials> credentials = options.Tokens->Credentials(ctx);
  if (!credentials) {
    Emit(ctx, options, kLevelError, "qgistunnel: could not obtain credentials",
         {{"err", credentials.error().text()}});
    return false;
  }
  const std::string& proxy = credentials->Profile.ProxyAddress;
  const auto remote = DialProxy(ctx, credentials->Profile, options.Tls);
  if (!remote) {
    Emit(ctx, options, kLevelError, "qgistunnel: could not open tunnel",
         {{"proxy", proxy}, {"err", remote.error().text()}});
    return false;
  }
  TlsStream& tls = *(*remote)->tls;
  if (const Status presented = WriteToken(tls, credentials->Token); !presented) {
    Emit(ctx, options, kLevelError, "qgistunnel: could not present token",
         {{"proxy", proxy}, {"err", presented.error().text()}});
    return false;
  }
  Emit(ctx, options, kLevelInfo, "qgistunnel: tunnel open",
       {{"local", client},
        {"proxy", proxy},
        {"token_bytes", Sprintf("%d", credentials->Token.size())}});
  Pipe(ctx, carrier, local, tls, activity, std::move(opening), client);
  return true;
}

// Answers whether the proxy was reached.
bool handleConn(const Context& tunnel, const Carrier& carrier, http::Socket& local,
                const std::string& client) {
  const Options& options = carrier.options;
  // Cut when the tunnel closes, and when the connection has been silent for too long.
  const CancelContext ctx = tunnel.WithCancel();
  const Context::Subscription cut = ctx.OnDone([&] { local.Shutdown(); });
  Activity activity(*options.clock);
  const CancelContext watching = ctx.WithCancel();
  task::Group watch;
  watch.Spawn([&] { CutWhenSilent(ctx, watching, activity, options); });
  const bool opened = Carry(ctx, carrier, local, client, activity);
  watching.Cancel();
  return opened;
}

}  // namespace

void WriteToLibraryLog(const LogRecord& record, std::span<const LogAttr> leading) {
  std::string text = record.Message;
  for (const std::span<const LogAttr> attrs : {leading, std::span<const LogAttr>(record.Attrs)}) {
    for (const LogAttr& attr : attrs) text += Sprintf(" %s=%s", attr.Key, attr.Value);
  }
  log::Write(record.Level >= kLevelError  ? log::Level::kError
             : record.Level >= kLevelWarn ? log::Level::kWarn
             : record.Level >= kLevelInfo ? log::Level::kInfo
                                          : log::Level::kDebug,
             text);
}

Result<std::unique_ptr<Tunnel>> Start(const Context& ctx, Options options) {
  if (options.Tokens == nullptr) return Errorf("qgistunnel: Tokens is required");
  if (options.LoopbackAddress.empty()) options.LoopbackAddress = kDefaultLoopbackAddress;
  if (options.MaxConnections <= 0) options.MaxConnections = kDefaultMaxConnections;
  if (options.IdleTimeout <= Duration::zero()) options.IdleTimeout = kDefaultIdleTimeout;
  if (options.clock == nullptr) options.clock = &SystemClock();
  ASSIGN_OR_RETURN(const http::HostPort wanted, ParseLoopbackAddress(options.LoopbackAddress),
                   "qgistunnel");
  ASSIGN_OR_RETURN(http::Listener listener, Listen(wanted), "qgistunnel: listen on %s",
                   options.LoopbackAddress);

  std::string address = BoundAddress(wanted.host, listener.port());
  return std::unique_ptr<Tunnel>(
      new Tunnel(ctx, std::move(options), std::move(address), std::move(listener)));
}

Tunnel::Tunnel(const Context& ctx, Options options, std::string address, http::Listener listener)
    : options_(std::move(options)),
      address_(std::move(address)),
      own_port_(listener.port()),
      lifetime_(ctx.WithCancel()),
      refusals_(kRefusalLogInterval, *options_.clock) {
  // The task owns the listener, so the port is free as soon as the context has ended.
  tasks_.Spawn([this, listener = std::move(listener)] { AcceptLoop(listener); });
}

void Tunnel::Close() {
  lifetime_.Cancel();
  tasks_.Wait();
}

void Tunnel::AcceptLoop(const http::Listener& listener) {
  while (true) {
    Result<http::Socket> local = http::AwaitConnection(lifetime_, listener);
    if (lifetime_.Done()) return;
    // Closed at once: another user's connections take no place and no task.
    if (local && !ServesThisUser(*local)) continue;
    if (local && Admit()) {
      tasks_.Spawn([this, socket = *std::move(local)]() mutable {
        const std::string client = socket.PeerAddress();
        const bool opened = handleConn(lifetime_, {options_, refusals_}, socket, client);
        --connections_;
        // Once its place is free, so that a client that reads the line can take it.
        if (opened) {
          Emit(lifetime_, options_, kLevelInfo, "qgistunnel: tunnel closed", {{"local", client}});
        }
      });
    } else if (local) {
      if (!full_logged_.exchange(true)) {
        Emit(lifetime_, options_, kLevelWarn, "qgistunnel: too many connections; closing new ones",
             {{"limit", Sprintf("%d", options_.MaxConnections)}});
      }
    } else {
      Emit(lifetime_, options_, kLevelError, "qgistunnel: could not accept a connection",
           {{"err", local.error().text()}});
      std::ignore = task::Sleep(lifetime_, kAcceptPause);
    }
  }
}

bool Tunnel::ServesThisUser(const http::Socket& local) {
  const std::optional<uid_t> owner =
      options_.PeerOwner ? options_.PeerOwner(local) : http::PeerOwner(local);
  if (owner == getuid()) return true;
  if (const auto ending = SampledEnding(refusals_, "owner")) {
    Emit(lifetime_, options_, kLevelInfo,
         Sprintf("plan tunnel: refused a connection from uid %d", owner ? int64_t{*owner} : -1) +
             *ending,
         {});
  }
  return false;
}

bool Tunnel::Admit() {
  const int taken = connections_.fetch_add(1);
  if (taken < options_.MaxConnections) {
    // While connections keep coming, a place that frees is taken again at once, and the tunnel is
    // still full. It has stopped being full once it has a place to spare, or had none taken.
    if (taken + 1 < options_.MaxConnections || taken == 0) full_logged_ = false;
    return true;
  }
  --connections_;
  return false;
}

Status WriteToken(http::Stream& stream, std::string_view token) {
  if (token.size() > kMaxTokenBytes) {
    return Errorf("%w: %d bytes, limit %d", Error(kTokenTooLong), token.size(), kMaxTokenBytes);
  }
  std::string prologue;
  for (const int shift : {24, 16, 8, 0}) prologue += static_cast<char>(token.size() >> shift);
  prologue += token;
  RETURN_IF_ERROR(stream.Write(prologue), "qgistunnel: write token prologue");
  return {};
}

}  // namespace ovra::qgistunnel
