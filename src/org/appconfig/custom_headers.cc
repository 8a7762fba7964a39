#include "org/appconfig/custom_headers.h"

#include "base/log/log.h"
#include "base/mustache/mustache.h"

namespace ovra::appconfig {
namespace {

std::string RenderValue(const std::string& value_template, http::TokenSource* source) {
  if (source == nullptr) return value_template;
  const auto token = source->GetTokenForURL("");
  if (!token) {
    log::Infof("Unable to get token: %v", token.error());
    return value_template;
  }
  // A header is not HTML: escaping would spoil the token.
  const Value context = ValueMap{{source->GetTemplateKey(), *token}};
  const auto value = mustache::Render(value_template, context, mustache::Mode::kRaw);
  if (!value) log::Errorf("Unable to render token: %v", value.error());
  return value.value_or("");
}

}  // namespace

std::map<std::string, http::Headers> ToHeader(const OvraloggCustomHeadersServices& services,
                                              http::TokenSource* source) {
  std::map<std::string, http::Headers> rendered;
  for (const auto& [service, templates] : services) {
    http::Headers& headers = rendered[service];
    for (const auto& [name, values] : templates) {
      for (const std::string& value : values) {
        headers.Add(http::CanonicalHeaderName(name), RenderValue(value, source));
      }
    }
  }
  return rendered;
}

}  // namespace ovra::appconfig
