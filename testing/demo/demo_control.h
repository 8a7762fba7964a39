// A loopback endpoint with which a host that runs in another process tells a DemoCompany what to
// do, and learns what a person would learn from the SMS or from the server's screens.
//
//   GET  /code/IDENTIFIER                 the one-time code last sent there, as a number; 404 if
//   none POST /change                          DemoCompany::ChangeAJob(), answered as JSON GET
//   /attribute/COLLECTION/ID/NAME    the server's value of one attribute, as JSON
#pragma once

#include <string>

#include "testing/demo/demo_company.h"
#include "testing/http/server.h"

namespace ovra::fixture {

// Serves while it lives. The company must outlive it. Threads may share it.
class DemoControl {
 public:
  explicit DemoControl(DemoCompany& company);

  std::string url() const { return server_.url(); }

 private:
  DemoCompany& company_;
  standin::HttpServer server_;
};

}  // namespace ovra::fixture
