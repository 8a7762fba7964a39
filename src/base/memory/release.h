// Giving memory back to the system at the moment it is freed.
//
// What a thread frees stays in its allocator's arena, resident, until the allocator hands out the
// same bytes again or the arenas are trimmed, which walks all of them. A large buffer that is let
// go of while another grows, as when a reply's bytes are turned into the host's text, would then
// count twice. Any thread may call these.
#pragma once

#include <cstddef>
#include <string>

namespace ovra::memory {

// Hands the whole pages inside [data, data + size) back to the system. They read as zeros after
// this, so the bytes must be of no further use: memory that is about to be freed.
void ReturnPages(void* data, size_t size);

// Frees the string's buffer, whose pages leave the resident memory at once. Leaves it empty.
void Release(std::string& bytes);

}  // namespace ovra::memory
