// The jobs list without a cap: its first build against reading and decoding the jobs and their end
// reports once, and its growth from ten times fewer jobs.
#pragma once

namespace ovra::benchjobslist {

void MeasureListBuild();

}  // namespace ovra::benchjobslist
