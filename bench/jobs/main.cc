/*
 * Runs the jobs table measurement once, which prints its own figures.
 */
#include "bench/jobs/jobs_table.h"

int main() { ovra::lists::MeasureJobsTable(); }
