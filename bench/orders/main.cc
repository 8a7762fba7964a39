/*
 * Runs both timber-order measurements once and exits with status zero.
 */
#include "bench/orders/orders.h"

int main() { ovra::controller::RunOrdersBench(); }
