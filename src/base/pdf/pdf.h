// PDF documents: page counts, merging, and the work on forms: filling text fields, ticking
// checkboxes, stamping a picture onto a page and making pages of pictures. The one caller of qpdf.
// Damaged files are repaired where qpdf can, and fail otherwise; nothing is written to standard
// error. A document encrypted with the empty user password, as forms handed to the public are, is
// read decrypted, and what these write is not encrypted. Threads may call at once.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"

namespace ovra::pdf {

Result<int> PageCount(std::string_view document);

// One document: `first` with the pages of each of `rest` after its own, in order. The first
// document's catalogue stays, and with it its form fields, outlines and metadata.
Result<std::string> Merge(std::string_view first, std::span<const std::string_view> rest);

// --- Forms. Only the fields listed in the form's "Fields" are visited, not their child fields;
// a field's name is its partial name decoded (PDFDocEncoding or UTF-16), so that "År" matches
// however the form writes it.

struct FilledForm {
  std::string document;
  std::vector<std::string> filled;      // The fields given a value, in the form's order.
  std::vector<std::string> unwritable;  // Fields left as they were: the value is not UTF-8.
};

// Gives each text field whose name is a key of `values` that value (UTF-8), written as a UTF-16BE
// text string with a byte-order mark; drops the field's stored appearance and asks viewers to
// draw the form's fields anew. Written even when no field matched. Fails with "reading PDF: …",
// "PDF has no AcroForm", "PDF AcroForm has no Fields", "dereferencing Fields: …" and
// "writing PDF: …".
Result<FilledForm> FillTextFields(std::string_view document,
                                  const std::map<std::string, std::string>& values);

struct TickedForm {
  std::string document;  // The document given when nothing was ticked.
  std::vector<std::pair<std::string, std::string>> ticked;  // Name and on-state, in form order.
};

// Ticks each checkbox named in `names`: its value and appearance state become its "on" state,
// the name of its normal appearance that is not "Off" ("Yes" for a box without appearances). A
// document without a form or fields is given back as it is. Fails with "reading PDF for
// checkboxes: …", "dereferencing Fields: …" and "writing PDF with checkboxes: …".
Result<TickedForm> TickCheckboxes(std::string_view document, const std::set<std::string>& names);

// A picture to stamp, decoded from a PNG: 8-bit RGB samples and, unless it is opaque, an alpha
// channel that becomes the stamp's soft mask.
struct StampImage {
  int width = 0;
  int height = 0;
  std::string rgb;
  std::string alpha;
};
Result<StampImage> StampFromPng(std::string_view png);

// Where a stamp goes: on page `page` (from 1), its lower left corner `x`, `y` points from the
// lower left of the page's crop box, each pixel `scale` points wide, not rotated.
struct Placement {
  int page = 1;
  double x = 0;
  double y = 0;
  double scale = 1;
};

// The picture drawn over what the page shows. A page that is not there is an error.
Result<std::string> AddStamp(std::string_view document, const StampImage& stamp,
                             const Placement& placement);

// A document of A4 pages, one for each JPEG in order, embedded unchanged, scaled to `fill` of the
// page as far as it fits and centred. A picture that does not decode fails it.
Result<std::string> JpegPages(std::span<const std::string_view> jpegs, double fill = 0.9);

}  // namespace ovra::pdf
