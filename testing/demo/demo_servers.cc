/*
 * Ties a DemoCompany, its control endpoint and the host's files together for a process that only
 * wants to start them and print text. Construction runs in that order, since the files hold the
 * addresses of servers that must already be up.
 */
#include "testing/demo/demo_servers.h"

#include <cstdio>
#include <cstdlib>

#include "base/file/file.h"
#include "testing/demo/demo_control.h"
#include "testing/demo/host_setup.h"

namespace ovra::fixture {

// The order of the members matters: `control` refers to `company`, so it is made after it and
// destroyed before it. `setup` stays at its defaults until the files are written.
struct DemoServers::Parts {
  DemoCompany company;
  DemoControl control{company};
  HostSetup setup;
};

namespace {

template <class T>
T OrExit(Result<T> result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", what, result.error().text().c_str());
    std::exit(EXIT_FAILURE);
  }
  return *std::move(result);
}

}  // namespace

DemoServers::DemoServers(int jobs, const std::string& folder)
    : parts_(new Parts{.company = DemoCompany({.jobs = jobs})}) {
  if (const Status made = file::MakeDirs(folder); !made) {
    std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), made.error().text().c_str());
    std::exit(EXIT_FAILURE);
  }
  parts_->setup = OrExit(WriteHostSetup(parts_->company, parts_->control.url(), folder),
                         "cannot write the host's files");
}

// Defined here because unique_ptr can delete Parts only where the type is complete.
DemoServers::~DemoServers() = default;

std::string DemoServers::Description() const { return DescribeHostSetup(parts_->setup); }

std::string DemoServers::Change() {
  const DemoChange change = parts_->company.ChangeAJob();
  return Sprintf("%s %s (%s): %s %q -> %q", change.collection, change.global_id, change.job,
                 change.attribute, change.before, change.after);
}

}  // namespace ovra::fixture
