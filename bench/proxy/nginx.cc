#include "bench/proxy/nginx.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "base/format/format.h"
#include "base/http/socket.h"

namespace ovra::fixture {
namespace {

constexpr char kProgram[] = "/usr/sbin/nginx";
constexpr int kStartAttempts = 200;
constexpr auto kStartPause = std::chrono::milliseconds(25);

// As Debian ships it where that matters for speed (workers, sendfile, kept connections), and with
// nothing written outside `dir`. Kept connections are not closed during a measurement.
std::string Configuration(std::string_view dir, std::string_view root, int port) {
  return Sprintf(R"(worker_processes auto;
pid %s/nginx.pid;
error_log %s/error.log;
events { worker_connections 768; }
http {
  sendfile on;
  tcp_nopush on;
  types_hash_max_size 2048;
  default_type image/png;
  access_log off;
  keepalive_timeout 65;
  keepalive_requests 1000000;
  client_body_temp_path %s/body;
  proxy_temp_path %s/proxy;
  fastcgi_temp_path %s/fastcgi;
  uwsgi_temp_path %s/uwsgi;
  scgi_temp_path %s/scgi;
  server {
    listen 127.0.0.1:%d;
    root %s;
  }
}
)",
                 dir, dir, dir, dir, dir, dir, dir, port, root);
}

// A port that nobody listens on just now; nginx takes it a moment later.
std::optional<int> FreePort() {
  const Result<http::Listener> listener = http::Listener::OpenOn("127.0.0.1", 0);
  if (!listener) return std::nullopt;
  return listener->port();
}

// Only calls that are safe between fork() and exec() in a process with threads. Should the
// benchmark end before it stops nginx, the kernel stops it.
pid_t Start(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const int nothing = open("/dev/null", O_RDWR);
  dup2(nothing, STDOUT_FILENO);
  dup2(nothing, STDERR_FILENO);
  execv(kProgram, argv.data());
  _exit(127);
}

bool Answers(int port) {
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (http::Socket::ConnectToLoopback(port)) return true;
    std::this_thread::sleep_for(kStartPause);
  }
  return false;
}

}  // namespace

std::unique_ptr<Nginx> Nginx::Serve(std::string_view root) {
  if (access(kProgram, X_OK) != 0) return nullptr;
  const std::optional<int> port = FreePort();
  if (!port) return nullptr;

  std::unique_ptr<Nginx> server(new Nginx);
  server->port_ = *port;
  const std::string& dir = server->dir_.path();
  const std::string configuration =
      server->dir_.Write("nginx.conf", Configuration(dir, root, *port));
  const std::string log = server->dir_.Path("error.log");
  // Started by root, its workers run as another user, who must be able to read the files.
  if (geteuid() == 0 && chmod(std::string(root).c_str(), 0755) != 0) return nullptr;
  server->child_ =
      Start({kProgram, "-q", "-e", log, "-p", dir, "-c", configuration, "-g", "daemon off;"});
  if (server->child_ < 0 || !Answers(*port)) return nullptr;
  return server;
}

// Before the folder goes, since nginx keeps its pid file there.
Nginx::~Nginx() {
  if (child_ <= 0) return;
  kill(child_, SIGTERM);  // The master stops its workers, then exits.
  waitpid(child_, nullptr, 0);
}

}  // namespace ovra::fixture
