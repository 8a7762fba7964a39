// Finds out which organisations the user belongs to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "auth/session/auth.h"
#include "base/error/error.h"
#include "base/task/task.h"

namespace ovra::appsetup {

// As the server lists them, or else as it last did. The server is given five seconds when there is
// such a list and a minute when there is none; the request goes on as a task of `background`. A
// user without organisations gets a LocalizedError. Any thread may call this.
Result<std::vector<std::string>> getOrgNumsFromAuth(const std::shared_ptr<auth::Auth>& auth,
                                                    task::Group& background);

}  // namespace ovra::appsetup
