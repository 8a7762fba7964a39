/*
 * Turns stored bytes into an order by first asking which form they are in. isOldPo looks for the
 * top-level member that marks the old form. The current form is then parsed as a whole and its
 * bytes kept, while the old one is read member by member, converted with ToNew and written out as
 * new bytes. Log lines give a document's size in place of its text.
 */
#include "rireroro/purchaseorder/stored.h"

#include <string>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "base/value/json_document.h"
#include "rireroro/purchaseorder/old_form.h"

namespace ovra::purchaseorder {
namespace {

// Stored orders name sellers, buyers and their contacts, so their logs show no document.
std::string Withheld(std::string_view document) {
  return Sprintf("<%d bytes withheld>", document.size());
}

// Reads one member at a time, so that a bad one costs only itself. Answers the errors joined.
SDOldPurchaseOrder ReadOldForm(const JsonNode& root, Status& status) {
  SDOldPurchaseOrder old;
  std::vector<Error> errors;
  for (const JsonMember& member : root.Members()) {
    // Encoded again so that quotes or backslashes in the key are escaped in the rebuilt text.
    auto key = ToJson(std::string(member.key));
    if (!key) continue;
    // Each member is wrapped in an object of its own and read into the same old, which gathers
    // what the earlier ones gave.
    const std::string single = Sprintf("{%v:%v}", *key, member.value.String());
    if (Status read = ReadJson(single, old); !read) errors.push_back(read.error());
  }
  status = JoinErrors(std::move(errors));
  return old;
}

Result<StoredPurchaseOrder> ConvertOldForm(const JsonNode& root, std::string_view bytes) {
  Status read;
  const SDOldPurchaseOrder old = ReadOldForm(root, read);
  if (!read) log::Errorf("Unable to unmarhal old PO: %v\n%v", read.error(), Withheld(bytes));
  log::Infof("Converted old PO into new PO for old %v", Withheld(bytes));
  StoredPurchaseOrder stored{.order = ToNew(old)};
  stored.bytes = ToJson(stored.order).value_or("");
  log::Infof("New PO is %v", Withheld(stored.bytes));
  return stored;
}

Result<StoredPurchaseOrder> ReadCurrentForm(std::string_view bytes) {
  ASSIGN_OR_RETURN(auto order, ParseJson<SDPurchaseOrder>(bytes));
  return StoredPurchaseOrder{.order = std::move(order), .bytes = std::string(bytes)};
}

}  // namespace

Result<bool> isOldPo(std::string_view bytes) {
  ASSIGN_OR_RETURN(auto document, JsonDocument::Parse(bytes));
  const JsonNode root = document.root();
  if (root.IsNull()) return false;  // No members, so none that marks the old form.
  if (root.kind() != JsonKind::kObject) return root.Mismatch("object");
  return root.Find("resale").has_value();
}

Result<StoredPurchaseOrder> PoFromBytes(std::string_view bytes) {
  auto old = isOldPo(bytes);
  if (!old) {
    log::Errorf("Unable to check if PO is old: %v\n%v", old.error(), Withheld(bytes));
    // A failed check is not answered itself: the caller gets whatever reading the current form
    // gives.
    return ReadCurrentForm(bytes);
  }
  if (!*old) return ReadCurrentForm(bytes);
  // isOldPo answers a bool and its document ends with it, so the text is parsed a second time.
  ASSIGN_OR_RETURN(auto document, JsonDocument::Parse(bytes));
  return ConvertOldForm(document.root(), bytes);
}

}  // namespace ovra::purchaseorder
