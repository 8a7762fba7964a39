/*
 * Runs a TLS echo server on a local port that records the token at the head of each connection.
 * One task accepts connections and spawns a further task for each, which runs Serve until the
 * client stops sending or an error ends it. Cancelling lifetime_, as the destructor does, shuts
 * down the sockets being served, so that no task stays blocked on a silent client.
 */
#include "testing/plan_proxy/plan_proxy.h"

#include <array>

#include "base/http/tcp.h"

namespace ovra::standin {
namespace {

constexpr size_t kMaxTokenBytes = 8192;

Result<std::string> ReadExactly(http::Stream& stream, size_t size) {
  std::string bytes(size, '\0');
  for (std::span<char> rest = bytes; !rest.empty();) {
    ASSIGN_OR_RETURN(const size_t count, stream.Read(rest));
    if (count == 0) return Errorf("closed within the prologue");
    rest = rest.subspan(count);
  }
  return bytes;
}

Result<std::string> ReadToken(http::Stream& stream) {
  ASSIGN_OR_RETURN(const std::string prefix, ReadExactly(stream, 4));
  size_t size = 0;
  // Big-endian: the bytes 00 00 01 02 give 258. The cast keeps bytes from 0x80 up from being
  // sign-extended.
  for (const char byte : prefix) size = size << 8 | static_cast<unsigned char>(byte);
  if (size > kMaxTokenBytes) return Errorf("token too long");
  return ReadExactly(stream, size);
}

}  // namespace

PlanProxy::PlanProxy() {
  tasks_.Spawn([this] {
    while (Result<http::Socket> accepted = http::AwaitConnection(lifetime_, listener_)) {
      tasks_.Spawn(
          [this, socket = *std::move(accepted)]() mutable { std::ignore = Serve(socket); });
    }
  });
}

std::string PlanProxy::address() const { return Sprintf("127.0.0.1:%d", listener_.port()); }

Status PlanProxy::Serve(http::Socket& socket) {
  const Context::Subscription cut = lifetime_.OnDone([&] { socket.Shutdown(); });
  ASSIGN_OR_RETURN(const auto tls, AcceptTls(socket, certificate_));
  ASSIGN_OR_RETURN(std::string token, ReadToken(*tls));
  // Stored before the first echo, so a client that has read one finds its token in Tokens().
  tokens_.Lock()->push_back(std::move(token));

  std::array<char, 16 << 10> buffer;
  while (true) {
    ASSIGN_OR_RETURN(const size_t count, tls->Read(buffer));
    if (count == 0) return tls->Write(kFarewell);
    RETURN_IF_ERROR(tls->Write({buffer.data(), count}));
  }
}

}  // namespace ovra::standin
