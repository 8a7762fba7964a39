/*
 * Takes URLs, queries and host names apart as text, puts them together again and classifies IP
 * addresses, without any name lookup. Escape() and Unescape() carry all the percent-coding, and
 * their callers differ only in the marks kept and in how a blank is written. SplitUrl() cuts
 * without checking, and ParseUrl() adds the checks on top. Url keeps its parts escaped, while
 * Query holds decoded text and escapes it again in Encode().
 */
#include "base/http/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "base/text/encoding.h"
#include "base/text/strings.h"

namespace ovra::http {
namespace {

// When unescaping, kEscaped means that a "+" stays a "+".
enum class Blank { kAsPlus, kEscaped };

std::string Escape(std::string_view text, std::string_view kept_marks, Blank blank) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (text::IsAsciiAlnum(c) || kept_marks.contains(c)) {
      escaped += c;
    } else if (c == ' ' && blank == Blank::kAsPlus) {
      escaped += '+';
    } else {
      // Where char is signed, a byte such as 0xC3 is negative and would give a bad index. As
      // unsigned it splits into 12 and 3, which gives "%C3".
      const auto byte = static_cast<unsigned char>(c);
      escaped += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return escaped;
}

Result<std::string> Unescape(std::string_view text, Blank blank) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      // Only a literal "+" becomes a blank; one written "%2B" is decoded further down and stays a
      // plus.
      plain += text[i] == '+' && blank == Blank::kAsPlus ? ' ' : text[i];
      continue;
    }
    // substr() stops at the end of the text, so a cut-off "%4" has size 2 and is refused.
    const std::string_view escape = text.substr(i, 3);
    const int high = escape.size() == 3 ? text::HexDigitValue(escape[1]) : -1;
    const int low = escape.size() == 3 ? text::HexDigitValue(escape[2]) : -1;
    if (high < 0 || low < 0) return Errorf("invalid URL escape %q", escape);
    plain += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop itself steps over the "%".
    i += 2;
  }
  return plain;
}

bool IsScheme(std::string_view text) {
  return !text.empty() && text::IsAsciiLetter(text.front()) &&
         std::ranges::all_of(text, [](char c) {
           return text::IsAsciiAlnum(c) || c == '+' || c == '-' || c == '.';
         });
}

// Without the cast, bytes from 0x80 up would be negative where char is signed, and would count as
// control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }

// Where the ":" before the port stands, or the size of `host` when it has no port.
size_t PortColon(std::string_view host) {
  // A "]" found last means that the colons before it belong to an IPv6 address: "[::1]" has no
  // port, while in "[::1]:9" the colon at 5 is found.
  const size_t last = host.find_last_of(":]");
  return last != std::string_view::npos && host[last] == ':' ? last : host.size();
}

Status CheckHost(const Url& url) {
  if (url.host.starts_with('[') && !url.host.contains(']')) return Errorf("missing ']' in host");
  const std::string port = url.Port();
  // A host that ends in a bare ":" passes, as its port is empty.
  if (!port.empty() && !text::IsDigits(port))
    return Errorf("invalid port %q after host", ":" + port);
  const std::string name = url.Hostname();
  if (const size_t bad = name.find_first_of(" \\^`{|}"); bad != std::string::npos) {
    return Errorf("invalid character %q in host name", name.substr(bad, 1));
  }
  return {};
}

// An IP address. One that maps IPv4 into IPv6 counts as IPv4, whose bytes are the first four.
struct Address {
  bool is_v4 = false;
  std::array<uint8_t, 16> bytes = {};
};

std::optional<Address> ParseAddress(std::string_view host) {
  // inet_pton() reads up to the first NUL, so an address followed by NUL and more text would
  // otherwise pass as that address.
  if (host.contains('\0')) return std::nullopt;
  const std::string terminated(host);
  Address address;
  address.is_v4 = inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1;
  if (address.is_v4) return address;
  if (inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) != 1) return std::nullopt;

  constexpr std::array<uint8_t, 12> kMapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  const auto& b = address.bytes;
  if (!std::equal(kMapped.begin(), kMapped.end(), b.begin())) return address;
  return Address{.is_v4 = true, .bytes = {b[12], b[13], b[14], b[15]}};
}

}  // namespace

std::string QueryEscape(std::string_view text) { return Escape(text, "-_.~", Blank::kAsPlus); }

std::string PathEscape(std::string_view text) {
  return Escape(text, "-_.~&=+$:@", Blank::kEscaped);
}

std::string EscapeForWire(std::string_view text) {
  // The kept marks are all of ASCII's punctuation, "%" included, so "%20" stays as it is and does
  // not become "%2520".
  return Escape(text, R"(!"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)", Blank::kEscaped);
}

Result<std::string> QueryUnescape(std::string_view text) { return Unescape(text, Blank::kAsPlus); }

Result<std::string> PathUnescape(std::string_view text) { return Unescape(text, Blank::kEscaped); }

Query::Query(std::initializer_list<std::pair<std::string_view, std::string_view>> parameters) {
  for (const auto& [key, value] : parameters) Add(key, value);
}

Query Query::Parse(std::string_view encoded) {
  Query query;
  for (std::string_view parameter : text::SplitViews(encoded, "&")) {
    // A failed AddEncoded() has stored nothing, so ignoring its status just drops that parameter.
    std::ignore = query.AddEncoded(parameter);
  }
  return query;
}

Result<Query> Query::ParseStrict(std::string_view encoded) {
  Query query;
  for (std::string_view parameter : text::SplitViews(encoded, "&")) {
    RETURN_IF_ERROR(query.AddEncoded(parameter));
  }
  return query;
}

Status Query::AddEncoded(std::string_view parameter) {
  // "a=1&&b=2" has an empty parameter in the middle, which is no error even for ParseStrict().
  if (parameter.empty()) return {};
  // Cuts at the first "=", so "where=b=2" has the value "b=2". A bare "flag" is stored with an
  // empty value.
  const text::CutResult cut = text::Cut(parameter, "=");
  ASSIGN_OR_RETURN(std::string key, QueryUnescape(cut.before));
  ASSIGN_OR_RETURN(std::string value, QueryUnescape(cut.after));
  values_[std::move(key)].push_back(std::move(value));
  return {};
}

std::string Query::Get(std::string_view key) const {
  const auto found = values_.find(key);
  // front() relies on no key having an empty list: Set() and Add() leave at least one value, and
  // Remove() drops the whole key.
  return found == values_.end() ? "" : found->second.front();
}

std::vector<std::string> Query::Values(std::string_view key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? std::vector<std::string>() : found->second;
}

void Query::Set(std::string_view key, std::string_view value) {
  values_[std::string(key)] = {std::string(value)};
}

void Query::Add(std::string_view key, std::string_view value) {
  values_[std::string(key)].emplace_back(value);
}

void Query::Remove(std::string_view key) { values_.erase(std::string(key)); }

// Values of one key keep the order in which they were added. The result may differ from the text
// that was parsed: "z=1&flag" comes back as "flag=&z=1".
std::string Query::Encode() const {
  std::vector<std::string> parameters;
  for (const auto& [key, values] : values_) {
    for (const std::string& value : values) {
      parameters.push_back(text::Concat({QueryEscape(key), "=", QueryEscape(value)}));
    }
  }
  return text::Join(parameters, "&");
}

std::string Url::Hostname() const {
  const std::string_view name = std::string_view(host).substr(0, PortColon(host));
  return std::string(text::Trim(name, "[]"));
}

// Without a port, PortColon() gives the size, and one more would make substr() throw; std::min()
// turns that into an empty result.
std::string Url::Port() const { return host.substr(std::min(PortColon(host) + 1, host.size())); }

// "%2F" turns into "/" here, so segments must be split on `path` before unescaping, not on this
// result.
std::string Url::DecodedPath() const { return PathUnescape(path).value_or(path); }

std::string Url::String() const {
  const bool has_authority = !scheme.empty() || !user_info.empty() || !host.empty();
  return text::Concat({scheme, scheme.empty() ? "" : ":", has_authority ? "//" : "",  //
                       user_info, user_info.empty() ? "" : "@", host, path,           //
                       query.empty() ? "" : "?", query, fragment.empty() ? "" : "#", fragment});
}

Url SplitUrl(std::string_view text) {
  Url url;
  // The fragment goes first, since a "?" after "#" belongs to it, and the query next, so that a
  // "://" inside a query is not taken for the scheme's.
  const text::CutResult at_fragment = text::Cut(text, "#");
  const text::CutResult at_query = text::Cut(at_fragment.before, "?");
  url.fragment = at_fragment.after;
  url.query = at_query.after;

  std::string_view rest = at_query.before;
  if (const text::CutResult cut = text::Cut(rest, "://"); cut.found && IsScheme(cut.before)) {
    for (const char c : cut.before) url.scheme += text::AsciiLower(c);
    rest = cut.after;
  } else if (rest.starts_with("//") && !rest.starts_with("///")) {
    rest.remove_prefix(2);
  } else {
    url.path = rest;
    return url;
  }

  const std::string_view authority = rest.substr(0, rest.find('/'));
  // Cuts at the last "@", so an unescaped "@" in the user info does not move into the host.
  const text::CutResult at_host = text::CutLast(authority, "@");
  if (at_host.found) url.user_info = at_host.before;
  url.host = at_host.found ? at_host.after : authority;
  url.path = rest.substr(authority.size());
  return url;
}

Result<Url> ParseUrl(std::string_view text) {
  if (std::ranges::any_of(text, IsControl)) return Errorf("invalid control character in URL");
  // SplitUrl() would take "://h" for a path, as an empty scheme is none.
  if (text.starts_with(':')) return Errorf("missing protocol scheme");
  Url url = SplitUrl(text);
  RETURN_IF_ERROR(CheckHost(url));
  // Only the check matters; the path is returned still escaped.
  RETURN_IF_ERROR(PathUnescape(url.path));
  return url;
}

Result<HostPort> SplitHostPort(std::string_view address) {
  const size_t colon = PortColon(address);
  if (colon == address.size()) return Errorf("address %s: missing port in address", address);
  std::string_view host = address.substr(0, colon);
  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
  } else if (host.contains(':')) {
    // "::1:80" ends up here: its host part "::1" has colons but no brackets, so where the port
    // begins would be ambiguous.
    return Errorf("address %s: too many colons in address", address);
  }
  if (text::ContainsAny(host, "[]"))
    return Errorf("address %s: misplaced bracket in address", address);
  return HostPort{.host = std::string(host), .port = std::string(address.substr(colon + 1))};
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  constexpr std::array<uint8_t, 16> kLoopbackV6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const std::optional<Address> address = ParseAddress(host);
  return address && (address->is_v4 ? address->bytes[0] == 127 : address->bytes == kLoopbackV6);
}

bool IsPrivateAddress(std::string_view host) {
  const std::optional<Address> address = ParseAddress(host);
  if (!address) return false;
  const auto& b = address->bytes;
  // The mask drops the lowest bit, so both 0xfc and 0xfd match.
  if (!address->is_v4) return (b[0] & 0xfe) == 0xfc;
  // For 172.16/12 the upper four bits of the second byte decide: 31 & 0xf0 is 16 and matches, 32 &
  // 0xf0 is 32 and does not.
  return b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168);
}

}  // namespace ovra::http
