/*
 * Decides which configuration server to use and derives the local servers' addresses from a ports
 * file. Resolve tries the given text, the environment, the ports file and the production setting
 * in turn, and ResolveConfigServerURL records the outcome. The functions share one locked State,
 * which also caches the result of reading the ports file, good or bad. The address functions turn
 * a failed read into an empty text, so Resolve asks ReadLocalPorts again for the reason before it
 * goes on to production.
 */
#include "base/oqenv/oqenv.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/settings/settings.h"
#include "base/task/guarded.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::oqenv {
namespace {

// The cached ports depend on ports_path, so whoever changes the path must also reset the ports, as
// Bootstrap does.
struct State {
  // What a "local://" text has set.
  std::string local_host = "localhost";
  std::string ports_path;
  bool local_forced = false;

  std::optional<Result<LocalPorts>> ports;  // Absent until the file has been read.
  std::optional<http::Url> local_config_server;
};

task::Guarded<State>::Locked<State> LockState() {
  // Allocated once and never destroyed, so threads that still run at exit can use it.
  static auto& state = *new task::Guarded<State>;
  return state.Lock();
}

// Takes the state instead of locking it, because ReadPortsFile calls this while ReadLocalPorts
// holds the lock. An unknown word counts as yes: "off" does, " No" does not.
bool ExpectsLocal(const State& state) {
  if (state.local_forced) return true;
  const std::string value = text::ToLower(text::TrimSpace(file::GetEnv(kExpectLocalVariable)));
  return !value.empty() && value != "0" && value != "no" && value != "false";
}

// Neither side of the "=" is trimmed, so "PORT_SYNC = 4" sets the key "PORT_SYNC " and PORT_SYNC
// is missing. Lines without "=" are skipped, and of duplicate keys the last wins.
Result<LocalPorts> ParsePortsFile(std::string_view path, std::string_view content) {
  LocalPorts ports;
  for (std::string_view line : text::SplitViews(content, "\n")) {
    line = text::TrimSpace(line);
    const text::CutResult entry = text::Cut(line, "=");
    if (entry.found && !line.starts_with('#')) ports[std::string(entry.before)] = entry.after;
  }

  std::vector<std::string> missing;
  for (const char* key : {"PORT_AUTH", "PORT_CONFIG", "PORT_SYNC", "PORT_API"}) {
    // The lookup inserts an absent key with an empty value, but then the parse fails and the map
    // is dropped.
    if (ports[key].empty()) missing.push_back(key);
  }
  if (!missing.empty()) {
    return Errorf("invalid local ports file %q: missing %s", path, text::Join(missing, ", "));
  }
  return ports;
}

Result<LocalPorts> ReadPortsFile(const State& state) {
  const std::string path(text::TrimSpace(
      text::FirstNonEmpty({state.ports_path, file::GetEnv(kLocalPortsFileVariable)})));
  if (path.empty()) {
    // No file and no expectation is a success without entries, which lets Resolve go on to
    // production.
    if (!ExpectsLocal(state)) return LocalPorts();
    return Errorf("%s=1 requires %s to point to this worktree's local/ports.env",
                  kExpectLocalVariable, kLocalPortsFileVariable);
  }
  ASSIGN_OR_RETURN(const std::string content, file::ReadFile(path), "unable to read %s=%q",
                   kLocalPortsFileVariable, path);
  return ParsePortsFile(path, content);
}

// `prefix`, the local host and the port of `key`; empty when there is no such port.
std::string LocalAddress(std::string_view prefix, std::string_view key) {
  const LocalPorts ports = ReadLocalPorts().value_or(LocalPorts());
  const auto port = ports.find(key);
  // A script may write "KEY=" for a server that it did not start.
  if (port == ports.end() || port->second.empty()) return "";
  return Sprintf("%s%s:%s", prefix, LockState()->local_host, port->second);
}

Result<http::Url> ParseConfigServerURL(std::string_view address) {
  // The scheme goes in front before parsing, so that "dev:5" is read as a host and port.
  ASSIGN_OR_RETURN(http::Url url, http::ParseUrl(WithHttpScheme(text::TrimSpace(address))),
                   "config server: cannot parse %q", address);
  if (url.host.empty()) return Errorf("config server: %q has no host", address);
  return url;
}

void Bootstrap(std::string host, std::string ports_path) {
  const auto state = LockState();
  state->local_host = std::move(host);
  state->ports_path = std::move(ports_path);
  state->local_forced = true;
  state->ports.reset();
}

Result<http::Url> ResolveLocalBootstrap(std::string_view bootstrap) {
  ASSIGN_OR_RETURN(const http::Url url, http::ParseUrl(bootstrap),
                   "config server bootstrap: cannot parse %q", bootstrap);
  const std::string ports_path = http::Query::Parse(url.query).Get("ports");
  if (url.host.empty() || ports_path.empty()) {
    return Errorf("config server bootstrap: %q missing host or ports query", bootstrap);
  }
  // This comes after the checks, so a malformed text leaves the state as it was. A ports file that
  // then fails to load does not undo it: local servers stay expected.
  Bootstrap(url.host, ports_path);

  if (const std::string local = LocalConfigServer(); !local.empty())
    return ParseConfigServerURL(local);
  RETURN_IF_ERROR(ReadLocalPorts());
  return Errorf("config server bootstrap: %q resolved no local config server", bootstrap);
}

Result<http::Url> Resolve(std::string_view host_text) {
  if (host_text.starts_with("local://")) return ResolveLocalBootstrap(host_text);
  if (!text::IsBlank(host_text)) return ParseConfigServerURL(host_text);
  if (const std::string named = file::GetEnv(kLocalConfigServerVariable); !text::IsBlank(named)) {
    return ParseConfigServerURL(text::TrimSpace(named));
  }
  if (const std::string local = LocalConfigServer(); !local.empty())
    return ParseConfigServerURL(local);
  RETURN_IF_ERROR(ReadLocalPorts(), "config server");
  // This can be true after a successful read if the ports were cached as empty before the variable
  // was set. The qualifier is needed because the overload in the unnamed namespace hides the
  // public function here.
  if (oqenv::ExpectsLocal()) {
    return Errorf("local mode expected (%s) but no local config server could be resolved",
                  kExpectLocalVariable);
  }

  ASSIGN_OR_RETURN(const std::string production, GetSettings().Servers.Config.Require(),
                   "config server");
  // Unlike the addresses above, the setting is parsed as it stands, with no scheme put in front.
  ASSIGN_OR_RETURN(http::Url url, http::ParseUrl(production),
                   "config server: cannot parse prod URL %q", production);
  return url;
}

}  // namespace

std::string WithHttpScheme(std::string_view address) {
  const bool has_scheme = address.starts_with("http://") || address.starts_with("https://");
  return text::Concat({has_scheme ? "" : "http://", address});
}

Result<http::Url> ResolveConfigServerURL(std::string_view host_text) {
  ASSIGN_OR_RETURN(http::Url url, Resolve(host_text));
  // Resolve takes the lock itself, so this line takes it only afterwards. A failure returns
  // earlier and keeps the old record, while an "https" address clears it.
  LockState()->local_config_server = url.scheme == "http" ? std::optional(url) : std::nullopt;
  return url;
}

std::optional<http::Url> RecordedLocalConfigServer() { return LockState()->local_config_server; }

Result<LocalPorts> ReadLocalPorts() {
  const auto state = LockState();
  // A failure is kept too, so a file repaired later goes unnoticed until Bootstrap or
  // ResetForTesting clears it. The lock is held during the read, so threads that come meanwhile
  // wait and share the result.
  if (!state->ports) state->ports.emplace(ReadPortsFile(*state));
  return *state->ports;
}

bool ExpectsLocal() { return ExpectsLocal(*LockState()); }

std::string LocalConfigServer() { return LocalAddress("", "PORT_CONFIG"); }
std::string SyncServerURLOverride() { return file::GetEnv(kSyncServerUrlVariable); }

std::string LocalSyncServerURL() { return LocalAddress("http://", "PORT_SYNC"); }
std::string LocalAuthServerURL() { return LocalAddress("http://", "PORT_AUTH"); }
std::string LocalSeleniumServerURL() { return LocalAddress("http://", "PORT_SELENIUM"); }

bool IsDeployedRuntime() {
  constexpr std::array kMarkers = {"GAE_DEPLOYMENT_ID", "K_SERVICE", "CLOUD_RUN_JOB",
                                   "BATCH_TASK_INDEX"};
  // A marker set to the empty text counts as well.
  return std::ranges::any_of(kMarkers,
                             [](const char* name) { return file::LookupEnv(name).has_value(); });
}

void ResetForTesting() { *LockState() = State(); }

}  // namespace ovra::oqenv
