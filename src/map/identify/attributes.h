// Which of a feature's attributes the user is shown, under what names, and in what summary. Private
// to this module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/value/value.h"
#include "geo/agsidentify/response.h"
#include "org/mapservices/server_json.h"
#include "schema/messages/messages.h"

namespace ovra::identify {

// The text to show. None for a system attribute, and for a value that is empty, zero or null.
std::optional<std::string> StringOrSkip(std::string_view key, const Value& value);

// Gives the feature those that are shown.
void AddAttributes(const ValueMap& attributes, pb::PBAgsIdentifyFeature& feature);

// For a service that has field aliases: renames the attributes that have one and drops the others.
void FilterAndAlias(const mapservices::Serverjson& services, std::string_view layer_name,
                    pb::PBAgsIdentifyCallback& answer);

// The template of the service named like the result's layer, else the result's display field, else
// that of the service, else the summary.
std::string Subtitle(const mapservices::Serverjson& services,
                     const agsidentify::AgsIdentifyResult& result);

// The feature's name, else up to three well-known attributes, else `fallback`.
std::string AttributeSummary(const ValueMap& attributes, std::string_view fallback);

}  // namespace ovra::identify
