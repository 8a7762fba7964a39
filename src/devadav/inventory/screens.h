// The plant-inventory screens as the host gets them: the current job's totals, the store selector
// and the two withdraw screens, each the bytes of a vm::PBViewModel in the user's language, or a
// failure. A completed job's screens offer nothing to change. Any thread may call these.
#pragma once

#include <optional>
#include <string_view>

#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::inventory {

// Drops what is queued, then syncs the job's company's places, products and transactions, unless
// the last action asked for a refresh from what is here (skipNextTotalsSync).
results::PBByteResult inventoryTotalsViewModel(const appstate::Snapshot& app);

results::PBByteResult inventoryPlaceSelectorViewModel(const appstate::Snapshot& app);

// Over the store that the job uses (AppLoader::LoadInventoryPlace).
results::PBByteResult inventoryWithdrawStandViewModel(
    const appstate::Snapshot& app, std::string_view job_global_id,
    const std::optional<vm::PBInventory2WithdrawStandDestinationDetails>& details);
results::PBByteResult inventoryWithdrawAllViewModel(
    const appstate::Snapshot& app, std::string_view job_global_id,
    const std::optional<vm::PBInventory3WithdrawAllDestinationDetails>& details);

}  // namespace ovra::inventory
