// Builds a Report section by section, and renders it through a Mustache template to HTML and
// through the PDF generator service to PDF.
//
//   ReportBuilder builder = NewReportBuilder("Sluttrapport", "no", pdf_generator_url);
//   builder.WithHeaderRow("Oppdrag", "1234");
//   builder.WithFieldsSectionFromFeaturePBValuesAndPBFields("Planting", fields, col, values, true,
//                                                           {"_modified_Date"}, {})
//       .WithFieldUnit("area", "daa");
//   builder.WithTableSectionFromPBFeatures("Telling", {"plot", "count"}, features, false)
//       .WithSortByColumns({"plot"})
//       .WithSumRow({"count"}, true);
//   ASSIGN_OR_RETURN(std::string pdf, builder.RenderToPdf(template_url));
//
// No builder operation fails: a refused call is logged at error level and changes nothing. A
// section builder keeps pointing at its section, so it may still change it after later sections
// were appended. A builder, its report and its section builders belong to one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "documents/reports/report.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::reports {

using Names = std::vector<std::string>;

class ReportFieldsSectionBuilder {
 public:
  ReportFieldsSectionBuilder(std::shared_ptr<ReportSection> outer, std::string language);

  // A heading row. An empty header is refused.
  ReportFieldsSectionBuilder& WithAdditionalHeader(std::string_view header);
  // A title/value row without a section. An empty value is refused.
  ReportFieldsSectionBuilder& WithAdditionalField(std::string_view title,
                                                  std::string_view field_name,
                                                  std::string_view value);
  // Appends " UNIT" to the value of every row of the field that has one.
  ReportFieldsSectionBuilder& WithFieldUnit(std::string_view field_name, std::string_view unit);
  // Gives the rows of the field another title.
  ReportFieldsSectionBuilder& WithReplacedAliasForFieldName(std::string_view field_name,
                                                            std::string_view alias);
  // What the template shows when the section has no rows.
  ReportFieldsSectionBuilder& WithEmptyMessage(std::string_view message);

  const std::shared_ptr<ReportSection>& Outer() const { return outer_; }
  ReportFieldsSection& Section() const { return *outer_->Fields; }
  const std::string& Language() const { return language_; }

 private:
  std::shared_ptr<ReportSection> outer_;
  std::string language_;
};

class ReportTableSectionBuilder {
 public:
  ReportTableSectionBuilder(std::shared_ptr<ReportSection> outer, std::string language,
                            bool allow_flexible_headers);

  // Retitles the first column of the field.
  ReportTableSectionBuilder& WithReplacedAliasForFieldName(std::string_view field_name,
                                                           std::string_view alias);
  // Refused unless it has one cell per header.
  ReportTableSectionBuilder& WithAdditionalTableRow(std::vector<std::string> cells);
  // Stable; by the first name, then the next. Cells that read as numbers compare as numbers.
  ReportTableSectionBuilder& WithSortByColumns(const Names& field_names);
  template <class... Rest>
  ReportTableSectionBuilder& WithSortByColumns(std::string_view first, const Rest&... rest) {
    return WithSortByColumns(reports::Names{std::string(first), std::string(rest)...});
  }
  // Appends a row with the sums of the named columns and "Total" in the first column.
  ReportTableSectionBuilder& WithSumRow(const Names& field_names, bool skip_empty);

  const std::shared_ptr<ReportSection>& Outer() const { return outer_; }
  ReportTableSection& Section() const { return *outer_->Table; }
  const std::string& Language() const { return language_; }
  bool AllowFlexibleHeaders() const { return allow_flexible_headers_; }

 private:
  std::shared_ptr<ReportSection> outer_;
  std::string language_;
  bool allow_flexible_headers_ = false;
};

class ReportImageSectionBuilder {
 public:
  explicit ReportImageSectionBuilder(std::shared_ptr<ReportSection> outer);

  // A link shown under the image.
  ReportImageSectionBuilder& WithLink(std::string_view title, std::string_view href);

  ReportImageSection& Section() const { return *outer_->Image; }

 private:
  std::shared_ptr<ReportSection> outer_;
};

class ReportBuilder {
 public:
  // `language` "en" gives English yes/no words, every other code Norwegian ones. The PDF
  // generator's address is needed only for PDFs.
  ReportBuilder(std::string title, std::string language, std::string pdf_generator_url);

  // The model, for callers that fill it directly.
  Report& report() { return report_; }
  const Report& report() const { return report_; }
  const std::string& language() const { return language_; }
  const std::string& pdf_generator_url() const { return pdf_generator_url_; }

  ReportBuilder& WithHeaderRow(std::string_view title, std::string_view value);

  // One row per shown field of one feature: visible, not excluded, not a system field unless
  // included, with a value that is not blank. With `with_section_headings`, the layer's field
  // sections head their fields. `fields` is left sorted in report order.
  ReportFieldsSectionBuilder WithFieldsSectionFromFeaturePBValuesAndPBFields(
      std::string_view title, pb::PBFields& fields, const model::Collection& col,
      const pb::PBValues& values, bool with_section_headings, const Names& included_system_fields,
      const Names& excluded_fields);

  // A fields section without rows; its empty message is for WithEmptyMessage().
  ReportFieldsSectionBuilder WithEmptyFieldsSection(std::string_view title);

  // A section that the HTML fetched from `url` fills when the report is rendered.
  ReportBuilder& WithStaticHtmlSection(std::string_view url);

  ReportImageSectionBuilder WithImageSection(std::string_view b64, std::string_view format,
                                             std::optional<std::string> comment);

  // Columns with these titles and field names ("header-field-N" where the names run out).
  ReportTableSectionBuilder WithEmptyTableSection(std::string_view title,
                                                  const Names& header_titles,
                                                  const Names& field_names);

  // One column per named field that the features have, one row per feature.
  ReportTableSectionBuilder WithTableSectionFromPBFeatures(std::string_view title,
                                                           const Names& field_names,
                                                           const pb::PBFeatures& features,
                                                           bool allow_flexible_headers);

  // The report's JSON through the template, with the static sections pasted in. `client` loads the
  // template and the static sections.
  Result<std::string> RenderToHtmlWithInternetClient(std::string_view template_url,
                                                     http::InternetClient& client) const;
  // The HTML through the PDF generator, which gets a client of its own with a limit of 60 s. What
  // it answers below 300 is the PDF, unexamined, unless it is empty.
  Result<std::string> RenderToPdfWithInternetClient(std::string_view template_url,
                                                    http::InternetClient& client) const;
  // The same, with a new client with a limit of 60 s for the template too.
  Result<std::string> RenderToPdf(std::string_view template_url) const;

  // Writes the model to the log at debug level: its structure and titles, with every value, cell,
  // footer and comment shown as "<redacted>" (or empty when it is empty).
  void Log() const;

 private:
  std::shared_ptr<ReportSection> Append(ReportSection section);

  Report report_;
  std::string language_;
  std::string pdf_generator_url_;
};

ReportBuilder NewReportBuilder(std::string title, std::string language,
                               std::string pdf_generator_url);

// The key of a static work-instruction section: "arbeidsinstruks-" and the name in lower case,
// then "-" and the language unless that begins with "no".
std::string StaticHTMLTemplateKey(std::string_view name, std::string_view language);

}  // namespace ovra::reports
