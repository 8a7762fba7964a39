#include "devadav/setup/admin_org.h"

#include "base/cache/values.h"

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

}  // namespace ovra::appsetup
