// The document model of every printed report: a header and an ordered list of sections, each of
// one of four kinds (fields, table, image, static HTML).
//
// A report is handed to its Mustache template as JSON, so the JSON keys of these records are the
// names that templates use. "FieldName" and "Section" are written with a capital first letter, and
// are null when absent; the other optional texts are left out when absent.
//
// Sections and their contents are held by shared_ptr so that a section builder keeps reaching its
// section after later ones are appended. A report belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::reports {

// A row of a fields section or of the header: either a heading row (only `Header` set) or a
// title/value row.
struct ReportTitleValueRow {
  std::optional<std::string> Header;
  std::optional<std::string> FieldName;  // The feature field the row shows.
  std::optional<int64_t> Section;        // That field's section id.
  std::optional<std::string> Title;
  std::optional<std::string> Value;
};
RECORD(ReportTitleValueRow) = {
    FIELD(Header, "rowHeader", kOmitAbsent),
    FIELD(FieldName, "FieldName"),
    FIELD(Section, "Section"),
    FIELD(Title, "title", kOmitAbsent),
    FIELD(Value, "value", kOmitAbsent),
};

struct ReportHeader {
  std::string Title;
  std::vector<ReportTitleValueRow> Rows;
};
RECORD(ReportHeader) = {
    FIELD(Title, "title"),
    FIELD(Rows, "rows"),
};

struct ReportFieldsSection {
  std::string Title;
  std::vector<ReportTitleValueRow> Rows;
  std::string EmptyMessage;  // For the template to show when there are no rows.
  std::vector<std::string> Footers;
};
RECORD(ReportFieldsSection) = {
    FIELD(Title, "title"),
    FIELD(Rows, "rows"),
    FIELD(EmptyMessage, "emptyMessage"),
    FIELD(Footers, "footers", kOmitEmpty),
};

struct ReportTableHeader {
  std::string Title;
  std::optional<std::string> FieldName;  // The feature field whose values fill the column.
};
RECORD(ReportTableHeader) = {
    FIELD(Title, "title"),
    FIELD(FieldName, "FieldName"),
};

// One cell per header.
struct ReportTableRow {
  std::vector<std::string> Cells;
};
RECORD(ReportTableRow) = {
    FIELD(Cells, "cells", kOmitEmpty),
};

struct ReportTableSection {
  std::optional<std::string> Title;
  int64_t Columns = 0;
  std::vector<ReportTableHeader> Headers;
  std::optional<std::vector<ReportTableRow>> Rows;  // Null until a row is added, in some tables.
  std::string EmptyMessage;
  std::vector<std::string> Footers;

  // The rows, created empty when there were none.
  std::vector<ReportTableRow>& MutableRows() { return Rows ? *Rows : Rows.emplace(); }
};
RECORD(ReportTableSection) = {
    FIELD(Title, "title", kOmitAbsent),  FIELD(Columns, "columns"),
    FIELD(Headers, "headers"),           FIELD(Rows, "rows"),
    FIELD(EmptyMessage, "emptyMessage"), FIELD(Footers, "footers", kOmitEmpty),
};

struct ReportLink {
  std::string Title;
  std::string HRef;
};
RECORD(ReportLink) = {
    FIELD(Title, "title"),
    FIELD(HRef, "href"),
};

struct ReportImageSection {
  std::string B64;     // The image bytes in base64.
  std::string Format;  // "jpg", "png".
  std::optional<std::string> Comment;
  std::vector<ReportLink> Links;
};
RECORD(ReportImageSection) = {
    FIELD(B64, "b64"),
    FIELD(Format, "format"),
    FIELD(Comment, "comment", kOmitAbsent),
    FIELD(Links, "links"),
};

// The template writes `PlaceholderKey` where the HTML fetched from `Url` belongs.
struct ReportStaticHtmlSection {
  std::string PlaceholderKey;
  std::string Url;
};
RECORD(ReportStaticHtmlSection) = {
    FIELD(PlaceholderKey, "placeholderKey"),
    FIELD(Url, "url"),
};

// Exactly one of the four is set.
struct ReportSection {
  std::shared_ptr<ReportFieldsSection> Fields;
  std::shared_ptr<ReportTableSection> Table;
  std::shared_ptr<ReportImageSection> Image;
  std::shared_ptr<ReportStaticHtmlSection> StaticHtml;
};
RECORD(ReportSection) = {
    FIELD(Fields, "fields", kOmitEmpty),
    FIELD(Table, "table", kOmitEmpty),
    FIELD(Image, "image", kOmitEmpty),
    FIELD(StaticHtml, "staticHtml", kOmitEmpty),
};

struct Report {
  ReportHeader Header;
  std::vector<std::shared_ptr<ReportSection>> Sections;  // In the order they are printed.
};
RECORD(Report) = {
    FIELD(Header, "header"),
    FIELD(Sections, "sections"),
};

}  // namespace ovra::reports
