/*
 * Runs the planner save measurement once and exits with status zero.
 */
#include "bench/plannersave/plannersave.h"

int main() { ovra::MeasurePlannerSave(); }
