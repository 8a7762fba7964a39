#include "base/secrets/key_ring.h"

#include <libsecret/secret.h>

#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/text/encoding.h"

namespace ovra::secrets {
namespace {

constexpr SecretSchema kSchema = {
    .name = "ovragis.SecretStoreKey",
    .flags = SECRET_SCHEMA_NONE,
    .attributes = {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}},
};
constexpr const char* kApplication = "ovragis";
constexpr const char* kLabel = "Ovra: key for stored logins";

// Ends one call to the service. The connection is let go, because GLib ends a process whose
// session bus closes, and the host may not want that.
Status EndCall(GError* error) {
  secret_service_disconnect();
  if (error == nullptr) return {};
  const Error failure = Errorf("key ring: %s", error->message);
  g_error_free(error);
  return failure;
}

// The service holds texts, so the key is kept in hexadecimal.
class SecretServiceKeyRing final : public KeyRing {
 public:
  Result<std::optional<std::string>> Load() override {
    GError* error = nullptr;
    const std::unique_ptr<gchar, void (*)(gchar*)> stored(
        secret_password_lookup_sync(&kSchema, nullptr, &error, "application", kApplication,
                                    nullptr),
        secret_password_free);
    RETURN_IF_ERROR(EndCall(error));
    if (stored) return text::HexDecode(stored.get());
    // A key that the user declined to unlock is not found either, and must not be replaced.
    ASSIGN_OR_RETURN(const bool locked_away, HasItem());
    if (locked_away) return Errorf("key ring: locked");
    return std::nullopt;
  }

  Status Store(std::string_view key) override {
    GError* error = nullptr;
    const bool stored = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, kLabel,
                                                   text::HexEncode(key).c_str(), nullptr, &error,
                                                   "application", kApplication, nullptr) != 0;
    RETURN_IF_ERROR(EndCall(error));
    if (!stored) return Errorf("key ring: the key was not stored");
    return {};
  }

 private:
  static Result<bool> HasItem() {
    GError* error = nullptr;
    GList* items = secret_password_search_sync(&kSchema, SECRET_SEARCH_ALL, nullptr, &error,
                                               "application", kApplication, nullptr);
    const bool found = items != nullptr;
    g_list_free_full(items, g_object_unref);
    RETURN_IF_ERROR(EndCall(error));
    return found;
  }
};

// Without this check GLib would try to start a bus of its own.
bool HasSessionBus() {
  const std::string runtime_folder = file::GetEnv("XDG_RUNTIME_DIR");
  return !file::GetEnv("DBUS_SESSION_BUS_ADDRESS").empty() ||
         (!runtime_folder.empty() && file::FileExists(file::JoinPath(runtime_folder, "bus")));
}

}  // namespace

std::shared_ptr<KeyRing> DesktopKeyRing() {
  if (file::GetEnv("OVRAGIS_KEY_RING") == "off" || !HasSessionBus()) return nullptr;
  return std::make_shared<SecretServiceKeyRing>();
}

}  // namespace ovra::secrets
