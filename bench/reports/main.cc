/*
 * Runs the report rendering measurement once, on the main thread.
 */
#include "bench/reports/rendering.h"

int main() { ovra::reports::MeasureRendering(); }
