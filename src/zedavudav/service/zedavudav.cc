#include "zedavudav/service/zedavudav.h"

#include <stdexcept>
#include <utility>

namespace ovra::zedavudav {
namespace {

std::unique_ptr<appcore::Devadav> Required(std::unique_ptr<appcore::Devadav> core) {
  if (!core) throw std::invalid_argument("the admin service needs a started core");
  return core;
}

}  // namespace

Zedavudav::Zedavudav(Parts parts)
    : core_(Required(std::move(parts.core))),
      config_(std::move(parts.config)),
      config_client_(std::move(parts.configClient)),
      init_folder_(std::move(parts.initFolder)),
      is_test_build_(parts.isTestBuild),
      is_android_(parts.isAndroid),
      lists_(
          std::make_shared<lists::ListPages>(core_->snapshot().shared_env(), config_.TableConfigs)),
      priorities_(
          std::make_unique<priorities::Priorities>(lists_->tables(), lists_->contractors())) {
  core_->SetObserver(lists_);
}

Zedavudav::~Zedavudav() {
  // The core calls its observer from its own threads until it is told otherwise.
  core_->SetObserver(nullptr);
}

}  // namespace ovra::zedavudav
