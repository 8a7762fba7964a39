// What a host passes to the library to work over a DemoCompany, and the files in which a running
// set of stand-ins leaves that for another process.
#pragma once

#include <map>
#include <string>

#include "base/error/error.h"
#include "base/value/record.h"
#include "testing/demo/demo_company.h"

namespace ovra::fixture {

struct HostSetup {
  std::string data_folder;    // The library's, not yet made.
  std::string config_server;  // The last argument of InitAndStart.
  bool is_test_build = true;
  // To be set in the host's environment before the start.
  std::map<std::string, std::string> environment;
  std::string phone;        // Whom to log in as.
  std::string org_num;      // The organisation with the jobs.
  std::string contractor;   // The organisation number of a contractor with jobs.
  std::string control_url;  // See DemoControl.
};
RECORD(HostSetup) = {
    FIELD(data_folder, "dataFolder"),
    FIELD(config_server, "configServer"),
    FIELD(is_test_build, "isTestBuild"),
    FIELD(environment, "environment"),
    FIELD(phone, "phone"),
    FIELD(org_num, "orgNum"),
    FIELD(contractor, "contractor"),
    FIELD(control_url, "controlUrl"),
};

// Writes into `folder`, which must exist: "ports.env", whose servers the library uses in place of
// its own; "settings.json", readable by its owner alone; and last "host.json", the setup as JSON
// with the keys of HostSetup in lowerCamelCase, so that a process that waits for it finds the
// others complete. The stored secrets are new for every call.
Result<HostSetup> WriteHostSetup(DemoCompany& company, std::string_view control_url,
                                 std::string_view folder);

// The setup for a person to read: each line "NAME  value".
std::string DescribeHostSetup(const HostSetup& setup);

}  // namespace ovra::fixture
