#include "testing/sync/reports.h"

#include "base/format/format.h"

namespace ovra::standin {

void SyncReports::SetTable(const std::string& report, std::string json) {
  state_.Lock()->tables[report] = std::move(json);
}

void SyncReports::SetDocument(const std::string& report, std::string bytes) {
  state_.Lock()->documents[report] = std::move(bytes);
}

http::Response SyncReports::Answer(const Call& call) {
  if (call.headers.Get("X-OrgNum").empty()) return http::TextResponse(400, "missing X-OrgNum");
  const std::string report = call.Param("report");
  const std::string format = call.QueryParameters().Get("f");
  const auto state = state_.Lock();
  if (format == "html" || format == "excel") {
    const auto document = state->documents.find(report);
    if (document != state->documents.end()) return http::TextResponse(200, document->second);
    return http::TextResponse(200, Sprintf("<html>%s %s</html>", report, call.url));
  }
  const auto table = state->tables.find(report);
  return http::JsonResponse(200, table == state->tables.end() ? "{}" : table->second);
}

}  // namespace ovra::standin
