/*
 * Calls the measurement once, on the main thread, as its header asks.
 */
#include "bench/contractmap/data_map.h"

int main() { ovra::benchcontractmap::MeasureDataMap(); }
