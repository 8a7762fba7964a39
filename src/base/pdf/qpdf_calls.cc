// Built as C++17 (see CMakeLists.txt). The transition level must be set before any qpdf header.
#define POINTERHOLDER_TRANSITION 4

#include "base/pdf/qpdf_calls.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

namespace ovra::pdf::qpdf_calls {
namespace {

// A document read from memory, with qpdf's messages thrown away: it would write its warnings
// about damaged files to the host's standard error. `bytes` must outlive the document.
std::shared_ptr<QPDF> Open(std::string_view bytes, const char* description) {
  auto document = std::make_shared<QPDF>();
  auto logger = QPDFLogger::create();
  logger->setInfo(logger->discard());
  logger->setWarn(logger->discard());
  logger->setError(logger->discard());
  document->setLogger(logger);
  document->setSuppressWarnings(true);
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
    outcome = Outcome{};
    outcome.error = e.what();
  } catch (...) {
    outcome = Outcome{};
    outcome.error = "unknown failure";
  }
  return outcome;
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

}  // namespace ovra::pdf::qpdf_calls
