// Where the library finds its servers: in production, or on a developer's machine.
//
// A developer's servers are listed in a ports file of "KEY=value" lines, which must have PORT_API,
// PORT_AUTH, PORT_CONFIG and PORT_SYNC and may have PORT_SELENIUM. It is read once, when first
// needed. The state is process-wide, and any thread may call these functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/http/url.h"

namespace ovra::oqenv {

// The address of a local configuration server, with or without its scheme.
inline constexpr std::string_view kLocalConfigServerVariable = "LOCAL_CONFIG_SERVER";
// Unless empty, "0", "no" or "false": having no local servers is an error.
inline constexpr std::string_view kExpectLocalVariable = "OVRAGIS_EXPECT_LOCAL";
// The path of the ports file.
inline constexpr std::string_view kLocalPortsFileVariable = "OVRAGIS_LOCAL_PORTS_FILE";

// The configuration server's address: by `host_text` if that is not blank, else by
// LOCAL_CONFIG_SERVER, else by the ports file, else the production address from the settings.
//
// "local://HOST?ports=PATH" names the machine of the local servers and their ports file, which is
// then read anew; local servers are expected from then on.
Result<http::Url> ResolveConfigServerURL(std::string_view host_text);

// `address` with "http://" in front, unless it begins with that or with "https://".
std::string WithHttpScheme(std::string_view address);

// The address last resolved, if its scheme is "http".
std::optional<http::Url> RecordedLocalConfigServer();

// The entries of the ports file; none when no file is named and none is expected.
using LocalPorts = std::map<std::string, std::string, std::less<>>;
Result<LocalPorts> ReadLocalPorts();

bool ExpectsLocal();

// "HOST:PORT", or empty when the ports file has no port, or an empty one, for the server.
std::string LocalConfigServer();

// "http://HOST:PORT", or empty when the ports file has no port, or an empty one, for the server.
std::string LocalSyncServerURL();
std::string LocalAuthServerURL();
std::string LocalSeleniumServerURL();

// The environment's SYNC_SERVER_URL: a sync server in place of the configured one for forest-fund
// submissions. Empty when it is not set or set to the empty text.
inline constexpr std::string_view kSyncServerUrlVariable = "SYNC_SERVER_URL";
std::string SyncServerURLOverride();

// Whether the library runs inside a cloud runtime.
bool IsDeployedRuntime();

// Returns to the state of a new process.
void ResetForTesting();

}  // namespace ovra::oqenv
