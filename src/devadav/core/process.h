// What start-up needs before there is a core, and what holds for the whole process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/http/url.h"
#include "base/oqtime/clock.h"
#include "org/configserver/client.h"

namespace ovra::appcore {

// "devadav/APP BUILD".
std::string DevaDavUserAgent(std::string_view app_name);

// Sends that user agent, and gives up on a request after a minute.
std::shared_ptr<http::InternetClient> NewAppHttpClient(std::string_view app_name);

Result<std::shared_ptr<configserver::Client>> NewConfigClient(http::Url base);

// Makes and answers "FOLDER/APP", or outside production "FOLDER/APP/test", owner-only, and makes
// an existing one owner-only too. A failure is logged.
std::string setupWorkingDir(std::string_view data_folder, std::string_view app_name, bool prod);

// Makes the zone so many seconds east of UTC the one that users are shown times in: Norway's, with
// its rules, when that is Norway's offset now (oqtime::ZoneFromHostOffset).
void SetTimeZoneFromUTCOffset(int64_t seconds, const Clock& clock = SystemClock());

// Logs and answers what the library was built from.
std::string PrintBuildStuff();

}  // namespace ovra::appcore
