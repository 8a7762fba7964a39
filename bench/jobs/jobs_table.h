// What the jobs table of a large company costs: the first time, again, in memory, and at rest.
#pragma once

namespace ovra::lists {

// Prints the figures. It is apart from main(), whose file cannot include the generated messages.
void MeasureJobsTable();

}  // namespace ovra::lists
