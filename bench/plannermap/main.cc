/*
 * Runs the planner map measurement once and exits with status zero.
 */
#include "bench/plannermap/plannermap.h"

int main() { ovra::MeasurePlannerMap(); }
