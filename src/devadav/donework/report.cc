/*
 * Builds the done-work report for a job in two stages. buildTables reads the done work and makes
 * one section per feature, feeding each number into a list of aggregators as it goes, and then
 * turns those into a closing section of totals and ratios. CreateReport finds the configuration,
 * calls buildTables, fetches the template, renders it as Mustache and, if asked, posts the HTML to
 * the PDF generator. Aggregators are matched by name, and some names are titles in the current
 * language, so the language must stay the same throughout one build.
 */
#include "devadav/donework/report.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/cache/request_handler.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/strings.h"
#include "base/value/json_util.h"
#include "devadav/donework/done_work.h"
#include "devadav/jobs/company.h"
#include "geo/elevation/profile.h"
#include "geo/geometry/encoding.h"
#include "model/collection/read_values.h"
#include "model/collection/translate.h"
#include "model/collection/value_texts.h"

namespace ovra::donework {
namespace {

bool English() { return language::Current() == "en"; }

// Returns a reference to one of its arguments, so both must outlive the result; the callers here
// pass strings held by the configuration.
const std::string& ForLanguage(const std::string& norwegian, const std::string& english) {
  return English() ? english : norwegian;
}

// Running total for one name, shown either as a sum or as a mean. With no values added, Value
// gives 0, which also keeps the mean from dividing by zero, while result gives an empty text so
// that the report does not show a made-up 0.
struct Aggregator {
  std::string fieldName;
  bool average = false;  // Else a sum.
  double sum = 0;
  int64_t count = 0;

  void Add(double value) {
    sum += value;
    ++count;
  }
  double Value() const { return count == 0 ? 0 : average ? sum / static_cast<double>(count) : sum; }
  std::string result() const { return count == 0 ? "" : Sprintf("%.0f", Value()); }
};

// A field flagged both ways gets two aggregators, the sum before the mean. The order here is the
// order of the rows in the totals, and it decides which one a ratio finds. Section sums go by
// their title, since a product has no field name.
std::vector<Aggregator> newDoneWorkAggregators(const pb::ConfigDoneWorkReportConfig& config) {
  std::vector<Aggregator> aggregators;
  for (const auto& field : config.reportsumfields()) {
    if (field.aggregate()) aggregators.push_back({.fieldName = field.fieldname()});
    if (field.average()) aggregators.push_back({.fieldName = field.fieldname(), .average = true});
  }
  for (const auto& sum : config.sectionsums()) {
    const std::string& title = ForLanguage(sum.titleno(), sum.titleen());
    if (sum.averageintotaltable()) aggregators.push_back({.fieldName = title, .average = true});
    if (sum.sumintotaltable()) aggregators.push_back({.fieldName = title});
  }
  return aggregators;
}

// A value counts in every total of its name.
void AddTo(std::vector<Aggregator>& aggregators, std::string_view name, double value) {
  for (Aggregator& aggregator : aggregators) {
    if (aggregator.fieldName == name) aggregator.Add(value);
  }
}

// A ratio reads the first.
const Aggregator* Named(const std::vector<Aggregator>& aggregators, std::string_view name) {
  for (const Aggregator& aggregator : aggregators) {
    if (aggregator.fieldName == name) return &aggregator;
  }
  return nullptr;
}

std::string Label(const model::Collection& col, const std::string& name) {
  const pb::PBField* field = col.FieldForName(name);
  // Titles of section sums are usually not fields of the collection, so they fall through and are
  // shown as they are.
  return field == nullptr ? name : model::GetAliasForLan(*field, language::Current());
}

std::string Slope(const appstate::Snapshot& app, const model::DBFeature& feature) {
  const geometry::Geometry* geometry = feature.Geometry.Geometry();
  const auto* shape = geometry == nullptr ? nullptr : geometry->As<geometry::MultiPolygon>();
  // An empty text makes buildTables leave out the slope row; this covers features with no geometry
  // and those that are not multipolygons.
  if (shape == nullptr) return "";
  double slope = 0;
  auto profile = elevation::ElevationProfileForPolygon25833(
      elevation::DefaultClient(), &app.store(),
      geometry::NewAgsPolygonGeometryFromMultiGeom(*shape));
  if (profile) {
    slope = profile->percent();
  } else {
    log::Errorf("Unable to calc elevation profile: %v", profile.error());
  }
  // Above 10 the decimals are dropped: 12.3 is shown as "12", 8.26 as "8.3", and exactly 10 as
  // "10.0".
  return slope > 10 ? Sprintf("%.0f", slope) : Sprintf("%.1f", slope);
}

Result<std::string> Exchange(const appstate::Snapshot& app, http::Request request) {
  // The request is moved away in the next statement, so its text for the error message has to be
  // taken first.
  const std::string printed = request.String();
  ASSIGN_OR_RETURN(cache::CacheServerResponse answer,
                   app.store().HandleRequest(std::move(request)));
  http::Response response = cache::ToHttpResponse(std::move(answer));
  if (response.status != 200)
    return Errorf("%v got %v, expected %v", printed, response.status, 200);
  return std::move(response.body);
}

// Goes through Exchange, so an answer other than 200 fails the report and its body is never parsed
// as a template.
Result<std::string> getTemplate(const appstate::Snapshot& app,
                                const pb::ConfigDoneWorkReportConfig& config) {
  return Exchange(app,
                  cache::NewRequest("GET", "mapcache", config.templateurl(), cache::kWebNoCache));
}

// Every report is a new page: one the proxy kept would hand each job the first job's PDF.
Result<std::string> generatePdfIfNeeded(const appstate::Snapshot& app, std::string html) {
  // Each call posts the page, whatever the name suggests; CreateReport decides whether a PDF is
  // wanted.
  ASSIGN_OR_RETURN(const std::string generator, app.env().pdfGeneratorURL());
  http::Request request = cache::NewRequest("POST", "mapcache", generator, cache::kWebNoCache);
  request.body = std::move(html);
  return Exchange(app, std::move(request));
}

}  // namespace

Result<DoneWorkReportTables> buildTables(const appstate::Snapshot& app,
                                         const DoneWorkReportRequest& request,
                                         const pb::ConfigDoneWorkReportConfig& config) {
  // Without a job, the done work that is stored under no job would answer for it.
  if (request.GlobalID.empty()) return DoneWorkReportTables{};
  // Made before the features are read, because AddTo only adds to aggregators that already exist.
  std::vector<Aggregator> aggregators = newDoneWorkAggregators(config);
  ASSIGN_OR_RETURN(const DoneWorkWrap wrap,
                   ReadDoneWorkWrap(app, request.SubCollection, request.GlobalID));
  const model::Collection& col = *wrap.DWCol;
  DoneWorkReportTables report;
  for (const model::DBFeature& feature : wrap.DWFeatures) {
    const model::AttributeTexts texts = model::KeyValueStrings(col, feature.Values);
    // Gives an empty text for a name the feature has no text for, so the row keeps its label and
    // both of its cells.
    const auto text_of = [&](const std::string& name) {
      const auto found = texts.find(name);
      return found == texts.end() ? std::string() : found->second;
    };
    DoneWorkReportSection section;
    section.Headers = {
        {.Name = ForLanguage(config.sectiontitlekeyno(), config.sectiontitlekeyen()), .Width = 80},
        {.Name = text_of(config.sectiontitlefield()), .Width = 20}};
    if (config.includeslope()) {
      if (std::string slope = Slope(app, feature); !slope.empty()) {
        section.Rows.push_back({English() ? "Slope" : "Helningsgrad", std::move(slope)});
      }
    }
    for (const auto& field : config.fields()) {
      // Only names listed in fields or sectionsums are ever added to. A total configured for
      // another name stays without values and shows an empty cell.
      AddTo(aggregators, field.fieldname(),
            model::DoubleValueForAttrNameNoErr(col, feature.Values, field.fieldname()));
      section.Rows.push_back({Label(col, field.fieldname()), text_of(field.fieldname())});
    }
    for (const auto& sum : config.sectionsums()) {
      // With 300 in the first factor and 2 in the second the row shows 600, and the unrounded
      // product goes to the totals under the same title.
      const double product =
          model::DoubleValueForAttrNameNoErr(col, feature.Values, sum.factorfield1()) *
          model::DoubleValueForAttrNameNoErr(col, feature.Values, sum.factorfield2());
      const std::string& label = ForLanguage(sum.titleno(), sum.titleen());
      section.Rows.push_back({label, Sprintf("%.0f", product)});
      AddTo(aggregators, label, product);
    }
    report.Tables.push_back(std::move(section));
  }
  // Depends on the configuration, not on the data: a job without done work still gets this
  // section, with empty values.
  if (!aggregators.empty()) {
    DoneWorkReportSection totals;
    totals.Headers = {{.Name = English() ? "Totals" : "Totalt", .Width = 80},
                      {.Name = "", .Width = 20}};
    for (const Aggregator& aggregator : aggregators) {
      const char* kind = !aggregator.average ? " (sum)" : English() ? " (average)" : " (snitt)";
      totals.Rows.push_back({Label(col, aggregator.fieldName) + kind, aggregator.result()});
    }
    // The same list configures plain totals and ratios; a Norwegian alias marks a ratio, whichever
    // language is shown.
    for (const auto& field : config.reportsumfields()) {
      if (field.aliasno().empty()) continue;
      // Operands are looked up by name in the current language, because section sums are stored
      // under their translated titles. When a name has both a sum and a mean the sum is found, so
      // 800 over a sum of 400 gives "2".
      const Aggregator* numerator =
          Named(aggregators, ForLanguage(field.numeratorno(), field.numeratoren()));
      const Aggregator* denominator =
          Named(aggregators, ForLanguage(field.denominatorno(), field.denominatoren()));
      // A missing operand drops the row, and so does a denominator of zero, which includes one
      // that never received a value.
      if (numerator == nullptr || denominator == nullptr || denominator->Value() == 0) continue;
      totals.Rows.push_back({ForLanguage(field.aliasno(), field.aliasen()),
                             Sprintf("%.0f", numerator->Value() / denominator->Value())});
    }
    report.Tables.push_back(std::move(totals));
  }
  report.Title = ForLanguage(config.reporttitleno(), config.reporttitleen());
  return report;
}

Result<std::string> CreateReport(const appstate::Snapshot& app,
                                 const DoneWorkReportRequest& request, bool pdf) {
  // The configuration is looked up by the stands' collection, not by the job's.
  ASSIGN_OR_RETURN(const orgconfig::ConfigPtr config, jobs::orgConfig(app, request.SubCollection));
  if (config == nullptr || !config->has_doneworkreport()) {
    return Errorf("done-work report not configured for %v", request.SubCollection);
  }
  ASSIGN_OR_RETURN(const DoneWorkReportTables tables,
                   buildTables(app, request, config->doneworkreport()));
  ASSIGN_OR_RETURN(std::string source, getTemplate(app, config->doneworkreport()));
  Value data;
  // A failed conversion to JSON does not stop the report: the tables are logged and rendered from
  // ToValue instead.
  if (auto converted = ToJsonValue(tables)) {
    data = *std::move(converted);
  } else {
    log::Warnf("Unable to create struct arr of %v: %v", DebugStruct(tables), converted.error());
    data = ToValue(tables);
  }
  // Browsers do not display what is inside a script element, so the opening tag is removed for the
  // report to show. It must match to the letter. Each pass shortens the source, so the loop ends
  // once no such tag is left.
  for (size_t at;
       (at = source.find(R"(<script id="template" type="text/template">)")) != std::string::npos;) {
    source.erase(at, std::string_view(R"(<script id="template" type="text/template">)").size());
  }
  ASSIGN_OR_RETURN(const mustache::Template parsed, mustache::Template::Parse(source));
  ASSIGN_OR_RETURN(std::string html, parsed.Render(data));
  if (!pdf) return html;
  return generatePdfIfNeeded(app, std::move(html));
}

}  // namespace ovra::donework
