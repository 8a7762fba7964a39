// Runs the servers of an invented forest company on loopback, for the demo host or any other, until
// it is interrupted.
//
//   demo_servers FOLDER [JOBS]
//
// It writes the host's files into FOLDER ("host.json" last, once everything serves), prints what a
// host passes to the library, and then makes a change on the server for every line on its standard
// input.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "testing/demo/demo_servers.h"

namespace {

constexpr int kDefaultJobs = 300;
constexpr int kMostJobs = 100'000;

int JobsArgument(std::string_view text) {
  int jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs < 0 || jobs > kMostJobs) {
    return -1;
  }
  return jobs;
}

}  // namespace

int main(int argc, char** argv) {
  const int jobs = argc == 3 ? JobsArgument(argv[2]) : kDefaultJobs;
  if (argc < 2 || argc > 3 || jobs < 0) {
    std::fprintf(stderr, "usage: %s FOLDER [JOBS, at most %d]\n", argv[0], kMostJobs);
    return 2;
  }

  // Blocked before any thread starts, so that only sigwait() below takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  // Another host may run in another folder.
  std::error_code error;
  const std::string folder = std::filesystem::absolute(argv[1], error).lexically_normal().string();
  if (error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  auto servers = std::make_unique<ovra::fixture::DemoServers>(jobs, folder);
  std::printf("The stand-ins serve %d jobs. A host passes:\n%s", jobs,
              servers->Description().c_str());
  std::printf("Each line on standard input makes a change on the server. Stop with Ctrl-C.\n");
  std::fflush(stdout);

  std::mutex mutex;  // Held while the servers are used, and from their end to the process's.
  std::thread([&] {
    for (std::string line; std::getline(std::cin, line);) {
      const std::lock_guard lock(mutex);
      std::printf("changed %s\n", servers->Change().c_str());
      std::fflush(stdout);
    }
  }).detach();

  int signal = 0;
  sigwait(&stop, &signal);
  mutex.lock();
  servers.reset();  // Removes their temporary files.
  std::printf("stopped\n");
  std::fflush(stdout);
  std::quick_exit(0);
}
