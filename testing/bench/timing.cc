#include "testing/bench/timing.h"

#include <memory>
#include <string_view>

#include "base/log/log.h"

namespace ovra::fixture {
namespace {

class Silence final : public log::Sink {
 public:
  void Write(log::Level, std::string_view) override {}
};

}  // namespace

void SilenceLog() { log::SetSink(std::make_shared<Silence>()); }

}  // namespace ovra::fixture
