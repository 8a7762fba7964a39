// Finds free ports for the local servers.
//
// A port that is handed out stays bound until an AsyncServer takes it over, so that another process
// searching at the same moment cannot pick it too. No port is handed out twice in one process. Any
// thread may call these functions.
#pragma once

#include <vector>

#include "base/error/error.h"
#include "base/http/socket.h"

namespace ovra::http {

inline constexpr int kFirstLocalPort = 8000;

// The first free port from `start` upward. When there is none, logs an error and answers a random
// number from 5000 to 9999.
int GetAvailablePort(int start = kFirstLocalPort);

// `count` free ports in rising order from `start`.
std::vector<int> GetAvailablePorts(int count, int start);

// Whether `port` could be listened on just now.
bool PortCheckTcp(int port);

// The listener that has held `port` since it was handed out, or else a new one.
Result<Listener> TakePort(int port);

}  // namespace ovra::http
