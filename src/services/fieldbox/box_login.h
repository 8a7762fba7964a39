// A field box, the data box in a forest machine, and its login to its data server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"

namespace ovra::fieldbox {

struct Box {
  std::string Ssid;   // The name of its network.
  std::string CpuId;  // Its password.

  // All the digits of the SSID as one number. Logs a failure and answers 0 when there are none, and
  // the largest number when there are too many.
  int64_t Nr() const;
};

struct Token {
  std::string Bearer;
  std::string Server;  // The address of the box's table of files.
  std::string AutoSync;
  std::string Rp;
  Time Created;
};

// Logs in anew, on the authority of the setting timberTrade.boxRootToken. Calls for one SSID that
// overlap share a login. Any thread may call this.
Result<Token> GetToken(const Context& ctx, const Box& box, http::InternetClient& client,
                       std::string_view login_url, const Clock& clock = SystemClock());

}  // namespace ovra::fieldbox
