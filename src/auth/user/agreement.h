// The record of the user agreement, which is kept on this machine only. Failures are logged.
#pragma once

#include <cstdint>

#include "auth/session/auth.h"

namespace ovra::auth {

void AcceptUserAgreement(Auth& auth);

// Seconds since 1970; 0 when it has not been accepted.
int64_t GetAgreementAcceptedEpochStamp(Auth& auth);

// Counts down from 7 at the first call, and on below 0, whether it is accepted or not.
int64_t DaysLeftToAcceptUserAgreement(Auth& auth);

}  // namespace ovra::auth
