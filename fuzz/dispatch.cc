// Requests through the C entry point, as a host sends them: an operation's name, a line break and
// the bytes of its request message. The library is started once, logged out, over a temporary
// folder, with every server it knows of at a loopback port where nothing answers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/file/file.h"
#include "base/http/socket.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "native_bridge/boundary/c_text.h"
#include "testing/temp_dir/temp_dir.h"
#include "zedavudav.h"

namespace {

using namespace ovra;

void IgnoreLine(const char*, const char*) {}

// What outlives the start: the folder, and the port that refuses every connection.
struct Host {
  fixture::TempDir folder;
  http::Listener closed = http::Listener::Bind(0).value();
};

void StartLibrary() {
  static auto* const host = new Host;
  const std::string address = Sprintf("http://127.0.0.1:%d", host->closed.port());
  std::string servers;
  for (const char* name : {"config", "auth", "authTest", "sync", "syncTest", "webSite"}) {
    servers += Sprintf("%s\"%s\":\"%s\"", servers.empty() ? "" : ",", name, address);
  }
  const std::string settings =
      host->folder.Write("settings.json", "{\"servers\":{" + servers + "}}");
  setenv("OVRAGIS_SETTINGS_FILE", settings.c_str(), 1);

  const native_bridge::CText failure(
      InitAndStart(text::Base64Encode(host->folder.Path("data")).c_str(), false, false, "fuzz",
                   IgnoreLine, nullptr, address.c_str()));
  if (failure && *failure.get() != '\0') {
    std::fprintf(stderr, "The library did not start: %s\n", failure.get());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const text::CutResult input =
      text::Cut(std::string_view(reinterpret_cast<const char*>(data), size), "\n");
  // The name ends at a NUL byte, as the host's text does.
  const std::string method(text::Cut(input.before, std::string_view("\0", 1)).before);
  // The one operation that ends the process on purpose.
  if (method == "TestCrash") return 0;
  const native_bridge::CText reply(
      DoNative(method.c_str(), text::Base64Encode(input.after).c_str(), 0, ""));
  return 0;
}
