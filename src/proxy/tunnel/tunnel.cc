#include "proxy/tunnel/tunnel.h"

#include <array>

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

// Until the source ends or either side fails.
void Copy(http::Stream& from, http::Stream& to) {
  std::array<char, 32 << 10> buffer;
  while (const size_t count = from.Read(buffer).value_or(0)) {
    if (!to.Write({buffer.data(), count})) return;
  }
}

// Each direction ends by itself, so a side that has finished sending still gets its answer.
void Pipe(http::Socket& local, TlsStream& remote) {
  task::Group outward;
  outward.Spawn([&] {
    Copy(local, remote);
    remote.CloseWrite();
  });
  Copy(remote, local);
  local.ShutdownWrite();
}

void handleConn(const Context& ctx, const Options& options, http::Socket& local) {
  const Context::Subscription cut = ctx.OnDone([&] { local.Shutdown(); });
  const std::string client = local.PeerAddress();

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
  Pipe(local, tls);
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
  ASSIGN_OR_RETURN(const http::HostPort wanted, ParseLoopbackAddress(options.LoopbackAddress),
                   "qgistunnel");
  ASSIGN_OR_RETURN(http::Listener listener, Listen(wanted), "qgistunnel: listen on %s",
                   options.LoopbackAddress);

  std::string address = BoundAddress(wanted.host, listener.port());
  return std::unique_ptr<Tunnel>(
      new Tunnel(ctx, std::move(options), std::move(address), std::move(listener)));
}

Tunnel::Tunnel(const Context& ctx, Options options, std::string address, http::Listener listener)
    : options_(std::move(options)), address_(std::move(address)), lifetime_(ctx.WithCancel()) {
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
    if (local) {
      tasks_.Spawn([this, socket = *std::move(local)]() mutable {
        handleConn(lifetime_, options_, socket);
      });
    } else {
      Emit(lifetime_, options_, kLevelError, "qgistunnel: could not accept a connection",
           {{"err", local.error().text()}});
      std::ignore = task::Sleep(lifetime_, kAcceptPause);
    }
  }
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
