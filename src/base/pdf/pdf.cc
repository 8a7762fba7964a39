/*
 * Reads, merges, fills, stamps and builds PDF documents by handing the work to qpdf_calls. The
 * functions here prepare the input, then turn the Outcome that comes back into a Result: when `ok`
 * is false, the stage or the error text picks the message, and otherwise the bytes are moved out.
 * Images are decoded first, so a broken one is refused before any PDF work starts. No state is
 * kept between calls.
 */
#include "base/pdf/pdf.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/image/codec.h"
#include "base/pdf/qpdf_calls.h"
#include "base/text/utf8.h"

namespace ovra::pdf {
namespace {

using qpdf_calls::Stage;

// The number of colour components of a JPEG, from its frame header.
std::optional<int> JpegComponents(std::string_view jpeg) {
  // A plain char may be signed, and 0xFF would then compare as -1.
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(jpeg[at]); };
  size_t at = 2;  // After the start-of-image marker.
  // Each step needs four bytes: two of marker and two of length.
  while (at + 4 <= jpeg.size()) {
    if (byte(at) != 0xFF) return std::nullopt;
    const uint8_t marker = byte(at + 1);
    if (marker == 0xFF) {  // Fill byte.
      ++at;
      continue;
    }
    // High byte first. The length counts its own two bytes but not the marker, hence the 2 added
    // at the end of the loop: a segment at 2 with length bytes 00 10 is 16 long, and the next
    // starts at 20. Even a length of 0 moves forward, so the loop ends.
    const size_t length = (static_cast<size_t>(byte(at + 2)) << 8) | byte(at + 3);
    // The three markers left out share the range of the frame headers but don't start a frame, so
    // the byte read below would not be a component count in them.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // After marker and length come one byte of precision, two of height and two of width, which
      // puts the component count at offset 9.
      if (at + 10 > jpeg.size()) return std::nullopt;
      return byte(at + 9);
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

Result<int> PageCount(std::string_view document) {
  const qpdf_calls::Outcome outcome = qpdf_calls::CountPages(document);
  if (!outcome.ok) return Errorf("failed to read pdf: %v", outcome.error);
  return outcome.pages;
}

Result<std::string> Merge(std::string_view first, std::span<const std::string_view> rest) {
  qpdf_calls::Outcome outcome =
      qpdf_calls::Merge(first, std::vector<std::string_view>(rest.begin(), rest.end()));
  if (!outcome.ok) return Errorf("failed to merge pdf: %v", outcome.error);
  // A member of a local is copied on return unless it is moved, and the document may be large.
  return std::move(outcome.bytes);
}

Result<FilledForm> FillTextFields(std::string_view document,
                                  const std::map<std::string, std::string>& values) {
  // qpdf would write what is not UTF-8 as replacement characters; such a value is left out.
  std::map<std::string, std::string> writable;
  std::set<std::string> unwritable;
  for (const auto& [name, value] : values) {
    // A bad value doesn't fail the call. Its name is reported in `unwritable`, and the other
    // fields are still filled.
    if (text::IsValidUtf8(value)) {
      writable.emplace(name, value);
    } else {
      unwritable.insert(name);
    }
  }
  qpdf_calls::Outcome outcome = qpdf_calls::FillTextFields(document, writable);
  if (!outcome.ok) {
    switch (outcome.stage) {
      case Stage::kRead:
        return Errorf("reading PDF: %v", outcome.error);
      case Stage::kFields:
        return Errorf("dereferencing Fields: %v", outcome.error);
      case Stage::kWrite:
        return Errorf("writing PDF: %v", outcome.error);
      // Failures in other stages keep their own text, with no prefix.
      default:
        return Errorf("%v", outcome.error);
    }
  }
  FilledForm form{.document = std::move(outcome.bytes)};
  for (auto& [name, state] : outcome.changed) form.filled.push_back(std::move(name));
  form.unwritable.assign(unwritable.begin(), unwritable.end());
  return form;
}

Result<TickedForm> TickCheckboxes(std::string_view document, const std::set<std::string>& names) {
  qpdf_calls::Outcome outcome = qpdf_calls::TickCheckboxes(document, names);
  if (!outcome.ok) {
    switch (outcome.stage) {
      case Stage::kFields:
        return Errorf("dereferencing Fields: %v", outcome.error);
      case Stage::kWrite:
        return Errorf("writing PDF with checkboxes: %v", outcome.error);
      default:
        return Errorf("reading PDF for checkboxes: %v", outcome.error);
    }
  }
  // With no box changed the caller gets the input back byte for byte, not a rewritten copy.
  if (outcome.changed.empty()) return TickedForm{.document = std::string(document)};
  return TickedForm{.document = std::move(outcome.bytes), .ticked = std::move(outcome.changed)};
}

// Splits the pixels into colour and transparency: a 2 by 1 picture gives 6 bytes of `rgb` and,
// unless it is opaque, 2 of `alpha`. An empty `alpha` therefore means that the whole stamp is
// opaque.
Result<StampImage> StampFromPng(std::string_view png) {
  ASSIGN_OR_RETURN(const image::Image picture, image::DecodePng(png));
  StampImage stamp{.width = picture.width(), .height = picture.height()};
  const auto pixels = picture.pixels();
  stamp.rgb.reserve(pixels.size() * 3);
  for (const image::Rgba& pixel : pixels) {
    stamp.rgb.push_back(static_cast<char>(pixel.r));
    stamp.rgb.push_back(static_cast<char>(pixel.g));
    stamp.rgb.push_back(static_cast<char>(pixel.b));
  }
  if (!picture.IsOpaque()) {
    stamp.alpha.reserve(pixels.size());
    for (const image::Rgba& pixel : pixels) stamp.alpha.push_back(static_cast<char>(pixel.a));
  }
  return stamp;
}

Result<std::string> AddStamp(std::string_view document, const StampImage& stamp,
                             const Placement& placement) {
  // Written as a negation so that NaN is refused too; `scale <= 0` would let it through.
  if (!(placement.scale > 0)) return Errorf("stamp scale %v is not above 0", placement.scale);
  const qpdf_calls::Picture picture{.width = stamp.width,
                                    .height = stamp.height,
                                    .components = 3,
                                    .samples = stamp.rgb,
                                    .alpha = stamp.alpha};
  // The size on the page is pixels times scale: 200 by 80 at 0.5 is drawn 100 by 40.
  qpdf_calls::Outcome outcome =
      qpdf_calls::Stamp(document, picture, placement.page, placement.x, placement.y,
                        stamp.width * placement.scale, stamp.height * placement.scale);
  if (!outcome.ok) {
    // Matches the error's exact wording. If that text changes, the caller gets the general message
    // below, without the page count.
    if (outcome.stage == Stage::kPage && outcome.error == std::string_view("no such page")) {
      return Errorf("page %d is not in a document of %d pages", placement.page, outcome.pages);
    }
    return Errorf("failed to stamp pdf: %v", outcome.error);
  }
  return std::move(outcome.bytes);
}

Result<std::string> JpegPages(std::span<const std::string_view> jpegs, double fill) {
  std::vector<qpdf_calls::Picture> pictures;
  pictures.reserve(jpegs.size());
  for (size_t i = 0; i < jpegs.size(); ++i) {
    // Decoded only to know that a viewer can show it; the file itself is embedded.
    ASSIGN_OR_RETURN(const image::Image decoded, image::DecodeJpeg(jpegs[i]), "image %d", i + 1);
    const std::optional<int> components = JpegComponents(jpegs[i]);
    // One, three and four components are accepted. An unreadable header and any other count end
    // the whole call, so there is no document with an image left out; the message counts images
    // from 1.
    if (!components || (*components != 1 && *components != 3 && *components != 4)) {
      return Errorf("image %d: unusable JPEG colour components", i + 1);
    }
    // Size and component count describe the compressed file in `samples`, which `jpeg` marks as
    // such; in AddStamp the samples are raw pixels.
    pictures.push_back({.width = decoded.width(),
                        .height = decoded.height(),
                        .components = *components,
                        .samples = std::string(jpegs[i]),
                        .jpeg = true});
  }
  qpdf_calls::Outcome outcome = qpdf_calls::JpegPages(pictures, fill);
  if (!outcome.ok) return Errorf("failed to make pdf of images: %v", outcome.error);
  return std::move(outcome.bytes);
}

}  // namespace ovra::pdf
