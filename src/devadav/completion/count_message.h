// Says briefly which stands lack control counts: "TR(Mangler tellinger): 3:1, 4:2". All of these
// are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::completion {

// For each stand's global id, the word in which its title first differs from the others'. A lone
// stand gets its whole title.
std::map<std::string, std::string> generateUniqueStandIdentifiers(const model::Collection& col,
                                                                  const pb::PBFeatures& stands);

// The word at the byte `position`; the whole title when it ends before that.
std::string_view extractIdentifierAfterPosition(std::string_view title, size_t position);

struct StandCountInfo {
  std::string standStr;  // Its identifier, which may be empty.
  int64_t have = 0;
  int64_t want = 0;
};

// When no stand lacks any, the message gives `num_counts` instead.
std::string buildDetailedCountMessage(std::vector<StandCountInfo> stands, int64_t num_counts);

}  // namespace ovra::completion
