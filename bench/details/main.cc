/*
 * Runs the save measurement once, which prints its own figures.
 */
#include "bench/details/save.h"

int main() { ovra::details::MeasureDetailsSave(); }
