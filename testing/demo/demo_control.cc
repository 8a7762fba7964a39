/*
 * Answers three HTTP requests by calling straight into a DemoCompany. The handlers keep no state
 * of their own: they capture `this` and reach the company by reference, and ChangeAJob() does its
 * own locking.
 */
#include "testing/demo/demo_control.h"

#include "base/value/json.h"

namespace ovra::fixture {
namespace {

// A value that cannot be turned into JSON gives a 500 with the error's text.
http::Response Json(const Result<std::string>& json) {
  if (!json) return http::TextResponse(500, json.error().text());
  return http::JsonResponse(200, *json);
}

}  // namespace

DemoControl::DemoControl(DemoCompany& company) : company_(company) {
  server_.SetLogging(false);
  server_.Route("GET /code/{identifier}", [this](const standin::Call& call) {
    const int64_t code = company_.servers().auth().LastCode(call.Param("identifier"));
    // Zero stands for "no code", so it is not answered as one.
    if (code == 0) return http::TextResponse(404, "no code has been sent there");
    return http::TextResponse(200, Sprintf("%d", code));
  });
  server_.Route("POST /change",
                [this](const standin::Call&) { return Json(ToJson(company_.ChangeAJob())); });
  server_.Route("GET /attribute/{collection}/{id}/{name}", [this](const standin::Call& call) {
    return Json(ToJson(company_.servers().sync().Attribute(call.Param("collection"),
                                                           call.Param("id"), call.Param("name"))));
  });
}

}  // namespace ovra::fixture
