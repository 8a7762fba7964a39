// Questions about the messages of one sync exchange, their log texts, and their form on the wire.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "schema/messages/messages.h"

namespace ovra::syncmessages {

// The delimiter that nothing comes after. As the client's it switches push off, and as the object
// version of the server's, pull.
inline constexpr int64_t kDisabledDelimiter = std::numeric_limits<int64_t>::max();

inline constexpr uint32_t kClientProtocolVersion = 1;

// The first two letters of the name, as far as they are capitals: "AB" of "ABJobs", "X" of "Xjobs".
std::string CollectionCompanyPrefix(std::string_view collection);
std::string CollectionCompanyPrefix(const pb::PBSyncInput& input);

// Whether it is worth a log line.
bool IsInteresting(const pb::PBSyncInput& input);
bool IsInteresting(const pb::PBSyncOutput& output);

// Whether it pushes no rows and no deletes, and announces none.
bool IsReadOnly(const pb::PBSyncInput& input);
bool HasPullDisabledDelimiter(const pb::PBSyncInput& input);
// Whether it neither pulls nor pushes, and so is not worth a request.
bool IsNoopPushOnlySync(const pb::PBSyncInput& input);

// Whether the answer names a valid position other than the one that was asked from.
bool LastObjectMoved(const pb::PBSyncInput& input, const pb::PBSyncOutput& output);

// Fails when the answer says that there is more, but the exchange has neither pushed anything nor
// moved the position. Asking again would then never end.
Status CheckProgress(const pb::PBSyncInput& input, const pb::PBSyncOutput& output);

// Without the values of the filter or of a row, nor the whole client id.
std::string LogMessage(const pb::PBSyncInput& input);
std::string LogMessage(const pb::PBSyncOutput& output);
std::string LogMessage(const pb::PBSyncClientState& state);

// With every integer in its filters, at any depth, as decimal text: the server takes only texts.
pb::PBSyncInput CopyWithTextAttributeFilters(const pb::PBSyncInput& input);
// The same with the protocol version set. This is what is sent.
pb::PBSyncInput CopyForWire(const pb::PBSyncInput& input);
// Makes the input what CopyForWire would give, without a copy.
void ToWireForm(pb::PBSyncInput& input);
// Whether CopyForWire would give the same input, which can then be sent as it is.
bool IsInWireForm(const pb::PBSyncInput& input);

}  // namespace ovra::syncmessages
