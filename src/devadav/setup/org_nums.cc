#include "devadav/setup/org_nums.h"

#include "auth/user/user.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/task/future.h"

namespace ovra::appsetup {
namespace {

constexpr Duration kWaitWithCachedNumbers = 5s;
constexpr Duration kWaitWithoutNumbers = 60s;

Error NoOrganisation() {
  return NewLocalizedError({
      .Norwegian = "Du har ikke noen knytning til organisasjon, hør med skogkulturleder",
      .English = "You are not connected to any organization, check with the silviculture manager.",
  });
}

std::vector<std::string> CachedOrgNums(auth::Auth& auth) {
  const Result<pb::PBUser> me = auth::GetMe(auth, cache::kCacheOnly);
  if (me) return auth::OrgNumsOf(*me);
  log::Infof("Unable to check cache for 'cachedMe': %v", me.error());
  return {};
}

}  // namespace

Result<std::vector<std::string>> getOrgNumsFromAuth(const std::shared_ptr<auth::Auth>& auth,
                                                    task::Group& background) {
  const std::vector<std::string> cached = CachedOrgNums(*auth);
  const auto refresh = task::Future<Result<pb::PBUser>>::StartIn(background, [auth] {
    std::string answer;
    Result<pb::PBUser> me = auth::GetMe(*auth, cache::kReadWebUpdateCache, &answer);
    // Every record names its user. An empty answer tells nothing of the organisations either.
    if (me && answer.empty()) return Result<pb::PBUser>(Errorf("the user record was empty"));
    return me;
  });

  if (!refresh.WaitFor(cached.empty() ? kWaitWithoutNumbers : kWaitWithCachedNumbers,
                       auth->clock())) {
    log::Warn("Timeout waiting for network, falling back to cache");
  } else if (const Result<pb::PBUser>& me = refresh.Get(); !me) {
    log::Infof("Unable to get orgNums from network: %v", me.error());
  } else if (me->has_orgs()) {
    std::vector<std::string> org_nums = auth::OrgNumsOf(*me);
    log::Infof("Refresh org nums from server: %v", org_nums);
    return org_nums;
  } else {
    log::Info("Server does not have any orgs connected to this user");
    return NoOrganisation();
  }
  if (cached.empty()) return NoOrganisation();
  return cached;
}

}  // namespace ovra::appsetup
