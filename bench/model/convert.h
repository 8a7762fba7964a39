// How much making messages of stored rows costs over decoding the rows' bytes.
#pragma once

namespace ovra::model {

// Prints the figures. It is apart from main(), whose file cannot include the generated messages.
void MeasureConversion();

}  // namespace ovra::model
