/*
 * Works out a new record's starting values in layers, each written over the one before. The
 * identified feature's attributes are first gathered in a map, which the copied fields read as it
 * is and the templates read through TemplateValues. So a "0" can be copied to a field, while a
 * template shows nothing for it.
 */
#include "map/identify/new_feature_defaults.h"

#include <map>
#include <string>

#include "base/mustache/mustache.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::identify {
namespace {

using Texts = std::map<std::string, std::string>;

constexpr std::string_view kSeparators = "-–—,;:|/ ";

// Empty for a value that says nothing.
std::string TemplateValue(std::string_view name, std::string_view attribute) {
  const std::string_view value = text::TrimSpace(attribute);
  if (value == "0" || text::EqualFold(value, "null") || text::EqualFold(value, "<nil>")) return "";
  // An area of " 1234,56" is trimmed, read as 1234.56 and shown as "1234.6". Text that is no
  // number, such as "abc", is kept.
  if (name == "Length" || name == "Area") {
    const Result<double> number = text::ParseDouble(text::ReplaceAll(value, ",", "."));
    if (number) return Sprintf("%.1f", *number);
  }
  return std::string(value);
}

Texts TemplateValues(const pb::PBAgsIdentifyFeature& feature, const Texts& attributes,
                     const std::string& layer_name) {
  Texts values = {
      {"_globalId", feature.globalid()},
      {"globalId", feature.globalid()},
      {"title", feature.title()},
      {"subtitle", feature.subtitle()},
      {"collectionName", feature.collection()},
      {"collection", feature.collection()},
      {"layerName", layer_name},
  };
  for (const auto& [name, attribute] : attributes) {
    // An attribute that says something replaces a built-in value of the same name, such as
    // "title"; an empty one leaves the built-in value standing.
    if (std::string value = TemplateValue(name, attribute); !value.empty()) {
      values[name] = std::move(value);
    }
  }
  return values;
}

// Not escaped: the result is stored as the new record's value, and is no HTML.
std::string RenderTemplate(const std::string& source, const Value& values) {
  // A template that fails to render is used as its own source text, so "{{#open}} -" ends up as
  // "{{#open}}".
  const std::string rendered =
      text::CollapseSpace(mustache::Render(source, values, mustache::Mode::kRaw).value_or(source));
  return std::string(text::Trim(rendered, kSeparators));
}

}  // namespace

pb::ResolveCreateFeatureFromIdentifyDefaultsResponse ResolveCreateFeatureFromIdentifyDefaults(
    const pb::ResolveCreateFeatureFromIdentifyDefaultsRequest& request) {
  pb::ResolveCreateFeatureFromIdentifyDefaultsResponse response;
  // A reference to the map inside the response, so whatever `overlay` writes is already in the
  // answer.
  auto& defaults = *response.mutable_defaults() = request.basedefaults();
  if (!request.has_identifyfeature() || !request.has_operation()) return response;
  const auto overlay = [&](const std::string& field, const std::string& value) {
    if (!value.empty()) defaults[field] = value;
  };

  const pb::PBAgsIdentifyFeature& feature = request.identifyfeature();
  const pb::ConfigCreateFeatureFromIdentify& operation = request.operation();
  Texts attributes;
  for (const pb::PBStringValuePair& pair : feature.attributes()) {
    // When a key comes twice, the last value wins.
    attributes[pair.key()] = pair.value();
  }

  // In sorted order, so that it is always the same one of two sources for a field that wins.
  for (const auto& [source, field] :
       Texts(operation.copyfields().begin(), operation.copyfields().end())) {
    // A missing source is inserted here as an empty text, which neither `overlay` nor
    // TemplateValues lets through.
    overlay(field, source == "_globalId" ? feature.globalid() : attributes[source]);
  }

  const Value values = TemplateValues(
      feature, attributes, text::FirstNonEmpty({request.layername(), operation.source()}));
  // Templates run in list order, so the later of two for one field wins. They see the feature's
  // values, not the defaults set so far.
  for (const pb::ConfigCopyTemplate& entry : operation.copytemplates()) {
    overlay(entry.targetfield(), RenderTemplate(entry.template_(), values));
  }
  return response;
}

}  // namespace ovra::identify
