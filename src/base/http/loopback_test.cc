#include "base/http/loopback.h"

#include "base/log/log.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::http {
namespace {

TEST(Loopback, TheCapabilityIsOneUnguessableSegment) {
  const std::string& capability = LoopbackCapability();
  EXPECT_EQ(capability.size(), 24u);  // "c-" and 128 bits in 22 digits.
  EXPECT_EQ(capability.find_first_not_of(
                "c-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", 2),
            std::string::npos);
  EXPECT_EQ(&LoopbackCapability(), &capability);
  EXPECT_EQ(LoopbackOrigin(8001), "http://localhost:8001/" + capability);
}

TEST(Loopback, NoLogLineShowsTheCapability) {
  const fixture::LogCapture capture;
  log::Debugf("model %v", LoopbackOrigin(8001) + "/tiles");
  EXPECT_EQ(capture.Text(), "DEBUG model http://localhost:8001/c-REDACTED/tiles\n");
}

TEST(Loopback, StripsTheCapabilityFromTargetsAndUrlsOnly) {
  const std::string c = LoopbackCapability();
  const std::pair<std::string, std::string> kStripped[] = {
      {"/" + c + "/mapcache/h/x?a=1", "/mapcache/h/x?a=1"},
      {"/" + c, "/"},
      {"/" + c + "?f=json", "/?f=json"},
      {"http://localhost:8001/" + c + "/local_objects/client_id",
       "http://localhost:8001/local_objects/client_id"},
      {"http://localhost:8001/" + c, "http://localhost:8001/"},
  };
  for (auto [target, stripped] : kStripped) {
    EXPECT_TRUE(StripCapability(target));
    EXPECT_EQ(target, stripped);
  }
  const std::string kKept[] = {
      "/mapcache/h/x",    "/" + c + "x/ping",       "/ping/" + c,
      "//" + c + "/ping", "local_objects/" + c,     "",
      "/c-/ping",         "http://h/mapcache/" + c,
  };
  for (std::string target : kKept) {
    const std::string before = target;
    EXPECT_FALSE(StripCapability(target)) << before;
    EXPECT_EQ(target, before);
  }
}

}  // namespace
}  // namespace ovra::http
