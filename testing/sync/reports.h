// The report routes of the sync server's stand-in: "GET /reports/{report}" for the reports
// "egenkontroll-allfields", "incidents", "planting-season" and "planting-season-periods". Each
// needs "X-OrgNum" (else 400) and answers, for "f=html" or "f=excel", the document that a test
// set, or a small HTML page naming the report and its query; for JSON, the table that a test set,
// or the report without rows.
//
//   server.reports().SetTable("incidents", R"({"incidents": {"rows": [...]}})");
//
// The sync server checks the bearer token. Threads may share it.
#pragma once

#include <map>
#include <string>

#include "base/http/message.h"
#include "base/task/guarded.h"
#include "testing/http/server.h"

namespace ovra::standin {

class SyncReports {
 public:
  void SetTable(const std::string& report, std::string json);
  void SetDocument(const std::string& report, std::string bytes);

  // The route's answer, for a caller whose bearer token is good.
  http::Response Answer(const Call& call);

 private:
  struct State {
    std::map<std::string, std::string> tables;
    std::map<std::string, std::string> documents;
  };
  task::Guarded<State> state_;
};

}  // namespace ovra::standin
