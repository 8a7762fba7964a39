#include "auth/teams/team_choice.h"

#include "auth/session/stored_keys.h"
#include "auth/user/user.h"
#include "base/cache/values.h"
#include "base/log/log.h"

namespace ovra::auth {
namespace {

constexpr Duration kMemberChoiceLifetime = 8h;

}  // namespace

Status SetTeamID(Auth& auth, int64_t team_id) {
  return cache::IntToCache(*auth.store(), kTeamIdKey, team_id);
}

int64_t GetTeamID(Auth& auth) {
  if (const auto user = PBUser(auth, /*refresh=*/true); user && user->teams_size() == 1) {
    return user->teams(0).id();
  }
  const auto chosen = cache::IntFromCache(*auth.store(), kTeamIdKey);
  if (chosen) return chosen->value_or(0);
  log::Errorf("Unable to fetch team ID: %v", chosen.error());
  return 0;
}

Status SetTeamMemberID(Auth& auth, int64_t member_id, bool keep) {
  const auto store = auth.store();
  RETURN_IF_ERROR(
      keep ? cache::RemoveFromCache(*store, kTeamMemberStampKey)
           : cache::IntToCache(*store, kTeamMemberStampKey, oqtime::Epoch(auth.clock())));
  return cache::IntToCache(*store, kTeamMemberIdKey, member_id);
}

int64_t GetTeamMemberID(Auth& auth) {
  if (const auto user = PBUser(auth, /*refresh=*/true); user && user->team().members_size() == 1) {
    return user->team().members(0).id();
  }
  const auto chosen = cache::IntFromCache(*auth.store(), kTeamMemberIdKey);
  if (!chosen) {
    log::Errorf("Unable to fetch team member ID: %v", chosen.error());
    return 0;
  }
  if (!*chosen) return 0;

  // A time that cannot be read may be of an earlier shift: the user chooses again.
  const auto stamp = cache::IntFromCache(*auth.store(), kTeamMemberStampKey);
  if (!stamp) {
    log::Errorf("Unable to fetch team member ID stamp: %v", stamp.error());
    return 0;
  }
  if (*stamp > 0 && auth.clock().Since(oqtime::FromUnix(**stamp)) > kMemberChoiceLifetime) {
    log::Debugf("Team member %v last seen %v, ask user to choose member again", **chosen,
                oqtime::FromUnix(**stamp));
    return 0;
  }
  return **chosen;
}

}  // namespace ovra::auth
