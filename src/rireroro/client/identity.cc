// What the client tells of its login without showing it: an opaque key of the login, and the
// user name that the trade system knows.

#include "base/crypto/hash.h"
#include "base/crypto/random.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "rireroro/client/client.h"

namespace ovra::rireroro {
namespace {

constexpr size_t kIdentityKeySize = 32;

// Drawn once per process; it never leaves it and is not stored.
const std::string& ProcessIdentityKey() {
  static const std::string* const key = new std::string(crypto::RandomBytes(kIdentityKeySize));
  return *key;
}

// Each text as its length in bytes, 64-bit big-endian, then its bytes.
void writeSyncBatchAuthIdentity(std::string& out, std::string_view text) {
  uint64_t size = text.size();
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xff);
  out += text;
}

}  // namespace

std::string Client::SyncBatchAuthContextKey() const {
  std::shared_ptr<const tradeendpoints::Credential> stored;
  {
    const std::lock_guard lock(credential_mutex_);
    stored = std::dynamic_pointer_cast<const tradeendpoints::Credential>(credential_);
    if (stored) stored = std::make_shared<const tradeendpoints::Credential>(*stored);
  }
  const std::string& key = ProcessIdentityKey();
  if (!stored || key.size() != kIdentityKeySize || stored->Password.empty()) return "";
  std::string identity;
  for (const std::string_view text :
       {std::string_view(endpoint_.EndpointURL), std::string_view(endpoint_.OrgNum),
        std::string_view(stored->OrgNum), std::string_view(stored->Username),
        std::string_view(stored->Password)}) {
    writeSyncBatchAuthIdentity(identity, text);
  }
  const std::string digest = crypto::HmacSha256(key, identity);
  return "sd:" + text::HexEncode(std::string_view(digest).substr(0, 16));
}

Result<std::string> Client::GetVHUsername() const {
  const Reply reply = Unmarshal(GetRootUrl() + "/Authorization/username", std::nullopt);
  RETURN_IF_ERROR(reply.status());
  const std::string body = reply.answer ? reply.answer->Body : "";
  const std::string_view text = text::TrimSpace(body);
  std::string name(text::Trim(text, "\""));
  // An answer of success that names no one (empty, "" or JSON null) is no user name.
  if (name.empty() || text == "null") return Errorf("the trade system answered no user name");
  return name;
}

}  // namespace ovra::rireroro
