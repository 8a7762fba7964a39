// Unpredictable bytes, numbers and ids. Any thread may call these.
//
// They cannot fail: on a system without a random source the process is ended, because going on
// would hand out repeated ids and guessable keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovra::crypto {

std::string RandomBytes(size_t count);
// Uniform from 0 up to, but not including, `bound`; 0 when `bound` is 0.
uint64_t RandomBelow(uint64_t bound);
// Uniform in [0, 1).
double RandomFraction();

// ASCII letters and digits, each as likely as any other.
std::string RandomAlphanumeric(size_t length);

// A version 4 UUID: 36 characters, lower-case, with hyphens.
std::string NewUuid();

}  // namespace ovra::crypto
