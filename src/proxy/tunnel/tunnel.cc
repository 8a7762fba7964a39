#include "proxy/tunnel/tunnel.h"

#include <poll.h>
#include <unistd.h>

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

// When the last byte went either way, for the cut of a silent connection.
class Activity {
 public:
  explicit Activity(const Clock& clock) : clock_(clock), last_(clock.Monotonic().count()) {}

  void Touch() { last_ = clock_.Monotonic().count(); }
  Duration Silence() const { return clock_.Monotonic() - Duration(last_.load()); }

 private:
  const Clock& clock_;
  std::atomic<Duration::rep> last_;
};

// Until the source ends or either side fails.
void Copy(http::Stream& from, http::Stream& to, Activity& activity) {
  std::array<char, 32 << 10> buffer;
  while (const size_t count = from.Read(buffer).value_or(0)) {
    activity.Touch();
    if (!to.Write({buffer.data(), count})) return;
  }
}

// Cancels `connection` once it has been silent both ways for `limit`, unless it ends first.
void CutWhenSilent(const CancelContext& connection, const Context& relaying,
                   const Activity& activity, Duration limit, const Clock& clock) {
  for (Duration silence = activity.Silence(); silence < limit; silence = activity.Silence()) {
    if (!task::Sleep(relaying, limit - silence, clock)) return;
  }
  connection.Cancel();
}

// Each direction ends by itself, so a side that has finished sending still gets its answer.
void Pipe(const CancelContext& connection, const Options& options, http::Socket& local,
          TlsStream& remote) {
  Activity activity(*options.clock);
  const CancelContext relaying = connection.WithCancel();
  task::Group watch;
  watch.Spawn(
      [&] { CutWhenSilent(connection, relaying, activity, options.IdleTimeout, *options.clock); });
  {
    task::Group outward;
    outward.Spawn([&] {
      Copy(local, remote, activity);
      remote.CloseWrite();
    });
    Copy(remote, local, activity);
    local.ShutdownWrite();
  }
  relaying.Cancel();
}

// A request line, "METHOD TARGET HTTP/1.1", begins with an upper-case token and a blank.
constexpr size_t kLongestMethod = 16;
enum class Opening { kHttp, kOther, kUndecided };

Opening Classify(std::string_view first) {
  const size_t letters = first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (letters == std::string_view::npos) {
    return first.size() > kLongestMethod ? Opening::kOther : Opening::kUndecided;
  }
  return letters > 0 && letters <= kLongestMethod && first[letters] == ' ' ? Opening::kHttp
                                                                           : Opening::kOther;
}

// Whether `socket` has a byte to read within `wait`.
bool AwaitBytes(const http::Socket& socket, Duration wait) {
  pollfd watched{.fd = socket.fd(), .events = POLLIN};
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return file::RetryInterrupted([&] { return poll(&watched, 1, static_cast<int>(ms)); }) > 0;
}

// The bytes that the client sent at once, as long as they may still open an HTTP request. A web
// page can send one to the tunnel, but not read the answer, and must not reach the proxy at all.
Result<std::string> ReadOpening(const Options& options, http::Socket& local) {
  const Duration deadline = options.clock->Monotonic() + options.FirstBytesWait;
  std::string first;
  std::array<char, kLongestMethod + 1> buffer;
  while (Classify(first) == Opening::kUndecided) {
    const Duration left = deadline - options.clock->Monotonic();
    if (left <= Duration::zero() || !AwaitBytes(local, left)) return first;
    const size_t count = local.Read({buffer.data(), buffer.size() - first.size()}).value_or(0);
    if (count == 0) return first;
    first.append(buffer.data(), count);
  }
  if (Classify(first) == Opening::kHttp) return Errorf("an HTTP request");
  return first;
}

// Whether the other end of `local` is a process of this one's user.
bool ServesThisUser(const Context& ctx, const Options& options, const http::Socket& local) {
  const std::optional<uid_t> owner =
      options.PeerOwner ? options.PeerOwner(local) : http::PeerOwner(local);
  if (owner == getuid()) return true;
  Emit(ctx, options, kLevelInfo,
       Sprintf("plan tunnel: refused a connection from uid %d", owner ? int64_t{*owner} : -1), {});
  return false;
}

void handleConn(const Context& tunnel, const Options& options, http::Socket& local) {
  // Cut when the tunnel closes, and when the connection has been silent for too long.
  const CancelContext ctx = tunnel.WithCancel();
  const Context::Subscription cut = ctx.OnDone([&] { local.Shutdown(); });
  const std::string client = local.PeerAddress();
  if (!ServesThisUser(ctx, options, local)) return;
  const Result<std::string> opening = ReadOpening(options, local);
  if (!opening) {
    Emit(ctx, options, kLevelInfo, "plan tunnel: refused an HTTP request", {{"local", client}});
    return;
  }

  const Result<Credentials> credentials = options.Tokens->Credentials(ctx);
  if (!credentials) {
    Emit(ctx, options, kLevelError, "qgistunnel: could not obtain credentials",
         {{"err", credentials.error().text()}});
    return;
  }
  const std::string& proxy = credentials->Profile.ProxyAddress;
  const auto remote = DialProxy(ctx, credentials->Profile, options.Tls);
  if (!remote) {
    Emit(ctx, options, kLevelError, "qgistunnel: could not open tunnel",
         {{"proxy", proxy}, {"err", remote.error().text()}});
    return;
  }
  TlsStream& tls = *(*remote)->tls;
  if (const Status presented = WriteToken(tls, credentials->Token); !presented) {
    Emit(ctx, options, kLevelError, "qgistunnel: could not present token",
         {{"proxy", proxy}, {"err", presented.error().text()}});
    return;
  }
  Emit(ctx, options, kLevelInfo, "qgistunnel: tunnel open",
       {{"local", client},
        {"proxy", proxy},
        {"token_bytes", Sprintf("%d", credentials->Token.size())}});
  if (opening->empty() || tls.Write(*opening)) Pipe(ctx, options, local, tls);
  Emit(ctx, options, kLevelInfo, "qgistunnel: tunnel closed", {{"local", client}});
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
      lifetime_(ctx.WithCancel()) {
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
    if (local && Admit()) {
      tasks_.Spawn([this, socket = *std::move(local)]() mutable {
        handleConn(lifetime_, options_, socket);
        --connections_;
        full_logged_ = false;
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

bool Tunnel::Admit() {
  if (connections_.fetch_add(1) < options_.MaxConnections) return true;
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
