/*
 * Provides the pieces that are needed before a core exists: named HTTP and configuration clients,
 * the working folder, the device's time zone and a build description. The configuration client is
 * built on the HTTP client, which in turn takes its name from the user agent. The folder and zone
 * functions report no failure to their caller, and the zone is set for the whole process.
 */
#include "devadav/core/process.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/file/file.h"
#include "base/http/named_client.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/text/strings.h"
#include "base/version/version.h"

namespace ovra::appcore {

std::string DevaDavUserAgent(std::string_view app_name) {
  return Sprintf("devadav/%v %v", app_name, version::DevavuzBuild());
}

std::shared_ptr<http::InternetClient> NewAppHttpClient(std::string_view app_name) {
  return http::NewNamedClient(DevaDavUserAgent(app_name), http::WithTimeout(60s));
}

Result<std::shared_ptr<configserver::Client>> NewConfigClient(http::Url base) {
  return configserver::Client::New(std::move(base), NewAppHttpClient("devadav"));
}

std::string setupWorkingDir(std::string_view data_folder, std::string_view app_name, bool prod) {
  std::string path = Sprintf("%s/%s%s", data_folder, app_name, prod ? "" : "/test");
  log::Debugf("Devadav init working dir is %v", path);
  // It holds the user's login and the organisation's data: nobody else may look inside.
  if (const Status made = file::MakeDirs(path, file::Access::kOwnerOnly)) {
    log::Debugf("Dir %v created", path);
  } else {
    log::Errorf("Unable to create dir %v", made.error());
  }
  if (const Status closed = file::MakeOwnerOnly(path); !closed) {
    log::Errorf("Unable to make dir owner-only: %v", closed.error());
  }
  // The path is answered even when a step above failed, so a caller cannot tell from it that the
  // folder exists.
  return path;
}

void SetTimeZoneFromUTCOffset(int64_t seconds, const Clock& clock) {
  // The bounds are symmetric and fit an int, so the cast keeps the value. With a 32-bit int,
  // 3000000000 becomes 2147483647 instead of wrapping to a negative offset.
  constexpr int64_t kFarthest = std::numeric_limits<int>::max();
  const int east = static_cast<int>(std::clamp(seconds, -kFarthest, kFarthest));
  oqtime::SetDeviceLocation(oqtime::ZoneFromHostOffset(east, clock.Now()));
}

std::string PrintBuildStuff() {
  const version::BuildTexts texts = version::versionBuildTexts();
  // Trimmed before the test for emptiness, so a hash text of nothing but a line break is also
  // shown as "unknown".
  const std::string_view revision = text::TrimSpace(texts.BuildHash);
  std::string build =
      Sprintf("Build path '%v' (%v), version '%v', hash '%v'", text::TrimSpace(texts.ToolPath),
              revision.empty() ? "unknown" : revision, text::TrimSpace(texts.ToolVersion),
              version::kVersionText);
  log::Debug(build);
  return build;
}

}  // namespace ovra::appcore
