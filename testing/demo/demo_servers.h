// All that the demo's stand-in process runs, behind a header that a file with main() may include:
// it names no generated message.
#pragma once

#include <memory>
#include <string>

namespace ovra::fixture {

class DemoServers {
 public:
  // Starts the company's servers and the control endpoint, and writes the host's files into
  // `folder`, which is made if need be. Whatever fails ends the process.
  DemoServers(int jobs, const std::string& folder);
  ~DemoServers();

  // What another host passes to the library, one setting to a line.
  std::string Description() const;

  // A change on the server, described in one line.
  std::string Change();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace ovra::fixture
