/*
 * Drives a StaticFiles server through an HTTP client, with one path that was put and one that was
 * not. The faults are tried in turn on the same path, each cleared before the next is set. The
 * counts at the end cover the whole sequence, so a request added anywhere above changes them.
 */
#include "testing/static_files/static_files.h"

#include <gmock/gmock.h>

#include "base/http/client.h"
#include "testing/check/check.h"

namespace ovra::standin {
namespace {

TEST(StaticFiles, ServesWhatWasPutAndCountsTheRequests) {
  StaticFiles files;
  files.Put("/forms/LDIR-902.pdf", "%PDF-1.7 skjema");
  auto client = std::make_unique<http::Client>();
  ASSERT_OK_AND_ASSIGN(const http::Response form,
                       client->Do({.url = files.url() + "/forms/LDIR-902.pdf"}));
  EXPECT_EQ(form.status, 200);
  EXPECT_EQ(form.body, "%PDF-1.7 skjema");
  EXPECT_EQ(form.headers.Get("Content-Type"), "application/pdf");

  ASSERT_OK_AND_ASSIGN(const http::Response missing,
                       client->Do({.url = files.url() + "/forms/vernskog-template.pdf"}));
  EXPECT_EQ(missing.status, 404);

  files.Fail("/forms/LDIR-902.pdf", StaticFileFailure::kServerError);
  ASSERT_OK_AND_ASSIGN(const http::Response failed,
                       client->Do({.url = files.url() + "/forms/LDIR-902.pdf"}));
  EXPECT_EQ(failed.status, 500);
  files.ClearFaults();
  files.Fail("/forms/LDIR-902.pdf", StaticFileFailure::kNoPdf);
  ASSERT_OK_AND_ASSIGN(const http::Response html,
                       client->Do({.url = files.url() + "/forms/LDIR-902.pdf"}));
  EXPECT_EQ(html.status, 200);
  EXPECT_THAT(html.body, ::testing::StartsWith("<html>"));
  files.ClearFaults();
  files.Fail("/forms/LDIR-902.pdf", StaticFileFailure::kCutShort);
  // A body that ends early has to surface as an error of the call, not as a response with a
  // shortened body.
  EXPECT_FALSE(client->Do({.url = files.url() + "/forms/LDIR-902.pdf"}));

  // One plain answer and three faulty ones: requests that were made to fail count too.
  EXPECT_EQ(files.Count("/forms/LDIR-902.pdf"), 4u);
  EXPECT_EQ(files.Count("/forms/vernskog-template.pdf"), 1u);
}

}  // namespace
}  // namespace ovra::standin
