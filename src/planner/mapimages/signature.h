// The user's handwritten signature, a PNG kept unchanged in the key/value store of the caching
// proxy under "user_signature_png", which the planner's forms stamp; and one attachment of a
// feature read or added for the host. Any thread may call these.
#pragma once

#include <string_view>

#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

inline constexpr char kSignatureKey[] = "user_signature_png";

// The stored PNG; no bytes and no failure when none is stored or the store cannot be read.
ByteResult GetSignature(PlannerEnv& env, const PlannerStatePtr& state);
// Replaces the stored signature. Fails with "Kunne ikke lagre signatur. ERROR".
BoolResult SetSignature(PlannerEnv& env, const PlannerStatePtr& state, std::string_view png);

// The attachment of that file name on the feature, as an encoded PBAttachment.
ByteResult GetAttachment_PBAttachment(PlannerEnv& env, const PlannerStatePtr& state,
                                      std::string_view collection, std::string_view global_id,
                                      std::string_view filename);

// Stores FILENAME.FILETYPE on the parent feature and starts its upload in the background;
// answers the new attachment's PBAttachmentSlim as JSON as soon as it is stored here.
ByteResult CreateAttachment_PBAttachmentSlim(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view collection,
                                             std::string_view parent_id, std::string_view filename,
                                             std::string_view file_type, std::string data);

}  // namespace ovra::planner
