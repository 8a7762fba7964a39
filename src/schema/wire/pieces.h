// A message's encoding that is written in pieces and never as a whole: the rows of a large table,
// say, which several threads encode apart and which are put in their order afterwards. The pieces
// one after the other are exactly the bytes that Encode() gives for the message.
//
// A value; threads may share one that nobody changes, and may release distinct chunks at once.
#pragma once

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
    for (const Piece& piece : pieces_) {
      visit(std::string_view(chunks_[piece.chunk]).substr(piece.offset, piece.size));
    }
  }

  // The bytes in one string.
  std::string Join() const;

  // For writing the bytes chunk by chunk, each where it belongs among all, and letting go of each
  // chunk once written: where a piece lies in its chunk, and where its bytes begin among all.
  struct Placement {
    size_t chunk;
    size_t offset;
    size_t size;
    size_t at;
  };
  // Every piece, by chunk and within one in order.
  std::vector<Placement> ByChunk() const;
  size_t chunk_count() const { return chunks_.size(); }
  std::string_view chunk(size_t index) const { return chunks_[index]; }
  // Hands the chunk's memory back to the system at once. Its pieces are no longer to be visited.
  void Release(size_t chunk);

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
