/*
 * Compares the low byte of an error's result code, so extended code 787, a broken foreign key,
 * counts as 19, SQLITE_CONSTRAINT; an error without a code matches nothing.
 */
#include "base/sqlite/errors.h"

#include <sqlite3.h>

namespace ovra::sqlite {
namespace {

bool HasCode(const Error& error, int primary) {
  const auto* code = error.As<ResultCode>();
  return code != nullptr && code->primary() == primary;
}

}  // namespace

bool IsCorrupt(const Error& error) { return HasCode(error, SQLITE_CORRUPT); }
bool IsNotADatabase(const Error& error) { return HasCode(error, SQLITE_NOTADB); }
bool IsBusy(const Error& error) { return HasCode(error, SQLITE_BUSY); }
bool IsConstraint(const Error& error) { return HasCode(error, SQLITE_CONSTRAINT); }

}  // namespace ovra::sqlite
