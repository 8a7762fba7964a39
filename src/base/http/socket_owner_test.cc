#include "base/http/socket_owner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "base/http/tcp.h"
#include "testing/check/check.h"

namespace ovra::http {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

// The kernel's words are in the machine's byte order; these lines are those of a little-endian one.
constexpr std::string_view kTables =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout\n"
    // The plan tunnel's listener, a connection it accepted, and the client's end of it.
    "   0: 0100007F:3C48 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000  0 1\n"
    "   1: 0100007F:3C48 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000  0 2\n"
    "   2: 0100007F:9C40 0100007F:3C48 01 00000000:00000000 00:00000000 00000000 65534  0 3\n"
    // Not a line of the table.
    "   3: 0100007F:3C48\n"
    "   4: 0100007F 0100007F:9C40 01 00000000:00000000 00:00000000 00000000 7 0 4\n"
    "  sl  local_address                         remote_address                        st\n"
    // A developer's server on ::1, and someone else's on every address with the same port.
    "   0: 00000000000000000000000001000000:1E61 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000  1000  0 5\n"
    "   1: 00000000000000000000000000000000:1E61 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000 65534  0 6\n"
    // An IPv4 client of an IPv6 socket, and a listener on another machine's address.
    "   2: 0000000000000000FFFF00000100007F:9C41 0000000000000000FFFF00000100007F:3C48 01 "
    "00000000:00000000 00:00000000 00000000  1001  0 7\n"
    "   3: 0000000000000000FFFF00000202000A:1F90 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000    42  0 8\n";

TcpEndpoint V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int port) {
  return {.ip = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, a, b, c, d}, .port = port};
}

TEST(SocketOwner, FindsThePeerAndTheListenersInTheKernelsTables) {
  const std::vector<TcpTableEntry> table = ParseTcpTable(kTables);
  ASSERT_EQ(table.size(), 7u);
  const TcpEndpoint tunnel = V4(127, 0, 0, 1, 15432);
  EXPECT_THAT(PeerOwner(table, tunnel, V4(127, 0, 0, 1, 40000)), Optional(65534));
  EXPECT_THAT(PeerOwner(table, V4(127, 0, 0, 1, 40000), tunnel), Optional(1000));
  EXPECT_THAT(PeerOwner(table, tunnel, V4(127, 0, 0, 1, 40001)), Optional(1001));
  // A peer that has gone, and a listener, which is nobody's peer.
  EXPECT_EQ(PeerOwner(table, tunnel, V4(127, 0, 0, 1, 40002)), std::nullopt);
  EXPECT_EQ(PeerOwner(table, V4(0, 0, 0, 0, 0), tunnel), std::nullopt);

  EXPECT_THAT(ListenerOwners(table, 15432), ElementsAre(1000));
  EXPECT_THAT(ListenerOwners(table, 7777), ElementsAre(1000, 65534));
  EXPECT_THAT(ListenerOwners(table, 8080), IsEmpty());
  EXPECT_THAT(ListenerOwners(table, 40000), IsEmpty());
}

TEST(SocketOwner, KnowsTheOwnerOfBothEndsOfALiveConnection) {
  const Listener listener = Listener::Open(0).value();
  ASSERT_OK_AND_ASSIGN(const Socket client, Socket::ConnectToLoopback(listener.port()));
  ASSERT_OK_AND_ASSIGN(const Socket accepted, AwaitConnection({}, listener));
  EXPECT_THAT(PeerOwner(accepted), Optional(getuid()));
  EXPECT_THAT(PeerOwner(client), Optional(getuid()));
  EXPECT_THAT(ListenerOwners(listener.port()), ElementsAre(getuid()));
  EXPECT_THAT(ListenerOwners(Listener::Bind(0).value().port()), IsEmpty());
}

// Connects to `port` at `ip` ("127.0.0.1", "::ffff:127.0.0.1", "::1"); -1 if that fails.
int ConnectTo(const char* ip, int port) {
  sockaddr_in6 address = {.sin6_family = AF_INET6, .sin6_port = htons(static_cast<uint16_t>(port))};
  sockaddr_in v4 = {.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port))};
  const bool is_v4 = inet_pton(AF_INET, ip, &v4.sin_addr) == 1;
  if (!is_v4 && inet_pton(AF_INET6, ip, &address.sin6_addr) != 1) return -1;
  const int fd = socket(is_v4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto* to =
      is_v4 ? reinterpret_cast<const sockaddr*>(&v4) : reinterpret_cast<const sockaddr*>(&address);
  const socklen_t size = is_v4 ? sizeof(v4) : sizeof(address);
  return fd >= 0 && connect(fd, to, size) == 0 ? fd : -1;
}

TEST(SocketOwner, AsksTheKernelForTheOwnerOfEachPeer) {
  // The user "nobody" where the test may become it.
  const uid_t stranger = geteuid() == 0 ? 65534 : getuid();
  const Listener listener = Listener::Open(0).value();
  const std::array<const char*, 3> clients = {"127.0.0.1", "::ffff:127.0.0.1", "::1"};
  std::array<int, 2> ready, done;
  ASSERT_EQ(pipe(ready.data()), 0);
  ASSERT_EQ(pipe(done.data()), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Holds its ends until the test has looked.
    close(done[1]);
    if (setgid(stranger) != 0 || setuid(stranger) != 0) _exit(1);
    char connected = 0;
    for (const char* ip : clients) connected += ConnectTo(ip, listener.port()) >= 0 ? 1 : 0;
    std::ignore = write(ready[1], &connected, 1);
    std::ignore = read(done[0], &connected, 1);
    _exit(0);
  }
  close(done[0]);
  char connected = 0;
  ASSERT_EQ(read(ready[0], &connected, 1), 1);
  // A machine may lack IPv6.
  ASSERT_GE(connected, 2);
  for (int i = 0; i < connected; ++i) {
    ASSERT_OK_AND_ASSIGN(const Socket accepted, AwaitConnection({}, listener));
    EXPECT_THAT(PeerOwner(accepted), Optional(stranger)) << accepted.PeerAddress();
  }
  close(done[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A peer that has reset the connection is nobody's.
  const int gone = ConnectTo("127.0.0.1", listener.port());
  ASSERT_GE(gone, 0);
  ASSERT_OK_AND_ASSIGN(const Socket accepted, AwaitConnection({}, listener));
  const linger at_once = {.l_onoff = 1, .l_linger = 0};
  ASSERT_EQ(setsockopt(gone, SOL_SOCKET, SO_LINGER, &at_once, sizeof(at_once)), 0);
  close(gone);
  EXPECT_EQ(PeerOwner(accepted), std::nullopt);
}

}  // namespace
}  // namespace ovra::http
