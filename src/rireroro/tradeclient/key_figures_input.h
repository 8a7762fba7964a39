// What the key-figures table is built from. Both trade clients provide it.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "rireroro/records/production.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/tradeclient/req_parms.h"

namespace ovra::tradeclient {

// Implementations say whether threads may share them.
class KeyFiguresVMJSONInput {
 public:
  virtual ~KeyFiguresVMJSONInput() = default;

  virtual Result<Fetched<rireroro::SDTotalProducedMessages>> GetProducedMessages(
      std::string_view order_id, const OptParms& parms) const = 0;
  virtual Result<KeyFiguresAnswer> KeyFigures(std::string_view order_id,
                                              const OptParms& parms) const = 0;
};

}  // namespace ovra::tradeclient
