// The search for a cadastral unit's main number, repeated as it is for every unit of a list,
// against the floor of one pass over the municipality's decoded property units that reads their
// four numbers.
//
//   registers.repeat_ratio  a repeated search over that pass, in a municipality of 20,000 units
#include "bench/registers/registers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/collection/read_values.h"
#include "planner/registers/registers.h"
#include "testing/bench/timing.h"
#include "testing/collection/collection.h"
#include "testing/planner/planner.h"

namespace ovra {
namespace {

constexpr char kPropertyUnits[] = "Grunneiendom";
constexpr int kUnits = 20'000;
constexpr int kHoldingsPerFarm = 100;
constexpr int kPerSave = 1'000;
constexpr int64_t kMunicipality = 3411;
constexpr int kRepeats = 200;
constexpr int kRounds = 5;
constexpr char kServerClientId[] = "s";  // Its rows are not pushed.
constexpr const char* kNumbers[] = {"gardsnr", "l_gardsnr", "bruksnr", "l_bruksnr"};

// A municipality whose units are each their own main number, farm by farm.
class Municipality {
 public:
  Municipality() {
    const auto client = app_.Open(kPropertyUnits);
    client->db().CreateAttributeIndexForFieldName("komnr").value();
    const auto col = client->db().GetTheCollection().value();
    for (int first = 0; first < kUnits; first += kPerSave) {
      std::vector<store::InsertOrUpdateItem> items;
      for (int n = first; n < std::min(kUnits, first + kPerSave); ++n) {
        const int64_t farm = 1 + n / kHoldingsPerFarm;
        const int64_t holding = 1 + n % kHoldingsPerFarm;
        items.push_back({Sprintf("unit-%d", n),
                         fixture::ValuesOf(*col, {{"komnr", Sprintf("%d", kMunicipality)},
                                                  {"gardsnr", farm},
                                                  {"bruksnr", holding},
                                                  {"l_gardsnr", farm},
                                                  {"l_bruksnr", holding}}),
                         geometry::Point{300'000.0 + n, 6'700'000.0}, kServerClientId});
      }
      client->db().BulkSave({}, items).status.value();
    }
  }

  // The last unit of the list, which the search reaches last.
  double SearchSeconds() {
    const planner::PlannerStatePtr state = app_.state();
    const int64_t farm = kUnits / kHoldingsPerFarm;
    return fixture::BestMedianSeconds(kRounds, kRepeats, [&] {
      const Result<model::GBNR> main =
          registers::doSearchHovednummer(*state, kMunicipality, farm, kHoldingsPerFarm);
      if (!main || main->Gnr != farm) std::fprintf(stderr, "wrong main number\n");
    });
  }

  // The units as the search's cache holds them, each read for its four numbers.
  double FloorSeconds() {
    const planner::PlannerStatePtr state = app_.state();
    const registers::Found found =
        registers::cachedSearch(*state, "komnr", Sprintf("%d", kMunicipality), kPropertyUnits)
            .value();
    if (found.features->features_size() != kUnits) std::fprintf(stderr, "units missing\n");
    std::vector<int32_t> ids;
    for (const char* name : kNumbers) ids.push_back(found.coll->IdForAttributeName(name).value());
    return fixture::BestMedianSeconds(kRounds, kRepeats, [&] {
      int64_t sum = 0;
      for (const pb::PBSlimFeature& unit : found.features->features()) {
        for (const int32_t id : ids) {
          const pb::PBValue* value = model::ValueForFieldID(unit.values(), id);
          if (model::HoldsValue(value)) sum += value->intval();
        }
      }
      if (sum == 0) std::fprintf(stderr, "no numbers\n");
    });
  }

 private:
  fixture::PlannerApp app_;
};

}  // namespace

void MeasureRegisters() {
  fixture::SilenceLog();
  Municipality municipality;
  const double search = municipality.SearchSeconds();
  const double floor = municipality.FloorSeconds();
  std::printf("registers.search_us_20000_units %.1f\n", search * 1e6);
  std::printf("registers.pass_us_20000_units %.1f\n", floor * 1e6);
  std::printf("registers.repeat_ratio %.2f\n", search / floor);
}

}  // namespace ovra
