/*
 * Keeps two time stamps in the local store, one for the first start and one for the acceptance,
 * and derives the days left from the first alone.
 */
#include "auth/user/agreement.h"

#include <chrono>

#include "auth/session/stored_keys.h"
#include "base/cache/values.h"
#include "base/log/log.h"

namespace ovra::auth {
namespace {

constexpr int64_t kDaysToAccept = 7;

// Starts the countdown if it is not running.
int64_t FirstAppStart(Auth& auth, int64_t now) {
  const auto stored = cache::IntFromCache(*auth.store(), kFirstAppStartKey).value_or(std::nullopt);
  // An empty optional compares below 0, so a missing, unreadable, zero or negative stamp starts
  // the countdown anew. If saving then fails, the next call starts it again.
  if (stored > 0) return *stored;
  if (const Status saved = cache::IntToCache(*auth.store(), kFirstAppStartKey, now); !saved) {
    log::Errorf("Unable to persist %v: %v", kFirstAppStartKey, saved.error());
  }
  return now;
}

}  // namespace

void AcceptUserAgreement(Auth& auth) {
  const Status saved =
      cache::IntToCache(*auth.store(), kAgreementAcceptedKey, oqtime::Epoch(auth.clock()));
  if (!saved) log::Errorf("Unable to persist user agreement stamp: %v", saved.error());
}

int64_t GetAgreementAcceptedEpochStamp(Auth& auth) {
  const auto stamp = cache::IntFromCache(*auth.store(), kAgreementAcceptedKey);
  if (stamp) return stamp->value_or(0);
  log::Errorf("Unable to get GetAgreementAcceptedEpochStamp: %v", stamp.error());
  return 0;
}

int64_t DaysLeftToAcceptUserAgreement(Auth& auth) {
  const int64_t now = oqtime::Epoch(auth.clock());
  const Duration elapsed =
      oqtime::Sub(oqtime::FromUnix(now), oqtime::FromUnix(FirstAppStart(auth, now)));
  // Only whole days count: 6 days and 23 hours floor to 6, which leaves 1, and 10 days leave -3.
  const int64_t days_left = kDaysToAccept - std::chrono::floor<std::chrono::days>(elapsed).count();
  log::Debugf("%v days to accept user agreement", days_left);
  return days_left;
}

}  // namespace ovra::auth
