// The jobs list without a cap: its first build against reading and decoding the jobs and their end
// reports once, and its growth from ten times fewer jobs.
// Run once, from the program's main thread.
#pragma once

namespace ovra::benchjobslist {

void MeasureListBuild();

}  // namespace ovra::benchjobslist
