// Built as C++17 (see CMakeLists.txt). The transition level must be set before any qpdf header.
#define POINTERHOLDER_TRANSITION 4

#include "base/pdf/qpdf_calls.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <exception>
#include <memory>

namespace ovra::pdf::qpdf_calls {
namespace {

// A document read from memory, with qpdf's messages thrown away: it would write its warnings
// about damaged files to the host's standard error. `bytes` must outlive the document.
void Quiet(QPDF& document) {
  auto logger = QPDFLogger::create();
  logger->setInfo(logger->discard());
  logger->setWarn(logger->discard());
  logger->setError(logger->discard());
  document.setLogger(logger);
  document.setSuppressWarnings(true);
}

// An encrypted document opens with the empty password, the one a form sent to the public has.
std::shared_ptr<QPDF> Open(std::string_view bytes, const char* description) {
  auto document = std::make_shared<QPDF>();
  Quiet(*document);
  document->processMemoryFile(description, bytes.data(), bytes.size());
  return document;
}

std::string Write(QPDF& document) {
  // The writer takes the trailer's keys from the document read, and for a damaged file whose
  // trailer lacks /Size it writes a cross-reference table without its subsection, /Size or
  // offset. Any /Size will do: the writer puts in the true one.
  QPDFObjectHandle trailer = document.getTrailer();
  if (!trailer.hasKey("/Size")) trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
  QPDFWriter writer(document);
  writer.setOutputMemory();
  // Read with the empty password, a document is written open.
  writer.setPreserveEncryption(false);
  writer.write();
  const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Runs `body`, turning whatever qpdf throws into a failed outcome.
template <typename Body>
Outcome Guarded(Body body) {
  Outcome outcome;
  try {
    body(outcome);
    outcome.ok = true;
  } catch (const std::exception& e) {
    outcome = Outcome{.stage = outcome.stage, .pages = outcome.pages};
    outcome.error = e.what();
  } catch (...) {
    outcome = Outcome{.stage = outcome.stage, .pages = outcome.pages};
    outcome.error = "unknown failure";
  }
  return outcome;
}

// Walks the page tree, which qpdf repairs where it can as it goes; a form whose pages cannot be
// had is no form to fill, for what is written of it would not open either.
void ReadPages(QPDF& document, Outcome& outcome) {
  outcome.pages = static_cast<int>(QPDFPageDocumentHelper(document).getAllPages().size());
}

// A failure at `stage` with `message`, thrown so that Guarded reports it.
struct Refusal : std::exception {
  explicit Refusal(const char* message) : message(message) {}
  const char* what() const noexcept override { return message; }
  const char* message;
};

// The form dictionary's "Fields", each resolved to its dictionary: only indirect references to
// dictionaries count as fields. Child fields are not visited.
struct Form {
  QPDFObjectHandle dictionary;
  std::vector<QPDFObjectHandle> fields;
};

// `required`: a document without a form, or a form without fields, is a failure.
bool ReadForm(QPDF& document, Outcome& outcome, Form& form, bool required) {
  outcome.stage = Stage::kForm;
  QPDFObjectHandle acroform = document.getRoot().getKey("/AcroForm");
  if (!acroform.isDictionary()) {
    if (required) throw Refusal("PDF has no AcroForm");
    return false;
  }
  outcome.has_form = true;
  if (!acroform.hasKey("/Fields")) {
    if (required) throw Refusal("PDF AcroForm has no Fields");
    return false;
  }
  outcome.stage = Stage::kFields;
  QPDFObjectHandle fields = acroform.getKey("/Fields");
  if (!fields.isArray()) throw Refusal("Fields is not an array");
  form.dictionary = acroform;
  for (QPDFObjectHandle field : fields.aitems()) {
    if (field.isIndirect() && field.isDictionary()) form.fields.push_back(field);
  }
  return true;
}

// The decoded partial name, or empty for a field without one.
std::string PartialName(QPDFObjectHandle field) {
  QPDFObjectHandle name = field.getKey("/T");
  return name.isString() ? name.getUTF8Value() : std::string();
}

bool HasType(QPDFObjectHandle field, const char* type) {
  QPDFObjectHandle kind = field.getKey("/FT");
  return kind.isName() && kind.getName() == type;
}

// The name of a checkbox's "on" appearance: the key of its normal appearances that is not "Off",
// and "Yes" when it has none.
std::string OnState(QPDFObjectHandle field) {
  QPDFObjectHandle appearances = field.getKey("/AP");
  if (!appearances.isDictionary()) return "/Yes";
  QPDFObjectHandle normal = appearances.getKey("/N");
  if (!normal.isDictionary()) return "/Yes";
  for (const std::string& key : normal.getKeys()) {
    if (key != "/Off") return key;
  }
  return "/Yes";
}

// A fresh image XObject of `picture` in `document`, with its alpha as a soft mask.
QPDFObjectHandle ImageObject(QPDF& document, const Picture& picture) {
  static constexpr const char* kSpaces[] = {"", "/DeviceGray", "", "/DeviceRGB", "/DeviceCMYK"};
  if (picture.width <= 0 || picture.height <= 0 || picture.components < 1 ||
      picture.components > 4 || kSpaces[picture.components][0] == 0) {
    throw Refusal("unusable picture");
  }
  QPDFObjectHandle image = document.newStream();
  QPDFObjectHandle dict = image.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.height));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(kSpaces[picture.components]));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  if (picture.jpeg) {
    // Embedded as it is: the viewer decodes it.
    image.replaceStreamData(picture.samples, QPDFObjectHandle::newName("/DCTDecode"),
                            QPDFObjectHandle::newNull());
  } else {
    image.replaceStreamData(picture.samples, QPDFObjectHandle::newNull(),
                            QPDFObjectHandle::newNull());
  }
  if (!picture.alpha.empty()) {
    QPDFObjectHandle mask = document.newStream(picture.alpha);
    QPDFObjectHandle mask_dict = mask.getDict();
    mask_dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    mask_dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    mask_dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.width));
    mask_dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.height));
    mask_dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    mask_dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/SMask", mask);
  }
  return image;
}

// Draws `image` in a rectangle of the page, after what the page draws already, under a name that
// its resources do not use yet.
void DrawOver(QPDF& document, QPDFPageObjectHelper& page, QPDFObjectHandle image, double x,
              double y, double width, double height) {
  QPDFObjectHandle resources = page.getAttribute("/Resources", true);
  if (!resources.isDictionary()) {
    resources = QPDFObjectHandle::newDictionary();
    page.getObjectHandle().replaceKey("/Resources", resources);
  }
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) {
    xobjects = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
  }
  std::string name;
  for (int n = 0; name.empty() || xobjects.hasKey(name); ++n) name = "/Stamp" + std::to_string(n);
  xobjects.replaceKey(name, image);

  // The page's own drawing is closed in a saved state, so that nothing it leaves set moves the
  // picture.
  page.addPageContents(document.newStream("q\n"), true);
  const std::string draw = "\nQ\nq " + QUtil::double_to_string(width, 4) + " 0 0 " +
                           QUtil::double_to_string(height, 4) + " " +
                           QUtil::double_to_string(x, 4) + " " + QUtil::double_to_string(y, 4) +
                           " cm " + name + " Do Q\n";
  page.addPageContents(document.newStream(draw), false);
}

}  // namespace

Outcome CountPages(std::string_view document) {
  return Guarded([&](Outcome& outcome) {
    const std::shared_ptr<QPDF> pdf = Open(document, "document");
    outcome.pages = static_cast<int>(QPDFPageDocumentHelper(*pdf).getAllPages().size());
  });
}

Outcome Merge(std::string_view first, const std::vector<std::string_view>& rest) {
  return Guarded([&](Outcome& outcome) {
    const std::shared_ptr<QPDF> target = Open(first, "document 1");
    QPDFPageDocumentHelper target_pages(*target);
    // Pages copied from another document refer to it until the target is written.
    std::vector<std::shared_ptr<QPDF>> sources;
    for (std::string_view bytes : rest) {
      sources.push_back(Open(bytes, "appended document"));
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*sources.back()).getAllPages()) {
        target_pages.addPage(page, false);
      }
    }
    outcome.bytes = Write(*target);
    outcome.pages = static_cast<int>(target_pages.getAllPages().size());
  });
}

Outcome FillTextFields(std::string_view document,
                       const std::map<std::string, std::string>& values) {
  return Guarded([&](Outcome& outcome) {
    const std::shared_ptr<QPDF> pdf = Open(document, "form");
    ReadPages(*pdf, outcome);
    Form form;
    ReadForm(*pdf, outcome, form, true);
    for (QPDFObjectHandle field : form.fields) {
      const std::string name = PartialName(field);
      if (name.empty() || !HasType(field, "/Tx")) continue;
      const auto value = values.find(name);
      if (value == values.end()) continue;
      field.replaceKey("/V", QPDFObjectHandle::newString(QUtil::utf8_to_utf16(value->second)));
      field.removeKey("/AP");
      // The field's widgets keep no stale picture of the old value either.
      QPDFObjectHandle kids = field.getKey("/Kids");
      if (kids.isArray()) {
        for (QPDFObjectHandle kid : kids.aitems()) {
          if (kid.isDictionary() && !kid.hasKey("/T")) kid.removeKey("/AP");
        }
      }
      outcome.changed.emplace_back(name, "");
    }
    form.dictionary.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    outcome.stage = Stage::kWrite;
    outcome.bytes = Write(*pdf);
  });
}

Outcome TickCheckboxes(std::string_view document, const std::set<std::string>& names) {
  return Guarded([&](Outcome& outcome) {
    const std::shared_ptr<QPDF> pdf = Open(document, "form");
    ReadPages(*pdf, outcome);
    Form form;
    if (!ReadForm(*pdf, outcome, form, false)) return;
    for (QPDFObjectHandle field : form.fields) {
      const std::string name = PartialName(field);
      if (name.empty() || !HasType(field, "/Btn") || names.count(name) == 0) continue;
      const std::string state = OnState(field);
      field.replaceKey("/V", QPDFObjectHandle::newName(state));
      field.replaceKey("/AS", QPDFObjectHandle::newName(state));
      outcome.changed.emplace_back(name, state.substr(1));
    }
    if (outcome.changed.empty()) return;
    outcome.stage = Stage::kWrite;
    outcome.bytes = Write(*pdf);
  });
}

Outcome Stamp(std::string_view document, const Picture& picture, int page, double x, double y,
              double width, double height) {
  return Guarded([&](Outcome& outcome) {
    const std::shared_ptr<QPDF> pdf = Open(document, "document");
    outcome.stage = Stage::kPage;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    outcome.pages = static_cast<int>(pages.size());
    if (page < 1 || page > outcome.pages) throw Refusal("no such page");
    QPDFPageObjectHelper& target = pages[static_cast<size_t>(page - 1)];
    const QPDFObjectHandle::Rectangle box = target.getCropBox().getArrayAsRectangle();
    outcome.stage = Stage::kImage;
    QPDFObjectHandle image = ImageObject(*pdf, picture);
    outcome.stage = Stage::kPage;
    DrawOver(*pdf, target, image, std::min(box.llx, box.urx) + x, std::min(box.lly, box.ury) + y,
             width, height);
    outcome.stage = Stage::kWrite;
    outcome.bytes = Write(*pdf);
  });
}

Outcome JpegPages(const std::vector<Picture>& pictures, double fill) {
  return Guarded([&](Outcome& outcome) {
    QPDF pdf;
    Quiet(pdf);
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    // A4 in points.
    constexpr double kWidth = 595.28;
    constexpr double kHeight = 841.89;
    for (const Picture& picture : pictures) {
      outcome.stage = Stage::kImage;
      QPDFObjectHandle image = ImageObject(pdf, picture);
      outcome.stage = Stage::kPage;
      const double scale = fill * std::min(kWidth / picture.width, kHeight / picture.height);
      const double width = picture.width * scale;
      const double height = picture.height * scale;
      QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
      page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(
                                       QPDFObjectHandle::Rectangle(0, 0, kWidth, kHeight)));
      page.replaceKey("/Contents", pdf.newStream(""));
      QPDFPageObjectHelper helper(page);
      DrawOver(pdf, helper, image, (kWidth - width) / 2, (kHeight - height) / 2, width, height);
      pages.addPage(helper, false);
    }
    outcome.stage = Stage::kWrite;
    outcome.bytes = Write(pdf);
    outcome.pages = static_cast<int>(pictures.size());
  });
}

}  // namespace ovra::pdf::qpdf_calls
