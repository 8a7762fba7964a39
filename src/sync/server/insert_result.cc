/*
 * Puts the account of an insert into one line of text, or into the log.
 */
#include "sync/server/insert_result.h"

#include "base/log/log.h"

namespace ovra::syncserver {

std::string InsertResult::String() const {
  return WarningMessage.empty()
             ? Sprintf("info: %v, rows affected: %v", InfoMessage, RowsAffected)
             : Sprintf("warn: %v, rows affected: %v", WarningMessage, RowsAffected);
}

// Here a warning does not hide the information, as it does in String().
void InsertResult::LogForCtx() const {
  if (!InfoMessage.empty()) log::Info(InfoMessage);
  if (!WarningMessage.empty()) log::Warn(WarningMessage);
  log::Infof("Rows affected: %v", RowsAffected);
}

}  // namespace ovra::syncserver
