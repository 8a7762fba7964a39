/*
 * Builds each document name by chaining pieces onto a Name in a fixed order and closing it with an
 * optional extension. The prefix functions stop before the pieces that differ between uploads,
 * such as version and date, so the queries made from them match earlier uploads. Callers pass in
 * the order and the time, except in ContractFileName, which reads the order from the local store.
 * Nothing is kept between calls.
 */
#include "planner/docnames/docnames.h"

#include <vector>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "planner/localorders/slim_list.h"
#include "rireroro/records/purchase_order_rules.h"

namespace ovra::planner {
namespace {

constexpr std::string_view kSeparator = "__";

// Pieces joined by the separator; empty ones are left out, unless kept on purpose.
class Name {
 public:
  // The word goes in unchecked and may already hold several joined pieces, as when
  // fieldControlFilename passes a whole prefix.
  explicit Name(std::string_view word) : text_(word) {}
  // An empty piece still brings its separator, so two separators then stand side by side.
  Name& Add(std::string_view piece) {
    text_ += kSeparator;
    text_ += piece;
    return *this;
  }
  // The piece is computed by the caller even when it is not wanted, so expressions passed here
  // must cope with absent fields.
  Name& AddIf(bool present, std::string_view piece) { return present ? Add(piece) : *this; }
  std::string Done(std::string_view extension = "") const { return text_ + std::string(extension); }

 private:
  std::string text_;
};

std::string DatePiece(Time now) {
  return oqtime::Format(now, "20060102", oqtime::DeviceLocation());
}

bool HasPositiveNumber(const SDExtPurchaseOrder& order) {
  return order.OrderNum.has_value() && *order.OrderNum > 0;
}

// The check for a missing number is needed because AddIf callers evaluate this before the
// condition takes effect.
std::string OrderPiece(const SDExtPurchaseOrder& order) {
  return order.OrderNum ? Sprintf("%d", *order.OrderNum) : "";
}

}  // namespace

// Presence alone decides here, unlike in the other names: number -3 with a blank seller gives
// "AVTALE_HOGST__-3____20240517.pdf".
std::string HarvestContractFilename(const SDExtPurchaseOrder& order, Time now) {
  return Name("AVTALE_HOGST")
      .AddIf(order.OrderNum.has_value(), OrderPiece(order))
      .AddIf(order.SellerName.has_value(), rireroro::SellerNameForPDFs(order))
      .Add(DatePiece(now))
      .Done(".pdf");
}

std::string ContractFileName(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view head_id) {
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) {
    log::Errorf("Unable to get purchase order from local: %v", order.error());
    return "";
  }
  return HarvestContractFilename(order->Head, DocumentTime(*state));
}

std::string workOrderFilename(const SDExtPurchaseOrder& order, int64_t version, Time now) {
  const std::string seller = rireroro::SellerNameForPDFs(order);
  return Name("ARBEIDSINSTRUKS_HOGST")
      .AddIf(HasPositiveNumber(order), OrderPiece(order))
      .Add(Sprintf("%d", version))
      .AddIf(!seller.empty(), seller)
      .Add(DatePiece(now))
      .Done(".pdf");
}

// Repeats the opening pieces of workOrderFilename, so the two must change together or earlier
// uploads are no longer matched.
std::string workOrderFilenamePrefix(const SDExtPurchaseOrder& order) {
  return Name("ARBEIDSINSTRUKS_HOGST").AddIf(HasPositiveNumber(order), OrderPiece(order)).Done();
}

std::string oldWorkOrderFilenamePrefix(const SDExtPurchaseOrder& order) {
  std::vector<std::string> parts;
  if (order.SellerName && !order.SellerName->empty()) parts.push_back(*order.SellerName);
  if (HasPositiveNumber(order)) parts.push_back(OrderPiece(order));
  // Without this return, an order with neither part would yield a bare " - ".
  if (parts.empty()) return "";
  return text::Join(parts, " - ") + " - ";
}

AttachmentQuery workOrderQuery(const SDExtPurchaseOrder& order) {
  return {.Ors = {{.Prefix = oldWorkOrderFilenamePrefix(order)},
                  {.Prefix = workOrderFilenamePrefix(order)}}};
}

std::string foreVarFilename(const SDExtPurchaseOrder& order, Time now) {
  const std::string seller = rireroro::SellerNameForPDFs(order);
  return Name("FOREVAR").AddIf(!seller.empty(), seller).Add(DatePiece(now)).Done(".pdf");
}

std::string fieldControlFilenamePrefix(const SDExtPurchaseOrder& order, std::string_view kind) {
  const std::string seller = rireroro::SellerNameForPDFs(order);
  return Name("OVRAKONTROLL")
      .AddIf(HasPositiveNumber(order), OrderPiece(order))
      .Add(text::ToUpper(kind))
      .AddIf(!seller.empty(), seller)
      .Done();
}

// Built on the prefix itself, so the name begins with what fieldControlAttachmentQuery looks for.
std::string fieldControlFilename(const SDExtPurchaseOrder& order, std::string_view kind, Time now) {
  return Name(fieldControlFilenamePrefix(order, kind)).Add(DatePiece(now)).Done(".pdf");
}

AttachmentQuery fieldControlAttachmentQuery(const SDExtPurchaseOrder& order,
                                            std::string_view kind) {
  // Only the prefix has the kind in capitals; the second alternative keeps the caller's spelling,
  // as in "OvrakontrollDrift".
  return {.Ors = {{.Prefix = fieldControlFilenamePrefix(order, kind)},
                  {.Contains = "Ovrakontroll" + std::string(kind)}}};
}

// The position sits in the first word, which keeps several maps of one order and day apart.
std::string mapImageFilename(const SDExtPurchaseOrder& order, int position, Time now) {
  const std::string seller = rireroro::SellerNameForPDFs(order);
  return Name(Sprintf("KART_%d_HOGST", position))
      .AddIf(HasPositiveNumber(order), OrderPiece(order))
      .AddIf(!seller.empty(), seller)
      .Add(DatePiece(now))
      .Done();
}

}  // namespace ovra::planner
