#include "native_bridge/entry/operations.h"

#include "base/crashlog/crash_log.h"
#include "base/version/version.h"

namespace ovra::native_bridge {
namespace {

svc::EmptyResponse TestCrash() {
  crashlog::TestCrash();
  svc::EmptyResponse response;
  response.set_success(true);
  return response;
}

pb::PBInteger GetDevavuzBuild() {
  pb::PBInteger build;
  build.set_value(version::DevavuzBuild());
  return build;
}

}  // namespace

Dispatcher MakeDispatcher() {
  // In the order of the service's declaration.
  Dispatcher table;
  table.Serve("TestCrash", TestCrash);
  table.Serve("GetDevavuzBuild", GetDevavuzBuild);
  return table;
}

}  // namespace ovra::native_bridge
