#include "base/http/headers.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::http {

Headers Headers::FromMap(const Map& map) {
  Headers headers;
  for (const auto& [name, values] : map) {
    for (const std::string& value : values) headers.Add(name, value);
  }
  return headers;
}

Headers::Map Headers::ToMap() const {
  Map map;
  for (const Field& field : fields_) map[CanonicalHeaderName(field.name)].push_back(field.value);
  return map;
}

std::string Headers::Get(std::string_view name) const {
  for (const Field& field : fields_) {
    if (text::EqualFoldAscii(field.name, name)) return field.value;
  }
  return "";
}

std::vector<std::string> Headers::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const Field& field : fields_) {
    if (text::EqualFoldAscii(field.name, name)) values.push_back(field.value);
  }
  return values;
}

bool Headers::Has(std::string_view name) const {
  return std::ranges::any_of(
      fields_, [&](const Field& field) { return text::EqualFoldAscii(field.name, name); });
}

bool Headers::HasToken(std::string_view name, std::string_view token) const {
  for (const std::string& value : Values(name)) {
    for (std::string_view item : text::SplitViews(value, ",")) {
      if (text::EqualFoldAscii(text::TrimSpace(item), token)) return true;
    }
  }
  return false;
}

void Headers::Set(std::string_view name, std::string_view value) {
  // Copied first: the arguments may point into a field that is about to go.
  Field field{std::string(name), std::string(value)};
  Remove(field.name);
  fields_.push_back(std::move(field));
}

void Headers::Add(std::string_view name, std::string_view value) {
  fields_.push_back({std::string(name), std::string(value)});
}

void Headers::Remove(std::string_view name) {
  // Most calls remove nothing, such as Set() with a new name.
  if (!Has(name)) return;
  std::erase_if(fields_, [name = std::string(name)](const Field& field) {
    return text::EqualFoldAscii(field.name, name);
  });
}

void Headers::SetBasicAuth(std::string_view user, std::string_view password) {
  Set("Authorization", "Basic " + text::Base64Encode(Sprintf("%s:%s", user, password)));
}

void Headers::SetBearerToken(std::string_view token) {
  Set("Authorization", Sprintf("Bearer %s", token));
}

std::string Headers::String() const {
  std::vector<std::string> entries;
  for (const auto& [name, values] : ToMap()) {
    entries.push_back(Sprintf("%s:[%s]", name,
                              IsCredentialHeader(name) ? "<redacted>" : text::Join(values, " ")));
  }
  return Sprintf("map[%s]", text::Join(entries, " "));
}

std::string CanonicalHeaderName(std::string_view name) {
  if (!IsToken(name)) return std::string(name);
  std::string canonical = text::ToLowerAscii(name);
  bool starts_word = true;
  for (char& c : canonical) {
    if (starts_word && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    starts_word = c == '-';
  }
  return canonical;
}

bool IsToken(std::string_view text) {
  // By byte, since every field of every answer is checked.
  static constexpr std::array<bool, 256> kTokenBytes = [] {
    constexpr std::string_view kDelimiters = R"("(),/:;<=>?@[\]{})";
    std::array<bool, 256> bytes{};
    for (char c = '!'; c < '\x7f'; ++c)
      bytes[static_cast<unsigned char>(c)] = !kDelimiters.contains(c);
    return bytes;
  }();
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return kTokenBytes[static_cast<unsigned char>(c)];
  });
}

bool IsCredentialHeader(std::string_view name) {
  constexpr std::array<std::string_view, 6> kMarks = {"auth",     "cookie", "key",
                                                      "password", "secret", "token"};
  const std::string lower = text::ToLowerAscii(name);
  return std::ranges::any_of(kMarks, [&](std::string_view mark) { return lower.contains(mark); });
}

bool IsConnectionHeader(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "Connection", "Content-Length",    "Expect", "Host", "Keep-Alive", "TE",
      "Trailer",    "Transfer-Encoding", "Upgrade"};
  // The lengths that they come in, as bits: most fields of an answer have none of them.
  static constexpr uint64_t kLengths = [] {
    uint64_t lengths = 0;
    for (const std::string_view known : kNames) lengths |= uint64_t{1} << known.size();
    return lengths;
  }();
  if (name.size() >= 64 || (kLengths >> name.size() & 1) == 0) return false;
  return std::ranges::any_of(kNames, [&](std::string_view known) {
    return name.size() == known.size() && text::EqualFoldAscii(name, known);
  });
}

}  // namespace ovra::http
