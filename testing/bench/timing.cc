/*
 * Swaps the process-wide log sink for one that drops some or all lines, and finds the median of
 * timed samples.
 */
#include "testing/bench/timing.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/format/format.h"
#include "base/log/log.h"

namespace ovra::fixture {
namespace {

class Silence final : public log::Sink {
 public:
  void Write(log::Level, std::string_view) override {}
};

class TroubleOnly final : public log::Sink {
 public:
  void Write(log::Level level, std::string_view message) override {
    if (level >= log::Level::kWarn) std::fputs(Sprintf("%s\n", message).c_str(), stderr);
  }
};

}  // namespace

void SilenceLog() { log::SetSink(std::make_shared<Silence>()); }

void LogOnlyTrouble() { log::SetSink(std::make_shared<TroubleOnly>()); }

double Median(std::vector<double> samples) {
  const auto middle = samples.begin() + samples.size() / 2;
  // Sorts only as far as needed to put the right value in the middle: of four samples, the third
  // smallest. The vector is a copy, so the caller's order is kept.
  std::ranges::nth_element(samples, middle);
  return *middle;
}

}  // namespace ovra::fixture
