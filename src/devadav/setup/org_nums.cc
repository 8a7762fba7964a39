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

// The user record that is stored, and the organisations that it names.
struct StoredRecord {
  std::string bytes;
  std::vector<std::string> org_nums;
};

StoredRecord CachedRecord(auth::Auth& auth) {
  StoredRecord stored;
  const Result<pb::PBUser> me = auth::GetMe(auth, cache::kCacheOnly, &stored.bytes);
  if (me) {
    stored.org_nums = auth::OrgNumsOf(*me);
    return stored;
  }
  log::Infof("Unable to check cache for 'cachedMe': %v", me.error());
  return {};
}

// The user record from the server. An empty answer is none: every record names its user, and an
// empty one tells nothing of the organisations either. The proxy has stored it all the same, over
// `kept`, the record that a start without the network reads, and that is put back.
Result<pb::PBUser> FreshRecord(auth::Auth& auth, const std::string& kept) {
  std::string answer;
  Result<pb::PBUser> me = auth::GetMe(auth, cache::kReadWebUpdateCache, &answer);
  if (!me || !answer.empty()) return me;
  if (!kept.empty()) {
    if (const Status restored = auth::KeepMe(auth, kept); !restored) {
      log::Warnf("Unable to keep the stored user record: %v", restored.error());
    }
  }
  return Errorf("the user record was empty");
}

}  // namespace

Result<std::vector<std::string>> getOrgNumsFromAuth(const std::shared_ptr<auth::Auth>& auth,
                                                    task::Group& background) {
  StoredRecord stored = CachedRecord(*auth);
  const std::vector<std::string>& cached = stored.org_nums;
  const auto refresh = task::Future<Result<pb::PBUser>>::StartIn(
      background, [auth, kept = std::move(stored.bytes)] { return FreshRecord(*auth, kept); });

  if (!refresh.WaitFor(cached.empty() ? kWaitWithoutNumbers : kWaitWithCachedNumbers,
                       auth->clock())) {
    log::Warn("Timeout waiting for network, falling back to cache");
  } else if (const Result<pb::PBUser>& me = refresh.Get(); !me) {
    log::Infof("Unable to get orgNums from network: %v", me.error());
  } else if (std::vector<std::string> org_nums = auth::OrgNumsOf(*me); !org_nums.empty()) {
    log::Infof("Refresh org nums from server: %v", org_nums);
    return org_nums;
  } else {
    // A list of none says what no list says. Taken as numbers, it would make a set-up with nothing
    // to do, and a login that succeeds with nothing set up and no word to the host.
    log::Info("Server does not have any orgs connected to this user");
    return NoOrganisation();
  }
  if (cached.empty()) return NoOrganisation();
  return cached;
}

}  // namespace ovra::appsetup
