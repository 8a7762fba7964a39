// Checks of PDF bytes with the system's tools, for tests: qpdf and pdftotext (Debian's qpdf and
// poppler-utils).
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::standin {

// Fails with qpdf's report when `qpdf --check` finds the file damaged.
Status QpdfCheck(std::string_view pdf);

// What pdftotext reads from the file, in UTF-8; with `layout`, as its option -layout lays it out.
Result<std::string> PdfToText(std::string_view pdf, bool layout = false);

// What `qpdf --json` reports of the file's form: its fields with their decoded values.
Result<std::string> QpdfJsonForm(std::string_view pdf);

// The file as `qpdf --qdf` writes it: every stream uncompressed, content streams readable.
Result<std::string> QpdfUncompressed(std::string_view pdf);

}  // namespace ovra::standin
