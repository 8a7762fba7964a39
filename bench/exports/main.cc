/*
 * Runs the sort measurement once, which prints its own figures.
 */
#include "bench/exports/sort.h"

int main() { ovra::exports::MeasureSort(); }
