/*
 * Keeps byte strings as numbered chunks, and the message as a list of ranges into them. Chunk
 * numbers are indexes, so chunks are added at the end and stay in their slots even when released.
 */
#include "schema/wire/pieces.h"

#include <algorithm>
#include <utility>

#include "base/memory/release.h"

namespace ovra::wire {

size_t Pieces::AddChunk(std::string chunk) {
  chunks_.push_back(std::move(chunk));
  return chunks_.size() - 1;
}

void Pieces::Add(size_t chunk, size_t offset, size_t size) {
  if (size == 0) return;
  size_ += size;
  if (!pieces_.empty()) {
    Piece& last = pieces_.back();
    // Ranges (0, 0, 2) and (0, 2, 2) become (0, 0, 4).
    if (last.chunk == chunk && last.offset + last.size == offset) {
      last.size += size;
      return;
    }
  }
  pieces_.push_back({chunk, offset, size});
}

void Pieces::Append(std::string chunk) {
  // Read before the move empties the string.
  const size_t size = chunk.size();
  Add(AddChunk(std::move(chunk)), 0, size);
}

void Pieces::Append(Pieces other) {
  // The other's chunk 0 becomes chunk `first` here, so its pieces are renumbered by that much.
  const size_t first = chunks_.size();
  for (std::string& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
  for (const Piece& piece : other.pieces_) Add(first + piece.chunk, piece.offset, piece.size);
}

std::string Pieces::Join() const {
  std::string bytes;
  bytes.reserve(size_);
  ForEach([&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

std::vector<Pieces::Placement> Pieces::ByChunk() const {
  std::vector<Placement> placed;
  placed.reserve(pieces_.size());
  size_t at = 0;
  for (const Piece& piece : pieces_) {
    placed.push_back({piece.chunk, piece.offset, piece.size, at});
    at += piece.size;
  }
  // Positions were summed in message order, before sorting; stability keeps that order within a
  // chunk.
  std::ranges::stable_sort(placed, {}, &Placement::chunk);
  return placed;
}

void Pieces::Release(size_t chunk) { memory::Release(chunks_[chunk]); }

}  // namespace ovra::wire
