// Digests and checksums. Digests are raw bytes unless the name says hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovra::crypto {

std::string Sha256(std::string_view data);     // 32 bytes.
std::string Sha256Hex(std::string_view data);  // 64 lower-case digits.
std::string HmacSha256(std::string_view key, std::string_view data);

// Compares in a time that does not depend on where two secrets differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// The IEEE 802.3 checksum, as in ZIP and PNG.
uint32_t Crc32(std::string_view data);
// The 32-bit FNV-1a hash: the same in every process, for spreading names over slots.
uint32_t Fnv1a32(std::string_view data);

}  // namespace ovra::crypto
