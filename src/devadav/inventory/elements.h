// The pieces that the plant-inventory screens share: their translator, badges, buttons, and how a
// stored transaction counts. Plain functions of plain values; any thread may call them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/inventory_records.h"
#include "schema/messages/messages.h"

namespace ovra::inventory {

// Turns the "TR(...)" markers of a text into the user's language. The screens' entry points hand
// the builders the app's; without one a text stays as it is.
using Translator = std::function<std::string(std::string_view)>;
std::string Untranslated(std::string_view text);

// What a stored transaction adds to the plants taken out: its quantity for "Uttak", minus it for
// "Tilbakeføring", and 0, with a warning, for any other type.
int64_t deltaFromTransaction(const model::InventoryTransactionCommon& transaction);

// The net taken out for one stand and plant type over the job's stored transactions. Those without
// a product or a stand are passed over, with a warning.
int64_t totalWithdrawn(const std::vector<model::InventoryTransactionCommon>& transactions,
                       std::string_view geom_global_id, std::string_view plant_type_id);

// SUCCESS when `count` reaches `target`, CAUTION when it is above 0, else NEUTRAL.
pb::PBStatus CountStatus(int64_t count, int64_t target);

// "count/target" with that status.
pb::PBBadge CountBadge(int64_t count, int64_t target, pb::PBStatus status);

pb::PBButton MakeButton(std::string text, pb::PBButton::PBButtonType type,
                        pb::PBButton::PBButtonVariant variant);

// An intent that opens the screen of these details.
pb::PBIntent DestinationIntent(const vm::PBDestinationDetails& details);
// An action that carries this for the action dispatcher.
pb::PBAction ActionOf(const vm::PBActionType& action, std::string loading_message = "");

// Opens the place selector.
pb::PBButton changePlaceButton(const Translator& translate);

}  // namespace ovra::inventory
