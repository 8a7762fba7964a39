#include "base/http/client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "base/file/environment.h"
#include "base/http/connection_pool.h"
#include "base/http/errors.h"
#include "base/http/loopback.h"
#include "base/http/round_trip.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::http {
namespace {

constexpr int kMaxRedirects = 10;

// Nothing that a caller puts in a request may add a line to it.
Result<Url> Check(const Request& request) {
  if (!IsToken(request.method)) return Errorf("invalid method %q", request.method);
  for (const auto& [name, value] : request.headers) {
    if (!IsToken(name)) return Errorf("invalid header field name %q", name);
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return Errorf("invalid header field value for %q", name);
    }
  }
  ASSIGN_OR_RETURN(Url url, ParseUrl(request.url));
  if (url.scheme != "http" && url.scheme != "https") {
    return Errorf("unsupported protocol scheme %q", url.scheme);
  }
  if (url.Hostname().empty()) return Errorf("no host in request URL");
  return url;
}

std::string Origin(const Url& url) {
  std::string port = url.Port();
  if (port.empty()) port = url.scheme == "https" ? "443" : "80";
  return Sprintf("%s://%s:%s", url.scheme, text::ToLowerAscii(url.Hostname()), port);
}

// Credentials stay with their origin, but may follow it from plain HTTP to HTTPS.
bool MayCarryCredentials(Url from, const Url& to) {
  if (to.scheme == "https" && from.Port().empty()) from.scheme = "https";
  return Origin(from) == Origin(to);
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where an address leads, from outside in.
enum class Reach { kOutside, kNetwork, kThisMachine };

// This machine is 127/8, 0/8 (a connection to 0.0.0.0 reaches it), :: and ::1; its link and the
// private networks are 169.254/16, 10/8, 172.16/12, 192.168/16, fe80::/10 and fc00::/7. IPv4
// mapped to IPv6 counts as IPv4.
Reach ReachOf(const sockaddr& address) {
  std::array<uint8_t, 4> v4;
  if (address.sa_family == AF_INET) {
    std::memcpy(v4.data(), &reinterpret_cast<const sockaddr_in&>(address).sin_addr, 4);
  } else if (address.sa_family == AF_INET6) {
    const auto& b = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr.s6_addr;
    if (!IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr)) {
      if (std::all_of(b, b + 15, [](uint8_t byte) { return byte == 0; }) && b[15] <= 1) {
        return Reach::kThisMachine;
      }
      const bool network = (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) || (b[0] & 0xfe) == 0xfc;
      return network ? Reach::kNetwork : Reach::kOutside;
    }
    std::memcpy(v4.data(), b + 12, 4);
  } else {
    return Reach::kOutside;
  }
  if (v4[0] == 127 || v4[0] == 0) return Reach::kThisMachine;
  const bool network = v4[0] == 10 || (v4[0] == 169 && v4[1] == 254) ||
                       (v4[0] == 172 && (v4[1] & 0xf0) == 16) || (v4[0] == 192 && v4[1] == 168);
  return network ? Reach::kNetwork : Reach::kOutside;
}

int PortOf(const sockaddr& address) {
  if (address.sa_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.sa_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

// Where a connection to `address` leads, as a test may have a server on loopback stand outside.
Reach ReachOf(const sockaddr& address, const ClientOptions& options) {
  const Reach reach = ReachOf(address);
  const bool stands_outside = reach == Reach::kThisMachine && options.stands_outside &&
                              options.stands_outside(PortOf(address));
  return stands_outside ? Reach::kOutside : reach;
}

// The furthest in that any address that getaddrinfo() gives for `name` reaches.
Reach FurthestReach(const std::string& name, int flags) {
  const addrinfo wanted{.ai_flags = flags, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &wanted, &found) != 0) return Reach::kOutside;
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, freeaddrinfo);
  Reach furthest = Reach::kOutside;
  for (const addrinfo* next = found; next != nullptr; next = next->ai_next) {
    furthest = std::max(furthest, ReachOf(*next->ai_addr));
  }
  return furthest;
}

// The furthest in that `host`, or any address that its name leads to, reaches. A name that
// cannot be looked up leads nowhere, and the request that follows fails on its own. Unless
// `looks_up`, only the names of this machine and numeric addresses are known.
Reach ReachOfName(std::string_view host, bool looks_up = true) {
  host = text::TrimSuffix(host, ".");
  if (text::EqualFoldAscii(host, "localhost") || text::HasSuffixFold(host, ".localhost")) {
    return Reach::kThisMachine;
  }
  return FurthestReach(std::string(host), looks_up ? 0 : AI_NUMERICHOST);
}

// Whether no_proxy, or else NO_PROXY, names `host` by libcurl's rule: "*" names every host, and
// a name in the list, separated by commas or spaces and with or without a leading dot, names
// itself and the names below it.
bool NoProxyNames(std::string_view host) {
  std::string list = file::GetEnv("no_proxy");
  if (list.empty()) list = file::GetEnv("NO_PROXY");
  if (text::TrimSpace(list) == "*") return true;
  host = text::TrimSuffix(host, ".");
  for (std::string_view name : text::Fields(text::ReplaceAll(list, ",", " "))) {
    name = text::TrimSuffix(text::TrimPrefix(name, "."), ".");
    if (!name.empty() && (text::EqualFoldAscii(host, name) ||
                          text::HasSuffixFold(host, text::Concat({".", name})))) {
      return true;
    }
  }
  return false;
}

// Whether libcurl takes a proxy of the environment for `url`, as it chooses one: the scheme's own
// variable (for http only in lower case, as the upper case may come from a request's header in
// CGI), else all_proxy, unless no_proxy names the host. An empty variable counts as none.
bool MayGoThroughProxy(const Url& url) {
  if (IsLoopbackHost(url.Hostname()) || NoProxyNames(url.Hostname())) return false;
  const std::string own = url.scheme + "_proxy";
  const bool upper_counts = url.scheme != "http";
  return !file::GetEnv(own).empty() ||
         (upper_counts && !file::GetEnv(text::ToUpperAscii(own)).empty()) ||
         !file::GetEnv("all_proxy").empty() || !file::GetEnv("ALL_PROXY").empty();
}

int PortNumber(const Url& url) {
  const std::string port = url.Port().empty() ? (url.scheme == "https" ? "443" : "80") : url.Port();
  return text::ParseInt32(port).value_or(-1);
}

// A redirect comes from a server, which may lead the client to what only this machine may reach:
// the library's own ports, or a service on this machine or its network. So it may not go inside
// from outside, and never to a port that serves with the user's login. Nor may a request whose
// target someone outside chose, such as a map service's address, go to such a port.
enum class Step { kRequest, kRedirect };

Status MayReach(Reach reach, int port, bool started_inside, Step step) {
  if (reach == Reach::kThisMachine && IsOwnPort(port)) {
    return Errorf("refused a %s to a port of this program",
                  step == Step::kRequest ? "request" : "redirect");
  }
  if (!started_inside && reach != Reach::kOutside) {
    return Errorf("refused a redirect to an address of this machine or a private network");
  }
  return {};
}

// A proxy looks the name up itself, and may answer otherwise than a check here; as one on this
// machine reaches the program's own ports by any name that leads back to it, nothing goes through
// a proxy to such a port, whatever its name. Without a proxy, the connection is judged; a name
// that plainly leads here is refused before, even where this machine's lookup would not know it.
Status MayGoTo(const Url& to, Step step) {
  const int port = PortNumber(to);
  if (IsOwnPort(port) && (MayGoThroughProxy(to) ||
                          ReachOfName(to.Hostname(), /*looks_up=*/false) == Reach::kThisMachine)) {
    return MayReach(Reach::kThisMachine, port, true, step);
  }
  return {};
}

// Nor may a redirect leave HTTPS. Behind a proxy its name is all there is to judge.
Status MayFollow(const Url& from, const Url& to, bool started_inside) {
  if (from.scheme == "https" && to.scheme != "https") {
    return Errorf("refused a redirect from https to %s", to.scheme);
  }
  RETURN_IF_ERROR(MayGoTo(to, Step::kRedirect));
  if (!MayGoThroughProxy(to)) return {};
  return MayReach(ReachOfName(to.Hostname()), PortNumber(to), started_inside, Step::kRedirect);
}

// A name is looked up when libcurl connects, and the server that answers for it may answer
// otherwise each time. So the address that is connected is the one judged. Behind a proxy that
// address is the proxy's, which may be on this machine, and only the program's own ports are
// refused there: the proxy looks the name up.
AddressCheck ConnectionCheck(const Url& to, bool started_inside, Step step,
                             const ClientOptions& options) {
  const bool judges_target = !MayGoThroughProxy(to);
  return
      [judged_inside = started_inside || !judges_target, step, &options](const sockaddr& address) {
        return MayReach(ReachOf(address, options), PortOf(address), judged_inside, step);
      };
}

// Whether a transfer began inside: where its first connection went, or behind a proxy, which
// connected on its own, where the name leads from here. A connection that cannot be told counts
// as one from outside.
bool StartedInside(const Url& url, const RoundTripResult& result, const ClientOptions& options) {
  if (MayGoThroughProxy(url)) return ReachOfName(url.Hostname()) != Reach::kOutside;
  return result.peer &&
         ReachOf(reinterpret_cast<const sockaddr&>(*result.peer), options) != Reach::kOutside;
}

// Whether following a redirect of `status` sends the request on as a GET without its body.
bool DropsBody(const Request& request, int status) {
  return status != 307 && status != 308 && request.method != "GET" && request.method != "HEAD";
}

// Turns `request`, which went to `from`, into the one that follows a redirect.
void Redirect(Request& request, const Url& from, int status, std::string location) {
  request.url = std::move(location);
  if (status != 307 && status != 308) {
    if (request.method != "HEAD") request.method = "GET";
    request.body.clear();
    request.transfer.upload_file.clear();
    request.headers.Remove("Content-Type");
    request.headers.Remove("Content-Encoding");
  }
  if (MayCarryCredentials(from, SplitUrl(request.url))) return;
  Headers kept;
  for (const auto& [name, value] : request.headers) {
    if (!IsCredentialHeader(name)) kept.Add(name, value);
  }
  request.headers = std::move(kept);
}

// A body that is sent again after a redirect must not make the progress go backwards.
void KeepProgressRising(TransferOptions& transfer) {
  if (!transfer.on_upload_progress) return;
  transfer.on_upload_progress = [report = std::move(transfer.on_upload_progress),
                                 highest = int64_t{0}](int64_t sent, int64_t total) mutable {
    if (sent <= highest) return;
    highest = sent;
    report(sent, total);
  };
}

Result<Response> FollowRedirects(Request& request, ConnectionPool& pool,
                                 const ClientOptions& options) {
  std::optional<bool> started_inside;
  // The caller's own request goes where the caller sends it, unless someone outside chose it.
  AddressCheck may_connect;
  for (int redirects = 0;; ++redirects) {
    const Result<Url> url = Check(request);
    if (!url) return Error(kInvalidRequest, url.error().text());
    if (redirects == 0 && request.transfer.keeps_off_own_ports) {
      RETURN_IF_ERROR(MayGoTo(*url, Step::kRequest));
      may_connect = ConnectionCheck(*url, /*started_inside=*/true, Step::kRequest, options);
    }
    ASSIGN_OR_RETURN(const auto connection, pool.Borrow(request.context, Origin(*url)));
    ASSIGN_OR_RETURN(RoundTripResult result,
                     RoundTrip(*connection, request, *url, options, may_connect));
    if (result.location.empty() || !IsRedirect(result.response.status)) {
      return std::move(result.response);
    }
    if (request.transfer.follows_only_whole_redirects &&
        DropsBody(request, result.response.status)) {
      return std::move(result.response);
    }
    if (redirects == kMaxRedirects) return Errorf("stopped after %d redirects", kMaxRedirects);
    if (!started_inside) started_inside = StartedInside(*url, result, options);
    Redirect(request, *url, result.response.status, std::move(result.location));
    if (const Result<Url> next = ParseUrl(request.url); next) {
      RETURN_IF_ERROR(MayFollow(*url, *next, *started_inside));
      may_connect = ConnectionCheck(*next, *started_inside, Step::kRedirect, options);
    }
  }
}

}  // namespace

Client::Client(ClientOptions options)
    : options_(std::move(options)), pool_(std::make_unique<ConnectionPool>(options_)) {}

Client::~Client() = default;

Result<Response> Client::Do(Request request) {
  const CancelContext limited = options_.timeout > Duration::zero()
                                    ? request.context.WithTimeout(options_.timeout, *options_.clock)
                                    : request.context.WithCancel();
  request.context = limited;
  if (!options_.user_agent.empty()) request.headers.Set("User-Agent", options_.user_agent);
  KeepProgressRising(request.transfer);

  // An error names the address that was asked for: a redirect's may be signed.
  const std::string method = request.method;
  const std::string url = request.url;
  Result<Response> response = FollowRedirects(request, *pool_, options_);
  if (!response) return NewUrlError(method, url, response.error());
  return response;
}

}  // namespace ovra::http
