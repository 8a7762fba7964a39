// The path of one request from the host: from its texts to the text of its reply.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/task/cancellation_registry.h"
#include "base/task/context.h"
#include "native_bridge/boundary/c_text.h"
#include "native_bridge/boundary/reply.h"

namespace ovra::native_bridge {

// Carries out an operation. Answers its reply, or nothing if it has no reply at all.
using Dispatch = std::function<Result<std::optional<Reply>>(
    const Context& ctx, std::string_view method, std::string_view request)>;

// Runs the request on this thread, registered under `request_id` meanwhile. Answers the base64 of
// the reply or of an error reply, and null for an operation without a reply. A reply that cannot be
// encoded gets the error reply, and so does a request during which memory runs out (std::bad_alloc,
// which is no fault of the library's and must not end the host). Other exceptions pass.
CText HandleDoNative(const char* method, const char* request, std::string_view request_id,
                     task::CancellationRegistry& registry, const Dispatch& dispatch);

// Runs the start, and answers the empty text if it succeeds, else the base64 of its error reply,
// also when memory runs out.
CText HandleStart(const std::function<Status()>& start);

// The base64 of the error reply with this message. Invalid UTF-8 in the message is replaced. The
// result is never the empty text, which the host takes for success. Throws nothing. When memory has
// run out it is the spare error reply that says so, made while there was memory; it is null only
// when another thread took that spare and no other could be made since, which is all that a host
// can be answered then.
CText MarshalErrorResponse(std::string_view message);

// The same for the error that memory ran out.
CText AnswerNoMemory() noexcept;

}  // namespace ovra::native_bridge
