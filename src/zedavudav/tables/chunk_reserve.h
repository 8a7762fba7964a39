// How much room a task's chunk of encoded rows is given at once. Private to this module.
#pragma once

#include <algorithm>
#include <cstddef>

#include "schema/wire/wire.h"

namespace ovra::tables {

// The rows of a task that tell how large its chunk will be.
inline constexpr size_t kRowsToEstimateAChunk = 32;

// The bytes to reserve for a chunk of `rows` rows once the first kRowsToEstimateAChunk of them have
// taken `first_bytes`: room for all of them at the size of those, and an eighth to spare. The first
// rows may be far larger than the rest, so it is never more than a reply may hold; and when no row
// is left it is what is there.
inline size_t ChunkBytesToReserve(size_t first_bytes, size_t rows) {
  if (rows <= kRowsToEstimateAChunk) return first_bytes;
  const size_t per_row = first_bytes / kRowsToEstimateAChunk;
  if (per_row > wire::kMaxEncodedBytes / rows) return wire::kMaxEncodedBytes;
  return std::min(per_row * rows / 8 * 9, wire::kMaxEncodedBytes);
}

}  // namespace ovra::tables
