/*
 * Prints the best bridge time, the best floor time and their ratio, or writes the error to stderr
 * and exits with 1.
 */
#include <cstdio>

#include "bench/bridge/large_reply.h"

int main() {
  const auto times = ovra::native_bridge::MeasureLargeReply();
  if (!times) {
    std::fprintf(stderr, "%s\n", times.error().text().c_str());
    return 1;
  }
  std::printf("bridge.request_ms %.2f\n", times->request_ms);
  std::printf("bridge.floor_ms %.2f\n", times->floor_ms);
  std::printf("bridge.overhead_ratio %.2f\n", times->request_ms / times->floor_ms);
}
