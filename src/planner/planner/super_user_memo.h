// Whether a user is one of the organisation configuration's super users, decided once per user and
// then kept for the life of the process. A user is the login e-mail together with the e-mail of
// the maker's own login, so that the next user after a logout is decided anew. Threads may share
// it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ovra::planner {

class SuperUserMemo {
 public:
  std::optional<bool> Find(std::string_view email, std::string_view maker_email) const {
    const std::lock_guard lock(mutex_);
    const auto found = answers_.find({std::string(email), std::string(maker_email)});
    if (found == answers_.end()) return std::nullopt;
    return found->second;
  }

  // The first answer for a user stays.
  bool Remember(std::string_view email, std::string_view maker_email, bool is_super_user) {
    const std::lock_guard lock(mutex_);
    return answers_.try_emplace({std::string(email), std::string(maker_email)}, is_super_user)
        .first->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, bool> answers_;
};

}  // namespace ovra::planner
