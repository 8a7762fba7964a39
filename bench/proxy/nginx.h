// Debian's nginx as a yardstick: a static web server on a free loopback port, serving files from a
// folder, with its configuration, logs and pid file in a temporary folder of its own.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {

// For one thread. Stops the server when destroyed.
class Nginx {
 public:
  // Null when nginx is not installed or does not begin to answer. Makes `root` readable by all,
  // since workers started by root run as another user.
  static std::unique_ptr<Nginx> Serve(std::string_view root);

  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;
  ~Nginx();

  int Port() const { return port_; }

 private:
  Nginx() = default;

  TempDir dir_;
  pid_t child_ = -1;
  int port_ = 0;
};

}  // namespace ovra::fixture
