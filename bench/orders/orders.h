// The timber-order controller's benchmark, apart from main(), which may not see the messages.
// Run once, from the program's main thread.
#pragma once

namespace ovra::controller {

// Prints orders.add_ratio and orders.populate_ratio.
void RunOrdersBench();

}  // namespace ovra::controller
