/*
 * Runs the jobs list measurement once and then exits with status zero.
 */
#include "bench/jobslist/list_build.h"

int main() { ovra::benchjobslist::MeasureListBuild(); }
