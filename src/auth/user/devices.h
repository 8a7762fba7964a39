// Registers this device with the authentication server, for push messages.
#pragma once

#include <string>
#include <string_view>

#include "auth/session/auth.h"
#include "schema/messages/messages.h"

namespace ovra::auth {

inline constexpr Sentinel NotRegistered{"device not registered"};

// The id that the server gives is kept, and outlasts the login. An answer without one fails.
Result<pb::PBRegisterDeviceResponse> RegisterDevice(Auth& auth,
                                                    const pb::PBRegisterDeviceRequest& request);

// Both fail with NotRegistered until then.
Result<std::string> GetDeviceID(Auth& auth);
Status UpdatePushToken(Auth& auth, std::string_view push_token);

}  // namespace ovra::auth
