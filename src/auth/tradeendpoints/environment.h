// The environments of the timber-trade system.
#pragma once

#include <string>
#include <string_view>

namespace ovra::tradeendpoints {

// The point at the end belongs to the value, which becomes part of names.
inline constexpr std::string_view kProduction = "";
inline constexpr std::string_view kDevelopment = "utv.";
inline constexpr std::string_view kTest = "tst.";
inline constexpr std::string_view kStaging = "stg.";

class SDEnvironment {
 public:
  // Takes the text as it is; SdEnv() interprets one.
  explicit SDEnvironment(std::string_view text = kProduction) : text_(text) {}

  const std::string& String() const { return text_; }

  // "dev", "tst", or empty for production. Anything else is "stg".
  std::string ToInternal() const;

  bool operator==(const SDEnvironment&) const = default;
  bool operator==(std::string_view text) const { return text_ == text; }

 private:
  std::string text_;
};

// The environment that a text such as "staging" mentions in lower case; else production.
SDEnvironment SdEnv(std::string_view text);

}  // namespace ovra::tradeendpoints
