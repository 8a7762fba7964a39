// The sync server's account of one insert.
#pragma once

#include <cstdint>
#include <string>

namespace ovra::syncserver {

struct InsertResult {
  std::string InfoMessage;
  std::string WarningMessage;
  int64_t RowsAffected = 0;

  // The warning, or else the information, with the count.
  std::string String() const;
  // Logs each message that is there, and the count.
  void LogForCtx() const;
};

}  // namespace ovra::syncserver
