// Telling SQLite's failures apart. Their text is the engine's, and they carry its result code,
// which is still found after wrapping.
#pragma once

#include "base/error/error.h"

namespace ovra::sqlite {

inline constexpr Sentinel kClosed{"database is closed"};

// The payload of an error that the engine reported.
struct ResultCode {
  int extended = 0;
  int primary() const { return extended & 0xFF; }
};

bool IsCorrupt(const Error& error);       // "database disk image is malformed"
bool IsNotADatabase(const Error& error);  // "file is not a database"
bool IsBusy(const Error& error);          // "database is locked"
bool IsConstraint(const Error& error);    // A unique, not-null or foreign-key rule was broken.

}  // namespace ovra::sqlite
