// What syncing costs over storing the rows, and whether an idle pass grows with them.
#pragma once

namespace ovra::syncdbs {

// Each prints its figures. They are apart from main(), whose file cannot include the generated
// messages.
void MeasureFirstPull();
void MeasureIdlePass();

}  // namespace ovra::syncdbs
