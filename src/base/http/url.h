// URLs as text: splitting, percent-escaping, queries and forms, and kinds of host.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"

namespace ovra::http {

// For a key or value of a query or form: letters, digits and "-_.~" stay, a blank becomes "+".
std::string QueryEscape(std::string_view text);

// For one path segment: letters, digits, "-_.~" and "&=+$:@" stay, a blank becomes "%20".
std::string PathEscape(std::string_view text);

// For a path and query that are escaped already, or meant to go as they are: escapes only what
// cannot stand in a request line, which is blanks, control characters and non-ASCII bytes.
std::string EscapeForWire(std::string_view text);

// Both fail on a "%" without two hexadecimal digits. Only QueryUnescape reads "+" as a blank.
Result<std::string> QueryUnescape(std::string_view text);
Result<std::string> PathUnescape(std::string_view text);

// The unescaped parameters of a query or of an "application/x-www-form-urlencoded" body. Keys are
// case-sensitive and may repeat.
class Query {
 public:
  Query() = default;
  Query(std::initializer_list<std::pair<std::string_view, std::string_view>> parameters);

  // Reads "a=1&b=2". Parse() leaves out a parameter with a bad escape; ParseStrict() fails on it.
  static Query Parse(std::string_view encoded);
  static Result<Query> ParseStrict(std::string_view encoded);

  // The first value of `key`; empty when there is none.
  std::string Get(std::string_view key) const;
  std::vector<std::string> Values(std::string_view key) const;
  bool Has(std::string_view key) const { return values_.contains(key); }

  // Set() replaces all values of `key`; Add() appends one more.
  void Set(std::string_view key, std::string_view value);
  void Add(std::string_view key, std::string_view value);
  void Remove(std::string_view key);

  // "a=1&b=2", escaped, with the keys in sorted order.
  std::string Encode() const;

  bool empty() const { return values_.empty(); }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

 private:
  Status AddEncoded(std::string_view parameter);

  std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

// The parts of "scheme://user_info@host/path?query#fragment", still escaped as they were written.
// A text without "scheme://" or a leading "//" has no host: it begins with its path.
struct Url {
  std::string scheme;  // In lower case.
  std::string user_info;
  std::string host;  // With its port, and with brackets around an IPv6 address.
  std::string path;
  std::string query;
  std::string fragment;

  // The host without port and brackets, and the port or an empty text.
  std::string Hostname() const;
  std::string Port() const;

  // The path unescaped; as written when it holds a bad escape.
  std::string DecodedPath() const;

  std::string String() const;

  bool operator==(const Url&) const = default;
};

// Takes any text apart and checks nothing.
Url SplitUrl(std::string_view text);

// As SplitUrl, but refuses control characters, a malformed host or port, and bad escapes in the
// path. Blanks, braces and non-ASCII letters in path and query pass: real services use them.
Result<Url> ParseUrl(std::string_view text);

struct HostPort {
  std::string host;  // Without brackets.
  std::string port;
};

// Splits "host:port" or "[host]:port"; fails when there is no port.
Result<HostPort> SplitHostPort(std::string_view address);

// Whether `host` (no port, no brackets) is "localhost" or a loopback IP address.
bool IsLoopbackHost(std::string_view host);

// Whether `host` is an IP address in 10/8, 172.16/12, 192.168/16 or fc00::/7.
bool IsPrivateAddress(std::string_view host);

}  // namespace ovra::http
