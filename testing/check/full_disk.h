// Makes the disk look full to this process: while a FullDisk lives, no file may grow beyond a size,
// and a write past it fails with EFBIG, as on a full disk.
//
//   {
//     const fixture::FullDisk full(600'000);
//     EXPECT_FALSE(db->InsertOrUpdate({}, large_item));
//   }
//
// The limit holds for every thread. The signal that the kernel sends for each refused write is
// ignored, unless `at_the_limit` is given: that then runs as its handler, on the writing thread,
// before the write returns, so it may only do what a signal handler may.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace ovra::fixture {

class FullDisk {
 public:
  explicit FullDisk(rlim_t size, void (*at_the_limit)(int) = SIG_IGN)
      : handler_(std::signal(SIGXFSZ, at_the_limit)) {
    getrlimit(RLIMIT_FSIZE, &before_);
    const rlimit limit{size, before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  void (*handler_)(int);
  rlimit before_{};
};

}  // namespace ovra::fixture
