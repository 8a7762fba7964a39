// Linked into every test and benchmark, so that none of them, nor any process that they start,
// reaches the developer's own key ring.

#include <cstdlib>

namespace {

[[gnu::constructor]] void TurnKeyRingOff() { setenv("OVRAGIS_KEY_RING", "off", 1); }

}  // namespace
