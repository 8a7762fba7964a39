/*
 * Prunes the code book's lists in place, first by the inactive mark and then, for one list only,
 * by name.
 */
#include "rireroro/model/codebook_filter.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace ovra::rireroro {
namespace {

// Spelt exactly so; "Annet lauv" stays.
constexpr std::array<std::string_view, 4> kCollectiveTreeSpecies = {"Bartrebland", "Annet Lauv",
                                                                    "Treslag", "Diverse"};

void KeepActive(std::vector<SDIntKV>& entries) {
  std::erase_if(entries, [](const SDIntKV& entry) { return entry.Inactive; });
}

}  // namespace

void FilterInactive(SDRetroCodebookAssortment& book) {
  // The lists are taken by address, since a braced list of the vectors themselves would hold
  // copies and leave the book unchanged.
  for (std::vector<SDIntKV>* list :
       {&book.Assortments, &book.AssortmentGrp1S, &book.AssortmentGrp2S, &book.AssortmentGrp3S,
        &book.AssortmentQualities, &book.TreespeciesGrp1S, &book.TreespeciesGrp2S,
        &book.BarkfunctionCodes, &book.AssortmentCategories, &book.IncomeStatements,
        &book.ForestFundDuties, &book.VSOPAssortments, &book.VolumeTables}) {
    KeepActive(*list);
  }
  // Only TreespeciesGrp2S loses the collective names; TreespeciesGrp1S keeps its active ones.
  std::erase_if(book.TreespeciesGrp2S, [](const SDIntKV& entry) {
    return std::ranges::find(kCollectiveTreeSpecies, entry.Value) != kCollectiveTreeSpecies.end();
  });
}

}  // namespace ovra::rireroro
