/*
 * Builds the two plant-store pages for the host: the store with its ordered plants and plant
 * types, and the count page with the changes of one type. Both entry points take a route, get the
 * model through ModelOf, build a page from it and render that; a failure on the way is returned as
 * the answer. The pages are joined by an id: a card on the first writes "store/plants" and the
 * count page splits it again. Nothing is kept between calls, so the count page loads the model
 * anew.
 */
#include "devadav/inventory/storage_grid.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "auth/user/user.h"
#include "base/format/format.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json_util.h"
#include "base/value/number.h"
#include "devadav/rendering/populated.h"
#include "devadav/texts/translate.h"
#include "geo/reproj/reproj.h"
#include "model/messages/geometries.h"

namespace ovra::inventory {
namespace {

using appdoc::AdvancedGridSectionItem;
using plantstorage::PlantStorageDelta;
using plantstorage::PlantStorageModel;
using plantstorage::StoragePlantType;
using Items = std::vector<AdvancedGridSectionItem>;

// Still has its TR(...) mark, so it has to go through the translator before it is shown, as
// ModelOf does.
constexpr std::string_view kNoStore =
    "TR(Plantelager er ikke angitt for oppdraget. Kontakt planlegger.)";

// Counts are signed, so +10 and -30 give -20. A sum beyond int64 stops at the limit instead of
// wrapping round, and no changes give 0.
int64_t SumOfCounts(const std::vector<PlantStorageDelta>& changes) {
  int64_t sum = 0;
  for (const PlantStorageDelta& change : changes) sum = SaturatingAdd(sum, change.Count);
  return sum;
}

// The lowest int64 has no positive counterpart, and negating it is undefined, so it becomes the
// highest value instead.
int64_t Magnitude(int64_t number) {
  if (number == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
  return number < 0 ? -number : number;
}

// Returns a reference into the model, which must therefore outlive it. A type without changes is
// normal and gets the shared empty list.
const std::vector<PlantStorageDelta>& ChangesOf(const PlantStorageModel& storage,
                                                const StoragePlantType& type) {
  // Allocated once and not freed, so the reference stays valid for as long as the program runs.
  static const auto* const kNone = new std::vector<PlantStorageDelta>();
  const auto found = storage.Deltas.find(type);
  return found == storage.Deltas.end() ? *kNone : found->second;
}

// The weight counts against the page's MaxWeight of 2: an item of 2 takes a full row and two items
// of 1 share one.
AdvancedGridSectionItem Item(int32_t weight) {
  AdvancedGridSectionItem item;
  item.Weight = weight;
  return item;
}

Items workOrderPlants(const PlantStorageModel& storage, const Translator& translate) {
  Items cards;
  // A single ordered type gets the full width, while two or more are laid out in pairs.
  const int32_t weight = storage.Required.size() == 1 ? 2 : 1;
  for (const auto& [key, required] : storage.Required) {
    // The reference holds until the next emplace_back, which may move the items, so the card is
    // filled in at once.
    AdvancedGridSectionItem& card = cards.emplace_back(Item(weight));
    card.NonClickableCard = appdoc::NonClickableCard{
        .Title = required.Title,
        .SubTitle = Sprintf("%v %v", required.Count, translate("TR(bestilt)"))};
  }
  return cards;
}

Items plantTypes(const PlantStorageModel& storage, const Translator& translate) {
  Items items;
  // Without this the page would show the heading for choosing a plant with nothing below it.
  if (storage.Types.empty()) return items;
  items.emplace_back(Item(2)).SectionHeader = appdoc::SectionHeader{"TR(Velg plante)"};
  for (const StoragePlantType& type : storage.Types) {
    // Withdrawals have negative counts, so -30 and -10 sum to -40 and the card shows 40.
    const int64_t taken = Magnitude(SumOfCounts(ChangesOf(storage, type)));
    // The count page takes this id apart at "/", so the store's part must not contain one itself.
    appdoc::Destination count{.TargetType = "advancedGrid",
                              .ViewModelName = "plantelagertelling",
                              .Collection = storage.Collection,
                              .GlobalID = storage.GlobalID + "/" + type.PlantsGlobalID};
    // The space between number and words is part of the translated text, which is why the format
    // has none.
    items.emplace_back(Item(2)).ClickableCard =
        appdoc::ClickableCard{.Title = type.Title,
                              .SubTitle = Sprintf("%v%v", taken, translate(" TR(planter tatt ut)")),
                              .Icon = "plantstorage",
                              .Intent = appdoc::Intent{.Destination = std::move(count)}};
  }
  return items;
}

// Opens the store's count form for adding to the stock or taking out of it.
AdvancedGridSectionItem CountButton(const PlantStorageModel& storage, const StoragePlantType& type,
                                    std::string_view name, std::string_view icon,
                                    std::string_view button_type, std::string_view delta_type) {
  // The flag, delta_type_add or delta_type_subtract, is what differs between the two buttons'
  // forms; the rest of the destination is the same. The defaults tie the new registration to its
  // job, plant type, location and user, so the user's name must be in the model before the page is
  // built.
  appdoc::Destination form{
      .TargetType = "report",
      .ViewModelName = "plantelagertelling",
      .Collection = storage.CompanyPrefix + "PlantelagerTelling",
      .Flags = std::vector<std::string>{"attachments", text::Concat({"delta_type_", delta_type})},
      .NewFeatureDefaults =
          std::map<std::string, std::string>{{"_parentGlobalId", storage.ParentGlobalID},
                                             {"_plantsGlobalId", type.PlantsGlobalID},
                                             {"_locationGlobalId", storage.LocationGlobalID},
                                             {"_modifiedByName", storage.UserName}}};
  AdvancedGridSectionItem item = Item(1);
  item.Button = appdoc::Button{
      .Name = std::string(name),
      .Icon = std::string(icon),
      .Type = std::string(button_type),
      .Intent = appdoc::Intent{
          .Name = std::string(name), .Icon = std::string(icon), .Destination = std::move(form)}};
  return item;
}

// Both items have weight 1 and so stand side by side on one row.
Items countButtons(const PlantStorageModel& storage, const StoragePlantType& type) {
  return {CountButton(storage, type, "TR(Legg til)", "add_storage", appdoc::kRegularButton, "add"),
          CountButton(storage, type, "TR(Ta ut)", "subtract_storage", appdoc::kOutlineButton,
                      "subtract")};
}

// Lists the changes in the order given and ends with their sum. With no changes the total row is
// still there and reads 0.
Items delta(const std::vector<PlantStorageDelta>& changes) {
  Items items;
  for (const PlantStorageDelta& change : changes) {
    // A change of 0 is shown as an addition, in both icon and colour; below 0 the icon changes and
    // the badge has no colour.
    items.emplace_back(Item(2)).CountListItem =
        appdoc::CountListItem{.Title = change.Title,
                              .SubTitle = change.SubTitle,
                              .Icon = change.Count < 0 ? "subtract_storage" : "add_storage",
                              .Count = change.Count,
                              .BadgeColor = change.Count >= 0 ? "success" : ""};
  }
  items.emplace_back(Item(2)).KeyValueListItem =
      appdoc::KeyValueListItem{.Key = "Total", .Value = Sprint(SumOfCounts(changes))};
  return items;
}

// Gives both buttons or none: without a usable position the information button is left out
// together with the directions.
std::vector<appdoc::Intent> rootIntentPlantStorage(const PlantStorageModel& storage,
                                                   const Translator& translate) {
  // The model may have no feature for the store's location, which is handled like a feature
  // without a geometry.
  const std::optional<geometry::Geometry> geom =
      storage.PlantFeat ? model::Geometry(storage.PlantFeat->geometry()) : std::nullopt;
  if (!geom || geom->IsEmpty()) {
    log::Warnf("Plant storage location %v missing geometry", storage.LocationGlobalID);
    return {};
  }
  const geometry::Point* point = geom->As<geometry::Point>();
  if (!point) {
    log::Warnf("Unexpected geometry type for plant storage location");
    return {};
  }
  // Goes from metres in UTM zone 33 to degrees. An easting of 500000 lies on the zone's central
  // meridian and becomes longitude 15.
  const reproj::XY position = reproj::Project25833To4326(point->x, point->y);
  // A point without a number for one of its coordinates, or far off the map, has no position.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
    log::Warnf("Plant storage location %v missing geometry", storage.LocationGlobalID);
    return {};
  }
  appdoc::PlatformAction directions;
  // After the projection x is the longitude and y the latitude, so the two change places here.
  directions.GoToMap = appdoc::PlatformActionGoToMap{.Lat = position.y, .Lon = position.x};
  appdoc::PlatformAction info;
  info.ShowDialog = appdoc::PlatformActionShowDialog{
      translate("TR(Planter som ikke er listet i arbeidsinstruks kan dukke opp i lager.)")};
  return {
      appdoc::Intent{
          .Name = "TR(Veibeskrivelse)", .Icon = "share_location", .PlatformAction = directions},
      appdoc::Intent{.Name = "TR(Info)", .Icon = "info", .PlatformAction = info},
  };
}

// The grid and its items are set on every page made here, and the entry points rely on that when
// they log the number of items without a check.
appdoc::ViewModel GridPage(std::string title, bool brand_background, Items items) {
  appdoc::ViewModel page;
  page.Name = "plantStorage";
  page.Title = std::move(title);
  page.AdvancedGrid =
      appdoc::AdvancedGrid{.MaxWeight = 2, .BrandBackground = brand_background, .Items = items};
  return page;
}

// The model of the job that the route names. A failure, or no store, is the host's answer.
std::variant<PlantStorageModel, results::PBByteResult> ModelOf(const appstate::Snapshot& app,
                                                               std::string_view job_global_id,
                                                               std::string_view collection,
                                                               std::string_view failure) {
  // There are two layers to check: the outer one says whether the loading failed, the inner one
  // whether the job has a store at all. Each has its own message to the user.
  auto storage = plantstorage::getPlantStorageModel(app, job_global_id, collection);
  if (!storage) return results::NewByteResultErr(storage.error(), "%v", failure);
  if (!*storage) {
    return results::NewByteResultFailedf("%v", apptexts::translateSubstrings(kNoStore));
  }
  // The registrations name who made them; a failed look-up leaves that empty.
  if (const auto me = auth::GetMe(app.auth(), cache::kCacheThenWeb)) {
    (*storage)->UserName = text::Concat({me->firstname(), " ", me->lastname()});
  }
  // The model and the page hold the names of those who counted, so only their sizes are logged.
  log::Debugf("Plant storage model: %v plant types, %v ordered", (*storage)->Types.size(),
              (*storage)->Required.size());
  // One star opens the result and the other the optional inside it; both were found to be filled
  // above.
  return **std::move(storage);
}

// The pointer goes into the route, so it must not be used after the route is gone.
const appdoc::Destination* DestinationOf(const appdoc::Route& route) {
  return route.Destination ? &*route.Destination : nullptr;
}

results::PBByteResult NoDestination() {
  return results::NewByteResultJustErr(
      NewLocalizedErrf("Plantelageret mangler i adressen", "The address lacks the plant store"));
}

}  // namespace

appdoc::ViewModel toViewModelPlantStorage(const PlantStorageModel& storage,
                                          const Translator& translate) {
  Items items = workOrderPlants(storage, translate);
  // The list lives until the loop ends, so its items can be moved out instead of copied.
  for (AdvancedGridSectionItem& item : plantTypes(storage, translate)) {
    items.push_back(std::move(item));
  }
  appdoc::ViewModel page = GridPage("TR(Plantelager)", false, std::move(items));
  // With no intents the field stays unset, so the page does not get a menu with a title and no
  // entries.
  if (auto intents = rootIntentPlantStorage(storage, translate); !intents.empty()) {
    page.RootIntents = appdoc::RootIntents{.Title = "TR(Veibeskrivelse)", .Intents = intents};
  }
  return page;
}

// The changes come as an argument and may be empty: the page then has the two buttons and a total
// of 0, which is where the first registration of a plant type starts.
appdoc::ViewModel toViewModelPlantStorageCount(const PlantStorageModel& storage,
                                               const StoragePlantType& type,
                                               const std::vector<PlantStorageDelta>& changes) {
  Items items = countButtons(storage, type);
  for (AdvancedGridSectionItem& item : delta(changes)) items.push_back(std::move(item));
  return GridPage(type.Title, true, std::move(items));
}

results::PBByteResult advancedGridViewModelPlantStorage(const appstate::Snapshot& app,
                                                        const appdoc::Route& route) {
  JSONDump(appdoc::RouteForLog(route), "advancedGridViewModelPlantStorage");
  const appdoc::Destination* destination = DestinationOf(route);
  if (!destination) return NoDestination();
  auto storage = ModelOf(app, destination->GlobalID, destination->Collection,
                         "Feil ved lasting av plantelager");
  // Either alternative may be in there, so the failure has to be ruled out before the model is
  // taken.
  if (auto* failed = std::get_if<results::PBByteResult>(&storage)) return std::move(*failed);
  appdoc::ViewModel page =
      toViewModelPlantStorage(std::get<PlantStorageModel>(storage), apptexts::translateSubstrings);
  log::Debugf("Plant storage view model: %v items", page.AdvancedGrid->Items->size());
  return rendering::NewByteResVM(app, std::move(page));
}

results::PBByteResult advancedGridViewModelPlantStorageCount(const appstate::Snapshot& app,
                                                             const appdoc::Route& route) {
  JSONDump(appdoc::RouteForLog(route), "advancedGridViewModelPlantStorageCount");
  const appdoc::Destination* destination = DestinationOf(route);
  if (!destination) return NoDestination();
  // For "a/b" the model is loaded with "a" and the plant type is looked for under "b"; further
  // parts are ignored.
  const std::vector<std::string> parts = text::Split(destination->GlobalID, "/");
  // The cards always name a plant type after a "/".
  if (parts.size() < 2) return results::NewByteResultFailedf("Missing plant type");
  auto storage =
      ModelOf(app, parts[0], destination->Collection, "Feil ved lasting av plantelagertelling");
  if (auto* failed = std::get_if<results::PBByteResult>(&storage)) return std::move(*failed);
  const PlantStorageModel& model = std::get<PlantStorageModel>(storage);

  // Points into the model's own list, so the model has to stay in place until the page is built.
  // If two types had the same id, the last would be used.
  const StoragePlantType* type = nullptr;
  for (const StoragePlantType& candidate : model.Types) {
    if (candidate.PlantsGlobalID == parts[1]) type = &candidate;
  }
  // The id may name a plant type that the freshly loaded model does not have, and the answer is
  // then the same as for an id without one.
  if (!type) return results::NewByteResultFailedf("Missing plant type");
  // The changes are keyed by the whole plant type and not by its id, so the type had to be found
  // first.
  appdoc::ViewModel page = toViewModelPlantStorageCount(model, *type, ChangesOf(model, *type));
  log::Debugf("Plant count view model: %v items", page.AdvancedGrid->Items->size());
  return rendering::NewByteResVM(app, std::move(page));
}

}  // namespace ovra::inventory
