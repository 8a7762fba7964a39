/*
 * Runs both sync measurements in turn; each prints its own figures.
 */
#include "bench/sync/passes.h"

int main() {
  ovra::syncdbs::MeasureFirstPull();
  ovra::syncdbs::MeasureIdlePass();
}
