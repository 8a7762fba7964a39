// Fetches single documents straight from a developer's configuration server, past the caching
// proxy.
//
// Every fetch answers nothing when there is no such server, when the document is empty, and when
// the fetch fails, which is logged. `name` only labels the log lines. Any thread may call these.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovra::localconfig {

// The server's base address: LOCAL_CONFIG_SERVER unless it is blank, else the resolved
// configuration server if that speaks plain HTTP, else empty.
std::string LocalConfigServerURL();

// One GET, within 60 seconds. Only status 200 counts.
std::optional<std::string> FetchFromURL(std::string_view address, std::string_view name);

// Fetches the address that `transform` makes of the key and the server's base address.
using Transform = std::function<std::string(std::string_view key, std::string_view base)>;
std::optional<std::string> TransformURLAndFetch(std::string_view key, const Transform& transform,
                                                std::string_view name);

// Fetches BASE/FILE, where FILE is the last path element of `key`.
std::optional<std::string> FetchByFilename(std::string_view key, std::string_view name);

// Fetches BASE/SEGMENT/REST, where REST follows the last "SEGMENT/" in `key`.
std::optional<std::string> FetchByPathSegment(std::string_view key, std::string_view segment,
                                              std::string_view name);

// Fetches `key`, an address on the production server, with that server's base replaced by BASE.
std::optional<std::string> FetchByURLReplacement(std::string_view key, std::string_view name);

// Fetches a report template as BASE/rapporter/FILE, where FILE is the last path element of its URL.
std::optional<std::string> ReadReportFromLocal(std::string_view template_url);

}  // namespace ovra::localconfig
