/*
 * Runs the store measurement; a failure goes to stderr and exits with 1.
 */
#include <cstdio>

#include "bench/store/measure.h"

int main() {
  const ovra::Status measured = ovra::store::MeasureStore();
  if (!measured) std::fprintf(stderr, "%s\n", measured.error().text().c_str());
  return measured ? 0 : 1;
}
