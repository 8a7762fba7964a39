/*
 * Runs the conversion measurement once and exits with status zero.
 */
#include "bench/model/convert.h"

int main() { ovra::model::MeasureConversion(); }
