/*
 * Runs the count tab measurement once and exits with status zero.
 */
#include "bench/lists/count_tab.h"

int main() { ovra::benchlists::MeasureCountTab(); }
