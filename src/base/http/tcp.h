// Opening and accepting plain TCP connections, for as long as a context allows.
#pragma once

#include "base/http/socket.h"
#include "base/http/url.h"
#include "base/task/context.h"

namespace ovra::http {

// Looks the host up and tries its addresses in turn. The connection sends keep-alive probes, so a
// peer that has vanished is noticed.
Result<Socket> Dial(const Context& ctx, const HostPort& address);

// Waits for the next connection.
Result<Socket> AwaitConnection(const Context& ctx, const Listener& listener);

}  // namespace ovra::http
