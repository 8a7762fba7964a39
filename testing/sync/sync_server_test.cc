#include "testing/sync/sync_server.h"

#include <google/protobuf/text_format.h>

#include "base/http/client.h"
#include "sync/server/errors.h"
#include "testing/check/check.h"
#include "testing/collection/collection.h"

namespace ovra::standin {
namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own server and the same
// three entries.
class SyncServerTest : public ::testing::Test {
 protected:
  SyncServerTest() {
    server_.SetLayer("C", fixture::LayerWith({{"job"}, {"year", "Integer"}}));
    // Each push takes a higher version, so the entries page in the order a, b, gone. Only a has a
    // geometry, which the extent filter relies on.
    server_.Put("C", "a", {{"job", "plant"}, {"year", 9}}, geometry::Point{5, 5});
    server_.Put("C", "b", {{"job", "clear"}, {"year", 10}});
    server_.Delete("C", "gone");
  }

  static pb::PBSyncInput Input(const std::string& more) {
    pb::PBSyncInput input;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(more, &input)) << more;
    // Set after the parse, which clears the message first. A test that wants another collection
    // has to change it on the result.
    input.set_collection("C");
    input.set_clientid("c");
    return input;
  }

  // "i" for the layer document, the rows, "-ID" for the deletes, "+" for more. Moves the input on.
  std::string Pull(pb::PBSyncInput& input) {
    const pb::PBSyncOutput output = client_->PerformSync({}, input).value();
    *input.mutable_prevsynclastobject() = output.lastobject();
    std::string page = output.infojson().empty() ? "" : "i ";
    for (const auto& feature : output.features()) page += feature.geometry().globalid();
    for (const auto& global_id : output.deletes()) page += "-" + global_id;
    return output.moreresults() ? page + "+" : page;
  }

  SyncServer server_;
  // Declared after the server because its initializer uses it; it is also destroyed first.
  std::shared_ptr<syncserver::WiredSyncServerClientWithAuth> client_ = server_.NewClient();
};

TEST_F(SyncServerTest, PagesEchoesAndLayerChanges) {
  pb::PBSyncInput input = Input("BatchSize: 2");
  // Three entries with a batch size of 2 make one full page with more to come, then a page with
  // the delete alone.
  EXPECT_EQ(Pull(input), "i ab+");
  EXPECT_EQ(Pull(input), "-gone");
  EXPECT_EQ(Pull(input), "");

  // The push turns the delete into an object and the object a into a delete. Both lie after the
  // delimiter, so they come back at once, while b does not. Pull() writes rows before deletes,
  // hence "gone-a".
  input.add_features()->mutable_geometry()->set_globalid("gone");
  input.add_deletes("a");
  EXPECT_EQ(Pull(input), "gone-a");
  EXPECT_THAT(server_.Deletes("C"), ::testing::ElementsAre("a"));

  // The input is reused, so without clearing it the next pull would push the same changes again
  // and get them back.
  input.clear_features();
  input.clear_deletes();
  server_.SetLayer("C", fixture::LayerWith({{"job"}}));
  EXPECT_EQ(Pull(input), "i ");
  EXPECT_EQ(Pull(input), "");
  // The largest version still brings the layer document, but no entry can come after it.
  input = Input("PrevSyncLastObject { ObjectVersion: 9223372036854775807 }");
  EXPECT_EQ(Pull(input), "i ");
}

TEST_F(SyncServerTest, Filters) {
  // The first two cases differ in how entries combine: one match is enough for an attribute query
  // (year 9 finds a), whereas required values must all match, and no row has both "clear" and 9.
  // In the group, the unknown key matches nothing and the nested group finds b.
  const std::pair<std::string, std::string> kCases[] = {
      {"AttributeQueryFilter [{Key: 'job' stringVal: 'x'}, {Key: 'year' int32Val: 9}]", "a"},
      {"RequiredValueFilter [{Key: 'job' stringVal: 'clear'}, {Key: 'year' int32Val: 9}]", ""},
      {"RequiredValueFilter {Key: 'year' operator: '>' int32Val: 9}", "b"},
      {"AttributeQueryFilter {Key: 'job' containsStringVal: 'lea'}", "b"},
      {"AttributeQueryFilter {Key: 'globalid' operator: 'anyOf' anyOfVal: ['a', 'b']}", "ab"},
      {"FilterGroup {operator: OR filters {Key: 'none'} groups {filters {Key: 'year' int32Val: "
       "10}}}",
       "b"},
      {"Extent {Xmax: 9 Ymax: 9}", "a"},
  };
  for (const auto& [filter, rows] : kCases) {
    pb::PBSyncInput input = Input("Filter {" + filter + "}");
    EXPECT_EQ(Pull(input), "i " + rows + "-gone") << filter;
  }
}

TEST_F(SyncServerTest, BatchesCountersAndTokens) {
  pb::PBSyncBatchInput batch;
  for (const std::string name : {"C", "Unknown"}) {
    pb::PBSyncBatchItemInput& item = *batch.add_items();
    item.set_requestid(name);
    *item.mutable_input() = Input("");
    item.mutable_input()->set_collection(name);
  }
  ASSERT_OK_AND_ASSIGN(const auto answers, client_->PerformSyncBatch({}, batch));
  // The unknown collection was asked for second but is answered first, so answers cannot be
  // matched to requests by position.
  EXPECT_EQ(answers.items(0).error().code(), pb::PBSyncBatchItemError::NOT_FOUND);
  EXPECT_EQ(answers.items(1).output().features_size(), 2);
  server_.DisableBatches();
  EXPECT_TRUE(client_->PerformSyncBatch({}, batch).error().Is(syncserver::ErrSyncBatchDisabled));

  server_.SetNextAtomicInt("C", 41);
  EXPECT_EQ(client_->GetAtomicInt({}, "C").value(), 41);
  // A second client gets 42, not 41: the counter belongs to the collection and is shared by its
  // clients.
  EXPECT_EQ(server_.NewClient()->GetAtomicInt({}, "C").value(), 42);

  server_.SetTokenCheck([](std::string_view token) { return token == "another"; });
  EXPECT_THAT(client_->Ping({}), FailsWith("401"));
}

// The relay wants the bearer of the sync server, "BearerSource: oq" and JSON.
TEST(SkogfondRelay, ChecksTheCallerAndTheBody) {
  SyncServer server;
  http::Client client;
  // Takes each checked part as an argument, so that a call can spoil one and keep the rest good.
  const auto post = [&](std::string token, std::string source, std::string type, std::string body) {
    http::Request request{.method = "POST", .url = server.url() + "/skogfond/1", .body = body};
    request.headers.SetBearerToken(token);
    request.headers.Set("BearerSource", source);
    request.headers.Set("Content-Type", type);
    return client.Do(std::move(request)).value().status;
  };
  const std::string good = R"({"leveranse_ID": "1", "skogeier": [{"vedlegg": "JVBERg=="}]})";
  EXPECT_EQ(post("other", "oq", "application/json", good), 401);
  EXPECT_EQ(post(std::string(SyncServer::kToken), "vsys", "application/json", good), 401);
  EXPECT_EQ(post(std::string(SyncServer::kToken), "oq", "text/plain", good), 415);
  EXPECT_EQ(post(std::string(SyncServer::kToken), "oq", "application/json", "{"), 400);
  EXPECT_EQ(post(std::string(SyncServer::kToken), "oq", "application/json",
                 R"({"skogeier": [{"vedlegg": "%%%"}]})"),
            400);
  // None of the five refused requests has been recorded.
  EXPECT_TRUE(server.skogfond().Applications().empty());
  EXPECT_EQ(post(std::string(SyncServer::kToken), "oq", "application/json", good), 200);
  // The same body a second time is answered 208 instead of 200.
  EXPECT_EQ(post(std::string(SyncServer::kToken), "oq", "application/json", good), 208);
  server.skogfond().QueueAnswer(SkogfondRelay::UpstreamError());
  EXPECT_EQ(post(std::string(SyncServer::kToken), "oq", "application/json", good), 502);
  // The repeat and the one answered 502 are recorded too, so the count is 3. The attachment is
  // kept decoded from its base64.
  ASSERT_EQ(server.skogfond().Applications().size(), 3);
  EXPECT_EQ(server.skogfond().Applications()[0].invoices, std::vector<std::string>{"%PDF"});
}

}  // namespace
}  // namespace ovra::standin
