/*
 * Strips secrets and personal data from text before it is shown. The URL functions cut the query
 * into parameters and judge each key, while the form and JSON functions run one pattern over the
 * raw text and so need no well-formed input. RedactSensitiveURL() rebuilds the URL from its parts;
 * the others copy whatever they do not match.
 */
#include "base/http/redact.h"

#include <re2/re2.h>

#include <vector>

#include "base/http/loopback.h"
#include "base/http/url.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::http {
namespace {

// A key that names personal data, such as "name", "SellerName", "eMail" or "phoneNum1".
bool NamesPersonalData(std::string_view key) {
  // Built on first use and never destroyed, so that it can still be used while the process exits.
  static const RE2& personal =
      *new RE2(R"((?i)name|phone|mobile|mail|address|account)", RE2::Latin1);
  // A match anywhere in the key counts, so "filename" is judged personal too.
  return RE2::PartialMatch(key, personal);
}

}  // namespace

std::string RedactSensitiveURL(std::string_view url) {
  // Done on the whole text before it is split, so the capability is found in whichever part it
  // stands.
  const std::string without_capability = text::ReplaceAll(url, LoopbackCapability(), "c-REDACTED");
  Url parts = SplitUrl(without_capability);
  // The older trade interface asks for its token at "/vhx/token?u" and the user name.
  if (text::HasSuffixFold(parts.path, "/vhx/token") && parts.query.starts_with('u')) {
    // "uNAME" has no "=", so the key rules below would find no value in it to replace.
    parts.query = "uREDACTED";
    return parts.String();
  }
  // A service reads a parameter's name without regard to case, so "Token" is a token as well.
  Query query = Query::Parse(parts.query);
  // Keys are gathered first and set afterwards, so that `query` does not change while a loop walks
  // over it.
  std::vector<std::string> secrets;
  for (const auto& [key, values] : query) {
    for (std::string_view secret : {"bearerToken", "access_token", "refresh_token", "token"}) {
      if (text::EqualFoldAscii(key, secret)) secrets.push_back(key);
    }
  }
  for (const std::string& key : secrets) query.Set(key, "REDACTED");
  std::vector<std::string> personal;
  for (const auto& [key, values] : query) {
    if (NamesPersonalData(key)) personal.push_back(key);
  }
  for (const std::string& key : personal) query.Set(key, "");
  parts.query = query.Encode();
  // "kari:pw" becomes "kari:REDACTED"; a user name alone stays as it is.
  if (const text::CutResult user = text::Cut(parts.user_info, ":"); user.found) {
    parts.user_info = text::Concat({user.before, ":REDACTED"});
  }
  return parts.String();
}

std::string RedactFormSecrets(std::string_view body) {
  // Latin-1, so that a byte that is not valid UTF-8 does not end a match in mid-secret.
  static const RE2& secret = *new RE2(
      R"((?i)(password|client_secret|refresh_token|access_token|username)=[^&\s]*)", RE2::Latin1);
  std::string redacted(body);
  // `\1` puts the key back in its own letter case: "Password=abc&x=1" becomes
  // "Password=<redacted>&x=1".
  RE2::GlobalReplace(&redacted, secret, R"(\1=<redacted>)");
  return redacted;
}

std::string RedactPersonalQueryValues(std::string_view url) {
  const size_t start = url.find('?');
  if (start == std::string_view::npos) return std::string(url);
  // Without a "#", find() gives npos and the query runs to the end of the text.
  const size_t end = std::min(url.find('#', start), url.size());
  std::string shown(url.substr(0, start + 1));
  std::string_view query = url.substr(start + 1, end - start - 1);
  // "/s?name=Kari&page=2#top" comes out as "/s?name=&page=2#top". A parameter without "=" is
  // copied whole.
  while (true) {
    const text::CutResult parameter = text::Cut(query, "&");
    const text::CutResult pair = text::Cut(parameter.before, "=");
    shown += pair.found && NamesPersonalData(pair.before) ? text::Concat({pair.before, "="})
                                                          : std::string(parameter.before);
    if (!parameter.found) break;
    shown += '&';
    query = parameter.after;
  }
  shown += url.substr(end);
  return shown;
}

std::string RedactPersonalJsonValues(std::string_view body) {
  static const RE2& personal = *new RE2(
      R"re("([^"\\]*(?i:name|phone|mobile|mail|address|account)[^"\\]*)"(\s*:\s*)"(?:[^"\\]|\\.)*")re",
      RE2::Latin1);
  std::string redacted(body);
  // Group 2 is the colon with its white space, so the layout is kept. The value's pattern steps
  // over escaped pairs, so `\"` does not end it early.
  RE2::GlobalReplace(&redacted, personal, R"("\1"\2"")");
  return redacted;
}

std::string CallerTextForLog(std::string_view text) {
  constexpr size_t kShown = 200;
  return text::HeadString(text, kShown);
}

std::string BodySizeForLog(std::string_view body) { return Sprintf("<%d bytes>", body.size()); }

}  // namespace ovra::http
