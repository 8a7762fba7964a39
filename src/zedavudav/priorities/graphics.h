// The priority numbers on the host's map.
#pragma once

#include "schema/messages/messages.h"

namespace ovra::priorities {

// Each row's position, counted from 1, as a text at the centre of its geometry. A row without one
// is logged, and leaves a gap in the numbers.
pb::PBMapGraphicsCallback prioGraphicsFromTableResponse(const svc::TableResponse& table);

}  // namespace ovra::priorities
