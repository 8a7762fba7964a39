// The token of the trade system's older interface, as its own token request answers it. A plain
// value that holds a bearer, so it reaches no log line.
#pragma once

#include <cstdint>
#include <string>

#include "base/value/record.h"

namespace ovra::rireroro {

struct SDRetroToken {
  std::string AccessToken;
  std::string TokenType;
  int64_t ExpiresIn = 0;
  std::string UserName;
  std::string Sdclient;
  std::string Language;
  std::string App;
  std::string Role;
  std::string SdClaims;
  std::string DepartmentNum;
  std::string Issued;
  std::string Expires;
};
RECORD(SDRetroToken) = {
    FIELD(AccessToken, "access_token"),
    FIELD(TokenType, "token_type"),
    FIELD(ExpiresIn, "expires_in"),
    FIELD(UserName, "userName"),
    FIELD(Sdclient, "sdclient"),
    FIELD(Language, "language"),
    FIELD(App, "app"),
    FIELD(Role, "role"),
    FIELD(SdClaims, "sd_claims"),
    FIELD(DepartmentNum, "departmentNum"),
    FIELD(Issued, ".issued"),
    FIELD(Expires, ".expires"),
};

}  // namespace ovra::rireroro
