// Renders a report with one large table, sorted and summed, through a template to HTML, against
// the floor of writing the same report's JSON.
//
//   reports.render_ratio  rendering 10,000 rows over writing their JSON
//   reports.growth        rendering 10,000 rows over rendering 1,000
#include <cstdio>
#include <cstdlib>

#include "base/format/format.h"
#include "base/http/internet_client.h"
#include "base/value/json.h"
#include "bench/reports/rendering.h"
#include "documents/reports/builder.h"
#include "testing/bench/timing.h"

namespace ovra::reports {
namespace {

constexpr int kRounds = 7;

constexpr char kTemplate[] = R"(<html><body><h1>{{header.title}}</h1>
{{#sections}}{{#table}}<h2>{{title}}</h2><table>
<tr>{{#headers}}<th>{{title}}</th>{{/headers}}</tr>
{{#rows}}<tr>{{#cells}}<td>{{.}}</td>{{/cells}}</tr>
{{/rows}}</table>{{/table}}{{/sections}}
</body></html>
)";

// Eight columns: a plot name, a date, a tree kind, a comment and four numbers.
std::vector<std::vector<std::string>> Rows(int count) {
  constexpr const char* kKinds[] = {"Gran", "Furu", "Bjørk", "Sitka"};
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < count; ++i) {
    const int shuffled = (i * 7919) % count;
    rows.push_back({Sprintf("Flate %d", shuffled % 97),
                    Sprintf("2024-05-%02d 10:00:00", 1 + i % 28), kKinds[i % 4],
                    "Plantet etter markberedning <ok> & kontrollert",
                    std::to_string(100 + shuffled % 900), Sprintf("%.2f", (shuffled % 1000) / 7.0),
                    std::to_string(i % 13), Sprintf("%.1f", (i % 50) / 4.0)});
  }
  return rows;
}

ReportBuilder SortedSummedReport(const std::vector<std::vector<std::string>>& rows) {
  ReportBuilder builder = NewReportBuilder("Kontrolltelling", "no", "");
  ReportTableSectionBuilder table = builder.WithEmptyTableSection(
      "Tellinger", {"Flate", "Dato", "Treslag", "Kommentar", "Planter", "Areal", "Døde", "Timer"},
      {"plot", "date", "kind", "comment", "plants", "area", "dead", "hours"});
  for (const std::vector<std::string>& row : rows) table.WithAdditionalTableRow(row);
  table.WithSortByColumns("plot", "plants").WithSumRow({"plants", "area", "dead", "hours"}, true);
  return builder;
}

// The best of a few rounds of `write()`, which answers the size of what it wrote.
template <class Write>
double WriteSeconds(const Write& write) {
  return fixture::BestSeconds(kRounds, [&] {
    if (write() == 0) std::abort();
  });
}

// Sorting, summing and rendering, from the rows on.
double RenderSeconds(const std::vector<std::vector<std::string>>& rows,
                     http::InternetClient& templates) {
  return WriteSeconds([&] {
    const ReportBuilder builder = SortedSummedReport(rows);
    return builder
        .RenderToHtmlWithInternetClient("https://config.invalid/rapporter/b/t.html", templates)
        .value()
        .size();
  });
}

}  // namespace

void MeasureRendering() {
  fixture::SilenceLog();
  http::FunctionClient templates(
      [](http::Request) -> Result<http::Response> { return http::Response{.body = kTemplate}; });
  const std::vector<std::vector<std::string>> small = Rows(1000);
  const std::vector<std::vector<std::string>> large = Rows(10000);

  const ReportBuilder written = SortedSummedReport(large);
  const double json = WriteSeconds([&] { return ToJson(written.report()).value().size(); });
  const double render_small = RenderSeconds(small, templates);
  const double render_large = RenderSeconds(large, templates);

  std::printf("reports.json_ms %.1f\n", json * 1000);
  std::printf("reports.render_1000_ms %.1f\n", render_small * 1000);
  std::printf("reports.render_10000_ms %.1f\n", render_large * 1000);
  std::printf("reports.render_ratio %.2f\n", render_large / json);
  std::printf("reports.growth %.2f\n", render_large / render_small);
}

}  // namespace ovra::reports
