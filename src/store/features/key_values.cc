// The file's named values, and the client id among them.
#include "base/crypto/random.h"
#include "base/text/oqstring.h"
#include "store/features/file.h"
#include "store/features/writer.h"

namespace ovra::store {
namespace {

constexpr std::string_view kClientIdKey = "clientId";

std::string NewClientId() { return "c_" + crypto::RandomAlphanumeric(8); }

// Empty when there is none.
Result<std::string> StoredClientId(const Reader& db) {
  // No row and a stored empty text look the same from here on: both mean that there is no client
  // id.
  ASSIGN_OR_RETURN(const auto stored, db.ValueForKey(kClientIdKey));
  return stored ? stored->value : "";
}

}  // namespace

// The outer optional tells whether the key is held, the inner one whether it has a row. An outer
// nullopt sends the caller to the file; an outer value with nothing in it means that the row is
// known to be missing.
std::optional<std::optional<KeyValue>> Reader::HeldValue(std::string_view key) const {
  // A copy of the pointer is enough to search without the lock, because HoldValue() puts a new map
  // in place and does not alter the shared one.
  const std::shared_ptr<const internal::HeldValues> values =
      pending_ != nullptr ? pending_->held.values : file_.held.Lock()->values;
  if (!values) return std::nullopt;
  const auto found = values->find(key);
  if (found == values->end()) return std::nullopt;
  return found->second;
}

void Reader::HoldValue(std::string_view key, std::optional<KeyValue> value) const {
  const auto with = [&](const std::shared_ptr<const internal::HeldValues>& values) {
    auto changed = values ? std::make_shared<internal::HeldValues>(*values)
                          : std::make_shared<internal::HeldValues>();
    // This moves `value` away, so `with` may run once per call, as it does in either branch below.
    changed->insert_or_assign(std::string(key), std::move(value));
    return changed;
  };
  if (pending_ != nullptr) {
    pending_->held.values = with(pending_->held.values);
  } else {
    file_.held.With([&](internal::Held& held) { held.values = with(held.values); });
  }
}

Result<std::optional<KeyValue>> Reader::ValueForKey(std::string_view key) const {
  if (auto held = HeldValue(key)) return *std::move(held);
  constexpr std::string_view kSql = "select value, modified from keyvalues where key = ?";
  const internal::Loan loan(*this, "ValueForKey");
  // A write may have come first while this waited for the lock.
  if (auto held = HeldValue(key)) return *std::move(held);
  std::optional<KeyValue> found;
  const Status read = loan->Query(kSql, {key}, [&](const sqlite::Row& row) {
    found.emplace().value = row.Text(0);
    if (!row.IsNull(1)) found->modified = row.Double(1);
  });
  if (!read) return log::Failuref(read.error(), "Query %s failed", kSql);
  // Held even when no row was found, so that a second lookup of a missing key makes no query. A
  // failed read has returned above and is not held.
  HoldValue(key, found);
  return found;
}

Status Writer::InsertValueForKey(std::string_view key, std::string_view value) {
  constexpr std::string_view kSql =
      "INSERT OR REPLACE INTO keyvalues (key, value, modified) VALUES(?,?,?)";
  const double modified = oqtime::EpochD(clock());
  const Status inserted = InTransaction("InsertValueForKey", [&](Writer& tx) -> Status {
    RETURN_IF_ERROR(tx.connection_->Exec(kSql, {key, sqlite::Blob{value}, modified}));
    // Called on tx, so the value goes to the pending values and not straight to the file's, where
    // other readers could see it before the transaction has ended.
    tx.HoldValue(key, KeyValue{.value = std::string(value), .modified = modified});
    return {};
  });
  if (inserted) return {};
  // The value may be the client id, which starts with the user's phone number.
  return log::Failuref(inserted.error(),
                       "Db for %v was unable to %v with args key %v value of %d bytes",
                       file_.CollectionName(), kSql, key, value.size());
}

Result<std::string> Writer::GetClientId() {
  // A failed read is returned as it is: taken for a missing id, it would lead to a new one written
  // over an id that may be there.
  if (auto stored = StoredClientId(*this); !stored || !stored->empty()) return stored;
  return Transact("GetClientId", [](Writer& tx) -> Result<std::string> {
    // Another thread may have made one since.
    if (auto stored = StoredClientId(tx); !stored || !stored->empty()) return stored;
    std::string id = NewClientId();
    RETURN_IF_ERROR(tx.InsertValueForKey(kClientIdKey, id));
    return id;
  });
}

Status Writer::SetClientId(std::string_view client_id, bool overwrite) {
  if (!overwrite) {
    const auto stored = StoredClientId(*this);
    if (!stored) {
      log::Errorf("Unable to check for existing client id %v", stored.error());
    } else if (!stored->empty() && *stored != client_id) {
      log::Infof("Client ID already set to '%s'", text::ClientIdForLog(*stored));
    }
  }
  return InsertValueForKey(kClientIdKey, client_id);
}

}  // namespace ovra::store
