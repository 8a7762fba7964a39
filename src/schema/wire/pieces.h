// A message's encoding that is written in pieces and never as a whole: the rows of a large table,
// say, which several threads encode apart and which are put in their order afterwards. The pieces
// one after the other are exactly the bytes that Encode() gives for the message.
//
// A value; threads may share one that nobody changes.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "schema/wire/wire.h"

namespace ovra::wire {

class Pieces {
 public:
  // Takes in bytes for Add() to refer to, by the number that this answers.
  size_t AddChunk(std::string chunk);
  // Appends `size` bytes of the chunk from `offset`, which must lie inside it. A piece that goes
  // on from the end of the last one joins it.
  void Add(size_t chunk, size_t offset, size_t size);
  // Appends a whole chunk.
  void Append(std::string chunk);
  // Appends the other's pieces, and takes over their chunks.
  void Append(Pieces other);

  // The number of bytes.
  size_t size() const { return size_; }

  // Calls `visit(std::string_view)` with each piece, in order.
  template <class Visit>
  void ForEach(const Visit& visit) const {
    ForEachIn(0, size_, visit);
  }
  // The same for the bytes from `from` up to `to` only: a piece that crosses either end is cut.
  template <class Visit>
  void ForEachIn(size_t from, size_t to, const Visit& visit) const {
    size_t start = 0;
    for (const Piece& piece : pieces_) {
      const size_t end = start + piece.size;
      if (start >= to) break;
      if (end > from) {
        const size_t skip = from > start ? from - start : 0;
        const size_t stop = std::min(end, to) - start;
        visit(std::string_view(chunks_[piece.chunk]).substr(piece.offset + skip, stop - skip));
      }
      start = end;
    }
  }

  // The bytes in one string.
  std::string Join() const;

 private:
  struct Piece {
    size_t chunk;
    size_t offset;
    size_t size;
  };

  std::vector<std::string> chunks_;
  std::vector<Piece> pieces_;
  size_t size_ = 0;
};

// The encoding of a message of type M, in pieces.
template <std::derived_from<Message> M>
struct Encoded {
  using MessageType = M;

  Pieces pieces;
};

}  // namespace ovra::wire
