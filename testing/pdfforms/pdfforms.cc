// Built as C++17 (see CMakeLists.txt). The transition level must be set before any qpdf header.
#define POINTERHOLDER_TRANSITION 4

#include "testing/pdfforms/pdfforms.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>

namespace ovra::fixture {
namespace {

using Handle = QPDFObjectHandle;

constexpr double kWidth = 595.28;
constexpr double kHeight = 841.89;
constexpr double kRowHeight = 34;

Handle Name(const std::string& name) { return Handle::newName(name); }
Handle Rect(double llx, double lly, double urx, double ury) {
  return Handle::newFromRectangle(Handle::Rectangle(llx, lly, urx, ury));
}

// Builds one document from one spec and serves for a single Build(). Fields draw their labels and
// add their widgets to the collected Page entries, and the pages' content is written from these at
// the end. Handles are shared references, so a dictionary changed through one copy is changed for
// the others. The spec is held by reference and must outlive the builder.
class Builder {
 public:
  explicit Builder(const FormSpec& spec) : spec_(spec) { pdf_.emptyPDF(); }

  std::string Build() {
    // Fields look their page up by number, so all pages must exist before the first field.
    for (int page = 1; page <= spec_.pages; ++page) AddPage(page);
    fields_ = Handle::newArray();
    for (const FormField& field : spec_.fields) AddField(field);
    // One indirect object serves the form and all pages. WinAnsiEncoding matches the bytes that
    // Text() writes.
    Handle font = pdf_.makeIndirectObject(Handle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    Handle resources = Handle::newDictionary();
    Handle fonts = Handle::newDictionary();
    fonts.replaceKey("/Helv", font);
    // What viewers draw a ticked box with.
    fonts.replaceKey("/ZaDb", pdf_.makeIndirectObject(Handle::parse(
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>")));
    resources.replaceKey("/Font", fonts);
    Handle acroform = Handle::newDictionary();
    acroform.replaceKey("/Fields", fields_);
    acroform.replaceKey("/DR", resources);
    // The default appearance names its font by the key in /DR, so "/Helv" must stay the same in
    // both.
    acroform.replaceKey("/DA", Handle::newString("/Helv 10 Tf 0 g"));
    pdf_.getRoot().replaceKey("/AcroForm", pdf_.makeIndirectObject(acroform));
    // Labels and annotations are complete by now; a row added after this would be missing from the
    // page's content.
    for (int page = 1; page <= spec_.pages; ++page) FinishPage(page, font);
    return Write();
  }

 private:
  struct Page {
    Handle object;
    Handle annotations;
    std::string labels;  // The page's content: the names of its fields.
    int rows = 0;
  };

  void AddPage(int number) {
    Handle page = pdf_.makeIndirectObject(Handle::newDictionary());
    page.replaceKey("/Type", Name("/Page"));
    page.replaceKey("/MediaBox", Rect(0, 0, kWidth, kHeight));
    Page entry{page, Handle::newArray(), "", 0};
    entry.labels = Text(40, kHeight - 50, 14, "Skjema side " + std::to_string(number));
    pages_[number] = entry;
    QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(page), false);
  }

  void FinishPage(int number, Handle font) {
    Page& page = pages_.at(number);
    Handle fonts = Handle::newDictionary();
    fonts.replaceKey("/Helv", font);
    Handle resources = Handle::newDictionary();
    resources.replaceKey("/Font", fonts);
    page.object.replaceKey("/Resources", resources);
    page.object.replaceKey("/Annots", page.annotations);
    page.object.replaceKey("/Contents", pdf_.newStream(page.labels));
  }

  // Draws one line of text from a baseline point. Characters outside Windows-1252 become "?", and
  // parentheses and backslashes are escaped because they have a meaning inside a PDF string: "(L)"
  // is written as "\(L\)".
  static std::string Text(double x, double y, int size, const std::string& utf8) {
    std::string escaped;
    for (char c : QUtil::utf8_to_win_ansi(utf8, '?')) {
      if (c == '(' || c == ')' || c == '\\') escaped += '\\';
      escaped += c;
    }
    return "BT /Helv " + std::to_string(size) + " Tf " + QUtil::double_to_string(x, 2) + " " +
           QUtil::double_to_string(y, 2) + " Td (" + escaped + ") Tj ET\n";
  }

  // The field's name as the form writes it.
  Handle EncodedName(const std::string& utf8) const {
    // The conversion puts a byte order mark in front, by which readers tell UTF-16 from
    // PDFDocEncoding.
    if (spec_.utf16_names) return Handle::newString(QUtil::utf8_to_utf16(utf8));
    std::string pdf_doc;
    // No "?" here as in the labels: a name changed silently would no longer match the one a test
    // fills.
    if (!QUtil::utf8_to_pdf_doc(utf8, pdf_doc)) Fail("name not in PDFDocEncoding: " + utf8);
    return Handle::newString(pdf_doc);
  }

  // The next row of `page`: its label drawn, the rectangle of its field answered.
  Handle NextRow(int number, const std::string& label, double field_width) {
    // Checked before the map lookup, so that a wrong page number ends with a message. Place()
    // looks the page up unchecked, and its callers run this first.
    if (pages_.count(number) == 0) Fail("no page " + std::to_string(number));
    Page& page = pages_.at(number);
    // Rows go down from the top: the first at 841.89 - 90 = 751.89, the second at 717.89. The
    // 23rd, at 3.89, is the last one above the bottom edge.
    const double y = kHeight - 90 - kRowHeight * page.rows++;
    page.labels += Text(40, y + 6, 10, label);
    return Rect(260, y, 260 + field_width, y + 20);
  }

  Handle Appearance(const std::string& drawing, double width, double height) {
    Handle stream = pdf_.newStream(drawing);
    Handle dict = stream.getDict();
    dict.replaceKey("/Type", Name("/XObject"));
    dict.replaceKey("/Subtype", Name("/Form"));
    dict.replaceKey("/BBox", Rect(0, 0, width, height));
    return stream;
  }

  // A widget of the field on `page`, added to the page's annotations.
  void Place(Handle widget, int page, Handle rect) {
    widget.replaceKey("/Type", Name("/Annot"));
    widget.replaceKey("/Subtype", Name("/Widget"));
    widget.replaceKey("/Rect", rect);
    widget.replaceKey("/P", pages_.at(page).object);
    // 4 is the Print flag: the widget shows on paper as well as on screen.
    widget.replaceKey("/F", Handle::newInteger(4));
    pages_.at(page).annotations.appendItem(widget);
  }

  // With one widget, field and widget share one dictionary. With more, the field holds type, name
  // and default appearance, and the widgets under /Kids hold their place and look, taking the rest
  // from /Parent.
  Handle TextField(const std::string& name, int page, int widgets) {
    Handle field = pdf_.makeIndirectObject(Handle::newDictionary());
    field.replaceKey("/FT", Name("/Tx"));
    field.replaceKey("/T", EncodedName(name));
    field.replaceKey("/DA", Handle::newString("/Helv 10 Tf 0 g"));
    // A stored appearance of the empty field: a filled one must drop it.
    const std::string blank = "/Tx BMC q 0.85 g 0 0 280 20 re f Q EMC\n";
    if (widgets <= 1) {
      Handle normal = Handle::newDictionary();
      normal.replaceKey("/N", Appearance(blank, 280, 20));
      field.replaceKey("/AP", normal);
      Place(field, page, NextRow(page, name, 280));
      return field;
    }
    Handle kids = Handle::newArray();
    // Widget i goes on page + i: page 1 with two widgets uses pages 1 and 2, and both must exist.
    for (int i = 0; i < widgets; ++i) {
      Handle widget = pdf_.makeIndirectObject(Handle::newDictionary());
      widget.replaceKey("/Parent", field);
      Handle normal = Handle::newDictionary();
      normal.replaceKey("/N", Appearance(blank, 280, 20));
      widget.replaceKey("/AP", normal);
      Place(widget, page + i, NextRow(page + i, name, 280));
      kids.appendItem(widget);
    }
    field.replaceKey("/Kids", kids);
    return field;
  }

  // The keys under /N are the box's states, here /Off and the name from the spec. "Ja" gives /Ja,
  // and a filler ticks the box by setting /V and /AS to that name.
  Handle Checkbox(const FormField& spec) {
    Handle field = pdf_.makeIndirectObject(Handle::newDictionary());
    field.replaceKey("/FT", Name("/Btn"));
    field.replaceKey("/T", EncodedName(spec.name));
    field.replaceKey("/V", Name("/Off"));
    // Without a state name there is no key to draw under, so /AP and /AS are both left out and the
    // box has just its value /Off.
    if (!spec.on_state.empty()) {
      Handle normal = Handle::newDictionary();
      normal.replaceKey("/" + spec.on_state,
                        Appearance("q 0 G 2 w 3 3 m 15 15 l S 3 15 m 15 3 l S Q\n", 18, 18));
      normal.replaceKey("/Off", Appearance("q 0 G 1 w 0.5 0.5 17 17 re S Q\n", 18, 18));
      Handle appearances = Handle::newDictionary();
      appearances.replaceKey("/N", normal);
      field.replaceKey("/AP", appearances);
      field.replaceKey("/AS", Name("/Off"));
    }
    Handle rect = NextRow(spec.page, spec.name, 18);
    Place(field, spec.page, rect);
    return field;
  }

  // A field with kids becomes a parent with just a name and those kids; its kind, widgets and
  // on_state are not read then. The order of the spec is the order of /Fields and, on each page,
  // of the rows.
  void AddField(const FormField& spec) {
    if (!spec.kids.empty()) {
      Handle parent = pdf_.makeIndirectObject(Handle::newDictionary());
      parent.replaceKey("/T", EncodedName(spec.name));
      Handle kids = Handle::newArray();
      for (const std::string& kid : spec.kids) {
        Handle child = TextField(kid, spec.page, 1);
        // The link up gives the child its full name, "Vedlegg.Kommune" in the road form, which
        // keeps it apart from the "Kommune" on page 1.
        child.replaceKey("/Parent", parent);
        kids.appendItem(child);
      }
      parent.replaceKey("/Kids", kids);
      fields_.appendItem(parent);
      return;
    }
    fields_.appendItem(spec.kind == FormField::Kind::kCheckbox
                           ? Checkbox(spec)
                           : TextField(spec.name, spec.page, spec.widgets));
  }

  std::string Write() {
    QPDFWriter writer(pdf_);
    writer.setOutputMemory();
    if (spec_.encrypted) {
      // The empty user password lets the file open without asking. The flags grant all
      // permissions, and the last one encrypts the metadata too.
      writer.setR6EncryptionParameters("", "eier", true, true, true, true, true, true,
                                       qpdf_r3p_full, true);
    }
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  }

  [[noreturn]] static void Fail(const std::string& message) {
    std::fprintf(stderr, "pdfforms: %s\n", message.c_str());
    std::abort();
  }

  const FormSpec& spec_;
  QPDF pdf_;
  std::map<int, Page> pages_;
  Handle fields_;
};

FormField TextSpec(const char* name, int page) {
  FormField field;
  field.name = name;
  field.page = page;
  return field;
}

FormField Box(const char* name, const char* on_state) {
  FormField field;
  field.name = name;
  field.kind = FormField::Kind::kCheckbox;
  field.page = 2;
  field.on_state = on_state;
  return field;
}

}  // namespace

std::string BuildForm(const FormSpec& spec) {
  // qpdf reports faults by exceptions; they end the process as Fail() does, so callers get a whole
  // form or none.
  try {
    return Builder(spec).Build();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pdfforms: %s\n", e.what());
    std::abort();
  }
}

FormSpec RoadApplicationForm() {
  FormSpec spec;
  spec.pages = 3;
  for (const char* name : {"År", "Kommune", "Gnrbnrfnr", "Organisasjonsnrfødselsnr", "Telefonnr",
                           "Epostadresse", "Adresse", "Postnr", "Poststed"}) {
    spec.fields.push_back(TextSpec(name, 1));
  }
  FormField applicant = TextSpec("Søkerens navn", 1);
  applicant.widgets = 2;  // Also at the top of page 2.
  spec.fields.push_back(applicant);
  for (const char* name : {"Totalareal dekar", "Prodskog dekar", "Skogbruk",
                           "Delsum landbruksinteresser (L)", "Totalsum L  P  100"}) {
    spec.fields.push_back(TextSpec(name, 2));
  }
  FormField attachments = TextSpec("Vedlegg", 3);
  attachments.kids = {"Kommune"};
  spec.fields.push_back(attachments);
  return spec;
}

FormSpec VernskogForm() {
  FormSpec spec;
  spec.pages = 2;
  for (const char* name :
       {"sellerName", "sellerAddress", "sellerZipCity", "sellerPhone", "propertyGbnr",
        "signaturSted", "signaturDato", "signaturNavn", "teignavn", "bestandnr", "hogstomfangDekar",
        "hogststedBeskrivelse", "hogstStartDato", "hogstSluttDato", "avvirkningskvantum",
        "hoydeOverHavet"}) {
    spec.fields.push_back(TextSpec(name, 1));
  }
  spec.fields.push_back(Box("hogstformFlatehogst", "Ja"));
  spec.fields.push_back(Box("hogstformFrotrestilling", "Ja"));
  // This box's state differs from the "Ja" of its neighbours, so a filler has to read the name
  // from /N.
  spec.fields.push_back(Box("hogstformFjellskog", "Yes"));
  spec.fields.push_back(Box("foryngPlanting", "Ja"));
  spec.fields.push_back(Box("foryngNaturlig", ""));
  spec.fields.push_back(Box("utforerTommerkjoper", "Ja"));
  return spec;
}

}  // namespace ovra::fixture
