/*
 * Runs the client against a local HTTP server with one route and a fixed answer. One test reads
 * back the body that was posted, the other injects a different fault for each case and checks the
 * words that open the error. The server is declared before the client because the client's address
 * is built from it.
 */
#include "services/sr16volumes/client.h"

#include "testing/check/check.h"
#include "testing/http/server.h"

namespace ovra::sr16volumes {
namespace {

using standin::Fault;

class Sr16VolumesTest : public ::testing::Test {
 protected:
  Sr16VolumesTest() {
    server_.Route("POST /volumes", http::JsonResponse(200, R"({"gran": 120.5, "bonitet": "G14"})"));
  }

  Result<ValueMap> LookUpAStand() {
    return client_.LookupSr16VolumesForFeatures(
        {}, {{.Rings = {{{1, 1}, {1, 2}, {2, 2}, {1, 1}}}, .SpatialReference = {25833}}});
  }

  standin::HttpServer server_;
  Client client_{server_.url() + "/volumes"};
};

TEST_F(Sr16VolumesTest, PostsTheOutlinesIfThereAreAny) {
  EXPECT_EQ(client_.LookupSr16VolumesForFeatures({}, {}), ValueMap());
  EXPECT_EQ(LookUpAStand(), (ValueMap{{"gran", 120.5}, {"bonitet", "G14"}}));
  // Two lookups but one request: the empty list never reached the server.
  ASSERT_EQ(server_.RequestCount(), 1);
  EXPECT_EQ(server_.Requests()[0].body,
            R"([{"rings":[[[1,1],[1,2],[2,2],[1,1]]],"spatialReference":{"wkid":25833}}])");
}

TEST_F(Sr16VolumesTest, NamesEachFailure) {
  const std::pair<Fault, std::string> cases[] = {
      {Fault::WithStatus(404), "server returned status: 404 Not Found"},
      {Fault::WithStatus(200, "[1]"), "error unmarshaling response: "},
      {Fault::CutShort(), "error reading response body: "},
      {Fault::Drop(), "error making POST request: "},
  };
  for (const auto& [fault, error] : cases) {
    // One faulty exchange is enough, since the client does not try again.
    server_.Inject(fault.Once());
    EXPECT_THAT(LookUpAStand(), FailsWith(error));
  }
}

}  // namespace
}  // namespace ovra::sr16volumes
