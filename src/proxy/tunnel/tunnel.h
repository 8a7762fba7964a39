// Lets desktop tools such as QGIS reach the forest-management plans. They speak plain TCP, while
// the plan proxy wants TLS and the user's token before anything else. So the tunnel listens on a
// loopback address, and carries each connection to the proxy behind that token.
//
// Every user of the machine can reach a loopback port, and every web page in the user's browser
// can send it a request. So a connection is carried only when its other end belongs to the
// library's own user, which is checked before the connection takes one of the bounded places, and
// when its first bytes, whenever they come, are neither an HTTP request nor a TLS handshake. A
// connection across which nothing passes in its first minute is cut, and so is one that stays
// silent both ways too long later.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/loopback.h"
#include "base/http/socket.h"
#include "base/logdedup/sampler.h"
#include "base/task/context.h"
#include "base/task/task.h"
#include "proxy/tunnel/tls.h"

namespace ovra::qgistunnel {

inline constexpr std::string_view kDefaultLoopbackAddress = "127.0.0.1:15432";
inline constexpr int kDefaultMaxConnections = 32;
inline constexpr Duration kDefaultIdleTimeout = 30min;
// A database client speaks first, and at once; a client that waits for the server is dialled once
// this has passed in silence, and its first bytes are judged when they come. Bytes that might
// still begin an HTTP request wait as long for the rest.
inline constexpr Duration kDefaultFirstBytesWait = 250ms;
// A connection across which nothing has passed either way this long after its acceptance is cut:
// a page's preconnect, or a process that holds places.
inline constexpr Duration kSilentStartLimit = 60s;
// Connections of other users are refused with at most one line in this time.
inline constexpr Duration kRefusalLogInterval = 1min;
inline constexpr size_t kMaxTokenBytes = 8192;
inline constexpr Sentinel kTokenTooLong{"qgistunnel: token exceeds the maximum length"};

struct ConnectionProfile {
  std::string ProxyAddress;  // "host:port"
  std::string ServerName;    // For TLS; the proxy's host when empty.
};

struct Credentials {
  std::string Token;
  ConnectionProfile Profile;
};

// Asked once for each connection, on that connection's thread. It must not close the tunnel.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual Result<qgistunnel::Credentials> Credentials(const Context& ctx) = 0;
};

// What the tunnel logs, as records: a level, a message and key/value attributes.
inline constexpr int kLevelDebug = -4;
inline constexpr int kLevelInfo = 0;
inline constexpr int kLevelWarn = 4;
inline constexpr int kLevelError = 8;

struct LogAttr {
  std::string Key;
  std::string Value;
};

struct LogRecord {
  int Level = kLevelInfo;
  std::string Message;
  std::vector<LogAttr> Attrs;
};

// Takes the tunnel's records, on its connections' threads, several at once. The tunnel calls
// Enabled() and Handle(); the other two derive handlers for a caller's own records.
class LogHandler {
 public:
  virtual ~LogHandler() = default;
  virtual bool Enabled(int level) const = 0;
  virtual void Handle(const Context& ctx, const LogRecord& record) const = 0;
  virtual std::shared_ptr<const LogHandler> WithAttrs(std::vector<LogAttr> attrs) const = 0;
  virtual std::shared_ptr<const LogHandler> WithGroup(std::string_view name) const = 0;
};

// Writes a record to the library's log as "MESSAGE KEY=VALUE ...", with `leading` before the
// record's attributes: below kLevelInfo at DEBUG, then INFO, WARN and from kLevelError up ERROR.
// Any thread may call it.
void WriteToLibraryLog(const LogRecord& record, std::span<const LogAttr> leading = {});

// The user whose process holds the other end of an accepted connection; none when it cannot be
// found.
using PeerOwnerLookup = std::function<std::optional<uid_t>(const http::Socket& accepted)>;

struct Options {
  std::shared_ptr<TokenSource> Tokens;
  std::string LoopbackAddress;  // kDefaultLoopbackAddress when empty. Port 0 is any free one.
  TlsConfig Tls;
  // Null writes each record to the library's log as "MESSAGE KEY=VALUE ...".
  std::shared_ptr<const LogHandler> Log;

  // Null asks the kernel. Only connections of this process's user are carried. It runs on the
  // accepting thread, before a connection takes a place, so it must be quick.
  PeerOwnerLookup PeerOwner;
  // Connections beyond this many at once are closed as they come. 0 or less takes the default.
  int MaxConnections = kDefaultMaxConnections;
  // A carried connection with no bytes either way for this long is cut. Zero or less: the default.
  Duration IdleTimeout = kDefaultIdleTimeout;
  Duration FirstBytesWait = kDefaultFirstBytesWait;
  // Runs the cuts of silent connections and the pace of refusal lines.
  const Clock* clock = &SystemClock();
};

class Tunnel;

// Listens until `ctx` ends or the tunnel is closed or destroyed. A connection that fails is logged
// and closed, and the tunnel goes on. The token is never logged.
Result<std::unique_ptr<Tunnel>> Start(const Context& ctx, Options options);

// Threads may share it. It cannot be opened again.
class Tunnel {
 public:
  ~Tunnel() { Close(); }

  // "host:port" of the listener.
  const std::string& Addr() const { return address_; }

  // Releases the port, cuts every connection and waits for their tasks. It may be called again.
  void Close();

 private:
  friend Result<std::unique_ptr<Tunnel>> Start(const Context&, Options);

  Tunnel(const Context& ctx, Options options, std::string address, http::Listener listener);

  void AcceptLoop(const http::Listener& listener);
  // Whether the other end of `local` is a process of this one's user; logs a refusal if not.
  bool ServesThisUser(const http::Socket& local);
  // Whether another connection may be taken now; counts it if so.
  bool Admit();

  const Options options_;
  const std::string address_;
  const http::OwnPort own_port_;  // No redirect of the library's own clients leads here.
  const CancelContext lifetime_;
  task::Group tasks_;
  std::atomic<int> connections_ = 0;
  std::atomic<bool> full_logged_ = false;  // Since the tunnel last filled up.
  // Of other users' connections, and of the user's own that open as a web page's do.
  log::Sampler refusals_;
};

// Writes, in one piece, the token's length as four big-endian bytes and then the token.
Status WriteToken(http::Stream& stream, std::string_view token);

}  // namespace ovra::qgistunnel
