// Small PDF forms for tests, built with qpdf: A4 pages that show their fields' names, text fields
// and checkboxes in the catalogue's form, names written in PDFDocEncoding or in UTF-16, and a copy
// encrypted with an empty user password as forms handed to the public are. The real public forms
// cannot be had here; these carry the field names that the planner fills.
//
// A fault in a spec is a bug of the test: the builder aborts. Threads may build at once. The
// header is plain C++17, for the builder is compiled as such.
#pragma once

#include <string>
#include <vector>

namespace ovra::fixture {

struct FormField {
  enum class Kind { kText, kCheckbox };
  std::string name;  // UTF-8.
  Kind kind = Kind::kText;
  int page = 1;  // From 1.
  // A checkbox's "on" appearance; empty for a box without any appearances.
  std::string on_state = "Yes";
  // Child text fields under this one, which is then a parent without a type of its own.
  std::vector<std::string> kids;
  // More than one: the field's value is shown by that many widgets, one on each page from `page`.
  int widgets = 1;
};

struct FormSpec {
  std::vector<FormField> fields;
  int pages = 1;
  bool utf16_names = false;  // Else PDFDocEncoding.
  bool encrypted = false;    // An empty user password, an owner password of its own.
};

std::string BuildForm(const FormSpec& spec);

// The text fields of the road application, over three pages (the signature goes on the third),
// and a parent "Vedlegg" whose child is named like a field above.
FormSpec RoadApplicationForm();
// The text fields and checkboxes of the protection-forest notice on two pages; the box
// "hogstformFlatehogst" is ticked "Ja", "foryngNaturlig" has no appearances.
FormSpec VernskogForm();

}  // namespace ovra::fixture
