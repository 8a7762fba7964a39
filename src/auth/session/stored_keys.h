// Where the login state lies in the caching proxy's store.
#pragma once

namespace ovra::auth {

// The server's answers, as the proxy caches them.
inline constexpr char kAnswersCollection[] = "mobile_auth";
// Sealed copies of the field-box lists, whose passwords the proxy must not cache.
inline constexpr char kSealedAnswersCollection[] = "mobile_auth_sealed";

// The answers that hold passwords.
inline constexpr char kFieldUserPath[] = "authorization/user";
inline constexpr char kBoxesPath[] = "admin/setup/greenBoxes";

// The rest are keys of the key/value collection. This one is sealed: ask Auth for it.
inline constexpr char kTokenKey[] = "oq_auth_token";

// These go with each new login, and at logout.
inline constexpr char kUserKey[] = "user";  // Sealed: ask User() for it.
inline constexpr char kTeamIdKey[] = "team id";
inline constexpr char kTeamMemberIdKey[] = "team member id";
inline constexpr char kTeamMemberStampKey[] = "team member id stamp";

// These outlast a login. Times are whole seconds since 1970.
inline constexpr char kCurrentOrganizationKey[] = "current_organization";
inline constexpr char kCurrentOrgAdminKey[] = "currentOrgAdminOrgNumKey";
inline constexpr char kAgreementAcceptedKey[] = "agreementAcceptedKey";
inline constexpr char kFirstAppStartKey[] = "firstAppStartKey";
inline constexpr char kDeviceIdKey[] = "oq_device_id";

}  // namespace ovra::auth
