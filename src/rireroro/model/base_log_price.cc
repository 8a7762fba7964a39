/*
 * Finds one price for an assortment in a price list. PriceListForBaseLog first narrows the list to
 * the entries with the right assortment and measuring method, then uses the entries' own price
 * when measuring is by volume. Every other case, and a volume price that is not set, goes on to
 * MatrixPrice, which searches the dimensions of the same entries.
 */
#include "rireroro/model/base_log_price.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/format/format.h"
#include "base/log/log.h"

namespace ovra::rireroro {
namespace {

constexpr int64_t kBaseLogDiameter = 200;
constexpr int64_t kBaseLogLength = 490;

Error NoPrice(int64_t assortment, int64_t method) {
  return Errorf("fant ikke pris for sortiment %v med målemetode %v", assortment, method);
}

// Every entry priced by volume must agree with the first to the whole number.
Status CheckSamePerVolumePrice(int64_t assortment,
                               const std::vector<const SDPriceListSort*>& candidates) {
  // The list must not be empty; the caller has returned before this when nothing matched.
  const SDPriceListSort& first = *candidates.front();
  for (const SDPriceListSort* other : candidates) {
    // 120.4 and 119.6 both round to 120 and agree, while 120.4 and 120.6 round to 120 and 121 and
    // fail.
    if (std::round(other->Pris) != std::round(first.Pris)) {
      return Errorf("fant flere potensielle priser for %v - %v (%v og %v)", assortment,
                    first.SortNavn, first.Pris, other->Pris);
    }
  }
  return {};
}

std::string DimensionText(const SDPriceListDim& dim) {
  return Sprintf("%v/%v", dim.Diam, dim.Lengde);
}

// Looks through each entry's dimensions by diameter and then length. The base log answers at
// once; otherwise the last dimension below it in both measures has the price.
Result<BaseLogPrice> MatrixPrice(int64_t assortment, int64_t method,
                                 const std::vector<const SDPriceListSort*>& candidates) {
  BaseLogPrice best;
  for (const SDPriceListSort* sort : candidates) {
    std::vector<const SDPriceListDim*> dims;
    for (const SDPriceListDim& dim : sort->PrislisteDim) dims.push_back(&dim);
    // Pointers are sorted, not the dimensions, because the price list is the caller's and must
    // keep its order.
    std::stable_sort(dims.begin(), dims.end(), [](const auto* a, const auto* b) {
      return a->Diam != b->Diam ? a->Diam < b->Diam : a->Lengde < b->Lengde;
    });
    for (const SDPriceListDim* dim : dims) {
      if (dim->Diam == kBaseLogDiameter && dim->Lengde == kBaseLogLength) {
        const std::string text = DimensionText(*dim);
        log::Debugf("SD Found price row for ass %d dimension %v: %f", assortment, text, dim->Pris);
        return BaseLogPrice{dim->Pris, text};
      }
      // Both measures must be strictly smaller, so 200/480 does not count. The order is ascending,
      // so each hit replaces a smaller one: 180/460 gives way to 190/470.
      if (dim->Diam < kBaseLogDiameter && dim->Lengde < kBaseLogLength) {
        best = {dim->Pris, DimensionText(*dim)};
      }
    }
  }
  // A price of 0 stands for nothing found.
  if (best.price == 0) return NoPrice(assortment, method);
  log::Debugf("SD Best price match for %v (from matrix): %v", assortment, best.price);
  return best;
}

}  // namespace

Result<BaseLogPrice> PriceListForBaseLog(const SDPriceListSortList& sorts, int64_t assortment,
                                         std::optional<int64_t> measuring_method) {
  const int64_t method = measuring_method.value_or(kPerVolumeMeasuringMethod);
  std::vector<const SDPriceListSort*> candidates;
  for (const SDPriceListSort& sort : sorts) {
    if (sort.Sortnr == assortment && sort.MMetnr == method) candidates.push_back(&sort);
  }
  // Must come before the first candidate is read below.
  if (candidates.empty()) return NoPrice(assortment, method);

  if (method == kPerVolumeMeasuringMethod) {
    // Disagreement is an error even when the first price is not set and the matrix would have been
    // used.
    RETURN_IF_ERROR(CheckSamePerVolumePrice(assortment, candidates));
    const double first = candidates.front()->Pris;
    if (first > 0) {
      log::Debugf("SD Measuring method is per volume for %v, so using first price in table %v",
                  assortment, first);
      return BaseLogPrice{first, "(enhet)"};
    }
    log::Debugf(
        "SD Measuring method is per volume, but no price set in first price table, checking "
        "matrix");
  }
  return MatrixPrice(assortment, method, candidates);
}

}  // namespace ovra::rireroro
