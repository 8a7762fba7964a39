/*
 * Serves reports from two maps keyed by report name, one for JSON tables and one for documents,
 * both under one lock. The format parameter picks the map, and a name without an entry falls back
 * to a generated page or an empty table.
 */
#include "testing/sync/reports.h"

#include <string_view>
#include <utility>

#include "base/format/format.h"

namespace ovra::standin {
namespace {

// What the server answers for a report without rows.
std::string EmptyTable(std::string_view report) {
  constexpr std::pair<std::string_view, std::string_view> kEmpty[] = {
      {"egenkontroll-allfields",
       R"({"hogst": {"rows": []}, "lass": {"rows": []}, "egenkontroll": {"rows": []}})"},
      {"incidents", R"({"incidents": {"rows": []}})"},
      {"planting-season", R"({"plantingSeason": {"rows": []}})"},
      {"planting-season-periods", R"({"periods": []})"},
  };
  for (const auto& [name, json] : kEmpty) {
    if (name == report) return std::string(json);
  }
  // A report name that is not listed still gets valid JSON, not an error.
  return "{}";
}

}  // namespace

// The text is sent as it stands, without being parsed; a second call for the same report replaces
// the first.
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
  // Held until the response is built, because the iterators below point into the guarded maps.
  const auto state = state_.Lock();
  if (format == "html" || format == "excel") {
    // Both formats share one document per report.
    const auto document = state->documents.find(report);
    if (document != state->documents.end()) return http::TextResponse(200, document->second);
    return http::TextResponse(200, Sprintf("<html>%s %s</html>", report, call.url));
  }
  const auto table = state->tables.find(report);
  return http::JsonResponse(200, table == state->tables.end() ? EmptyTable(report) : table->second);
}

}  // namespace ovra::standin
