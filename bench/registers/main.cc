/*
 * Runs the register search measurement once, on the main thread.
 */
#include "bench/registers/registers.h"

int main() { ovra::MeasureRegisters(); }
