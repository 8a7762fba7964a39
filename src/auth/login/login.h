// Logging in with a one-time code: ask the server to send one, then exchange it for a token.
//
// These never fail. Every outcome is a record for the host, with `Failure` empty on success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "auth/session/auth.h"
#include "base/value/record.h"

namespace ovra::auth {

struct RequestResult {
  bool InvalidPhoneNumber = false;
  bool SmsServiceFailed = false;
  bool Success = false;
  std::string Failure;
};
RECORD(RequestResult) = {
    FIELD(InvalidPhoneNumber, "invalidPhoneNumber"),
    FIELD(SmsServiceFailed, "smsServiceFailed"),
    FIELD(Success, "success"),
    FIELD(Failure, "failure"),
};

struct EmailRequestResult {
  bool InvalidEmail = false;
  bool EmailServiceFailed = false;
  bool Success = false;
  std::string Failure;
};
RECORD(EmailRequestResult) = {
    FIELD(InvalidEmail, "invalidEmail"),
    FIELD(EmailServiceFailed, "emailServiceFailed"),
    FIELD(Success, "success"),
    FIELD(Failure, "failure"),
};

// In these two, the "unknown" flags and MissingOrg are for callers to set.
struct ActivationResult {
  bool NoSessionActive = false;
  bool InvalidPhoneNumber = false;
  bool UnknownPhoneNumber = false;
  bool InvalidCode = false;
  bool MissingOrg = false;
  bool Success = false;
  std::string Failure;
};
RECORD(ActivationResult) = {
    FIELD(NoSessionActive, "noSessionActive"),
    FIELD(InvalidPhoneNumber, "invalidPhoneNumber"),
    FIELD(UnknownPhoneNumber, "unknownPhoneNumber"),
    FIELD(InvalidCode, "invalidCode"),
    FIELD(MissingOrg, "missingOrg"),
    FIELD(Success, "success"),
    FIELD(Failure, "failure"),
};

struct EmailActivationResult {
  bool NoSessionActive = false;
  bool InvalidEmail = false;
  bool UnknownEmail = false;
  bool InvalidCode = false;
  bool MissingOrg = false;
  bool Success = false;
  std::string Failure;
};
RECORD(EmailActivationResult) = {
    FIELD(NoSessionActive, "noSessionActive"),
    FIELD(InvalidEmail, "invalidEmail"),
    FIELD(UnknownEmail, "unknownEmail"),
    FIELD(InvalidCode, "invalidCode"),
    FIELD(MissingOrg, "missingOrg"),
    FIELD(Success, "success"),
    FIELD(Failure, "failure"),
};

// A code that is sent replaces the one asked for before. The failure of a service is told in the
// user's language.
RequestResult RequestActivationCode_PhoneNumber(Auth& auth, std::string_view phone,
                                                std::string_view app);
EmailRequestResult RequestActivationCode_Email(Auth& auth, std::string_view email,
                                               std::string_view app);

// The number or address must be typed exactly as when the code was asked for, and the proxy must
// be running. On success the user is logged in.
ActivationResult ValidateActivationCode_PhoneNumber_Code(Auth& auth, std::string_view phone,
                                                         int64_t code);
EmailActivationResult ValidateActivationCode_Email_Code(Auth& auth, std::string_view email,
                                                        int64_t code);

}  // namespace ovra::auth
