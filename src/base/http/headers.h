// The header fields of an HTTP request or response.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::http {

// An ordered list of fields in which a name may repeat. Names are looked up without regard to
// case, and are kept and sent as they were spelled.
class Headers {
 public:
  struct Field {
    std::string name;
    std::string value;

    bool operator==(const Field&) const = default;
  };

  // Canonical name to values: the form in which headers are stored as JSON.
  using Map = std::map<std::string, std::vector<std::string>>;

  Headers() = default;
  Headers(std::initializer_list<Field> fields) : fields_(fields) {}

  static Headers FromMap(const Map& map);
  Map ToMap() const;

  // The first value of `name`; empty when there is none.
  std::string Get(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;

  // Whether the comma-separated values of `name` include `token`, in any letter case.
  bool HasToken(std::string_view name, std::string_view token) const;

  // Set() replaces all values of `name`; Add() appends one more.
  void Set(std::string_view name, std::string_view value);
  void Add(std::string_view name, std::string_view value);
  void Remove(std::string_view name);

  // Sets "Authorization".
  void SetBasicAuth(std::string_view user, std::string_view password);
  void SetBearerToken(std::string_view token);

  // Makes room for this many fields in all, so that adding them allocates once.
  void Reserve(size_t fields) { fields_.reserve(fields); }

  bool empty() const { return fields_.empty(); }
  size_t size() const { return fields_.size(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

  // For logs: "map[Accept:[a b] Authorization:[<redacted>]]". Credentials are never shown.
  std::string String() const;

  bool operator==(const Headers&) const = default;

 private:
  std::vector<Field> fields_;
};

// Capitalises each dash-separated word: "content-TYPE" gives "Content-Type". A text that is not a
// valid name is returned unchanged.
std::string CanonicalHeaderName(std::string_view name);

// Whether `text` may stand as a header name or as a method.
bool IsToken(std::string_view text);

// Whether a field of this name may carry a credential, as "Authorization", "Cookie" and
// "X-Api-Key" do. Such fields are hidden in logs and do not follow a redirect to another host.
bool IsCredentialHeader(std::string_view name);

// Whether a field of this name describes one connection or the framing of one body, as
// "Content-Length" and "Connection" do. Such fields are written by the sender and never passed on.
bool IsConnectionHeader(std::string_view name);

}  // namespace ovra::http
