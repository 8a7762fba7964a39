/*
 * Keeps the chosen organisation number as one cached value under a fixed key, so a new choice
 * replaces the last. At a start, ChosenOrgNumToSetUp reads it, tests it against what the app can
 * set up, and removes it if it does not pass.
 */
#include "devadav/setup/admin_org.h"

#include <vector>

#include "base/cache/values.h"
#include "base/log/log.h"
#include "org/syncconfig/built_in.h"

namespace ovra::appsetup {
namespace {

constexpr char kKey[] = "currentZedaVudavOrgNum";

}  // namespace

Result<std::optional<std::string>> GetCurrentZedaVudavOrgNum(cache::CacheRequestHandler& store) {
  return cache::StringFromCache(store, kKey);
}

Status SetCurrentZedaVudavOrgNum(cache::CacheRequestHandler& store, std::string_view org_num) {
  return cache::BytesToCache(store, kKey, org_num);
}

Status RemoveCurrentZedaVudavOrgNum(cache::CacheRequestHandler& store) {
  return cache::RemoveFromCache(store, kKey);
}

std::optional<std::string> ChosenOrgNumToSetUp(cache::CacheRequestHandler& store,
                                               std::string_view app_name) {
  Result<std::optional<std::string>> chosen = GetCurrentZedaVudavOrgNum(store);
  // A failed read ends here too, before the removal, so the stored choice is still there for the
  // next start.
  if (!chosen || !*chosen) return std::nullopt;
  std::string org_num = **std::move(chosen);
  if (!org_num.empty() && !syncconfig::filterOrgNums(app_name, std::vector{org_num}).empty()) {
    return org_num;
  }
  log::Infof("The chosen organisation %q cannot be set up in %v, and is forgotten", org_num,
             app_name);
  // If the removal fails, the start still goes on without a choice, and the next one finds the
  // same value and tries again.
  if (const Status removed = RemoveCurrentZedaVudavOrgNum(store); !removed) {
    log::Errorf("Unable to forget the chosen organisation: %v", removed.error());
  }
  return std::nullopt;
}

}  // namespace ovra::appsetup
