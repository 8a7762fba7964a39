/*
 * Judges a body by trying an ordered series of tests on its first bytes, where the first match
 * decides. SniffContentType cuts the view to kSniffLength, looks for an HTML tag, then walks the
 * two pattern tables, then tries the MP4 and WebM parsers, whose signatures need more than a
 * masked comparison. When all of these fail, a scan for binary bytes separates unknown data from
 * plain text. The helpers share no state and see just the cut view, so a signature that runs past
 * the cut is not found.
 */
#include "base/http/sniff.h"

#include <array>
#include <cstdint>

namespace ovra::http {
namespace {

// Vertical tab (0x0B) is not white space here; IsBinary counts it as binary instead.
bool IsWhitespace(unsigned char byte) {
  return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

// Leaves out the white-space bytes and escape (0x1B), so text with terminal colour codes stays
// text. Bytes from 0x7F up are not binary either, which lets UTF-8 and other 8-bit text through.
bool IsBinary(unsigned char byte) {
  return byte <= 0x08 || byte == 0x0B || (byte >= 0x0E && byte <= 0x1A) ||
         (byte >= 0x1C && byte <= 0x1F);
}

// A pattern with its mask, both the same length; a mask byte of 0xFF compares the byte whole,
// 0xDF compares a letter without regard to case.
struct Pattern {
  // Must hold the bytes as they are after masking: Matches() masks the data but not the pattern,
  // so a bit set here and clear in the mask could never match.
  std::string_view pattern;
  std::string_view mask;  // Empty: every byte whole.
  std::string_view type;
  // Lets white space come before the pattern. Without it, the pattern must begin at byte 0.
  bool skip_whitespace = false;
};

// Masks each data byte and compares it with the pattern byte at the same place; data after the
// pattern is ignored.
bool Matches(std::string_view data, const Pattern& p) {
  size_t at = 0;
  if (p.skip_whitespace) {
    while (at < data.size() && IsWhitespace(static_cast<unsigned char>(data[at]))) ++at;
  }
  // `at` never passes data.size(), so the subtraction cannot wrap, and this check covers the reads
  // of data[at + i] below.
  if (data.size() - at < p.pattern.size()) return false;
  for (size_t i = 0; i < p.pattern.size(); ++i) {
    // A mask byte of 0x00 skips a position: in the RIFF patterns, bytes 4 to 7 hold the file's
    // size, and any value there becomes 0 and equals the pattern's 0.
    const auto mask = p.mask.empty() ? uint8_t{0xFF} : static_cast<uint8_t>(p.mask[i]);
    if ((static_cast<uint8_t>(data[at + i]) & mask) != static_cast<uint8_t>(p.pattern[i])) {
      return false;
    }
  }
  return true;
}

// An HTML tag, in any case, after white space and followed by a space or ">".
bool IsHtml(std::string_view data) {
  // Letters are in upper case because the data is folded to upper case before comparing. Tags that
  // begin alike do not clash: "<BODY>" fails at "<B", since an "O" follows, and matches at its own
  // entry.
  static constexpr std::array<std::string_view, 17> kTags = {"<!DOCTYPE HTML",
                                                             "<HTML",
                                                             "<HEAD",
                                                             "<SCRIPT",
                                                             "<IFRAME",
                                                             "<H1",
                                                             "<DIV",
                                                             "<FONT",
                                                             "<TABLE",
                                                             "<A",
                                                             "<STYLE",
                                                             "<TITLE",
                                                             "<B",
                                                             "<BODY",
                                                             "<BR",
                                                             "<P",
                                                             "<!--"};
  size_t at = 0;
  while (at < data.size() && IsWhitespace(static_cast<unsigned char>(data[at]))) ++at;
  for (std::string_view tag : kTags) {
    // With `<=`, the byte after the tag must exist too, so "<P" at the very end of the data does
    // not count. A shorter tag may still fit, hence `continue`.
    if (data.size() - at <= tag.size()) continue;
    bool same = true;
    for (size_t i = 0; i < tag.size() && same; ++i) {
      const auto byte = static_cast<uint8_t>(data[at + i]);
      // Clearing bit 0x20 turns "p" (0x70) into "P" (0x50). It is done for letters only: it would
      // turn the "1" of "<H1" (0x31) into 0x11, which could not match.
      same = (tag[i] >= 'A' && tag[i] <= 'Z' ? (byte & 0xDF) : byte) == uint8_t(tag[i]);
    }
    const char after = data[at + tag.size()];
    if (same && (after == ' ' || after == '>')) return true;
  }
  return false;
}

using namespace std::string_view_literals;

// The byte-order marks answer "text/plain" before the scan for binary bytes, which would otherwise
// reject UTF-16 text for its zero bytes.
constexpr std::array kMarkup = {
    Pattern{"<?xml"sv, ""sv, "text/xml"sv, true},
    Pattern{"%PDF-"sv, ""sv, "application/pdf"sv},
    Pattern{"%!PS-Adobe-"sv, ""sv, "application/postscript"sv},
    Pattern{"\xFE\xFF"sv, ""sv, "text/plain"sv},
    Pattern{"\xFF\xFE"sv, ""sv, "text/plain"sv},
    Pattern{"\xEF\xBB\xBF"sv, ""sv, "text/plain"sv},
};

// The `sv` suffix takes the length from the literal, so zero bytes inside a pattern count; a
// conversion from a plain pointer would stop at the first. Some literals are split because the "A"
// of "AIFF" or "AVI " would otherwise be read as another digit of the hexadecimal escape before
// it.
constexpr std::array kBinary = {
    // Images.
    Pattern{"\x00\x00\x01\x00"sv, ""sv, "image/x-icon"sv},
    Pattern{"\x00\x00\x02\x00"sv, ""sv, "image/x-icon"sv},
    Pattern{"BM"sv, ""sv, "image/bmp"sv},
    Pattern{"GIF87a"sv, ""sv, "image/gif"sv},
    Pattern{"GIF89a"sv, ""sv, "image/gif"sv},
    Pattern{"RIFF\x00\x00\x00\x00WEBPVP"sv,
            "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"sv},
    Pattern{"\x89PNG\r\n\x1A\n"sv, ""sv, "image/png"sv},
    Pattern{"\xFF\xD8\xFF"sv, ""sv, "image/jpeg"sv},
    // Audio and video.
    Pattern{".snd"sv, ""sv, "audio/basic"sv},
    Pattern{"FORM\x00\x00\x00\x00"
            "AIFF"sv,
            "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"sv},
    Pattern{"ID3"sv, ""sv, "audio/mpeg"sv},
    Pattern{"OggS\x00"sv, ""sv, "application/ogg"sv},
    Pattern{"MThd\x00\x00\x00\x06"sv, ""sv, "audio/midi"sv},
    Pattern{"RIFF\x00\x00\x00\x00"
            "AVI "sv,
            "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"sv},
    Pattern{"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
            "audio/wave"sv},
    // Archives.
    Pattern{"\x1F\x8B\x08"sv, ""sv, "application/x-gzip"sv},
    Pattern{"PK\x03\x04"sv, ""sv, "application/zip"sv},
    Pattern{"Rar!\x1A\x07\x00"sv, ""sv, "application/x-rar-compressed"sv},
};

// Needs at + 4 <= data.size(). Each char passes through uint8_t first, since a negative char would
// otherwise spread its sign over the higher bits. The bytes 00 00 00 18 give 24.
uint32_t BigEndian(std::string_view data, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3]));
}

// An ISO base media file whose "ftyp" box names an MP4 brand.
bool IsMp4(std::string_view data) {
  // Twelve bytes hold the box's size, "ftyp" and the major brand, all of which are read without
  // further checks.
  if (data.size() < 12) return false;
  const uint32_t box = BigEndian(data, 0);
  // The box must lie whole within the data, which the caller has cut to 512 bytes.
  if (data.size() < box || box % 4 != 0 || data.substr(4, 4) != "ftyp") return false;
  if (data.substr(8, 3) == "mp4") return true;
  // The compatible brands start at 16, because bytes 12 to 15 are the minor version. A box of 24
  // bytes has brands at 16 and 20. Three letters are compared, so "mp41" and "mp42" both match.
  for (size_t at = 16; at + 3 <= box; at += 4) {
    if (data.substr(at, 3) == "mp4") return true;
  }
  return false;
}

// An EBML document whose doctype element says "webm".
bool IsWebm(std::string_view data) {
  if (data.size() < 4 || data.substr(0, 4) != "\x1A\x45\xDF\xA3") return false;
  // Looks for the element's two-byte ID without parsing the elements before it. The first one
  // found settles the answer.
  for (size_t at = 4; at + 1 < data.size() && at < 38; ++at) {
    if (data.substr(at, 2) != "\x42\x82") continue;
    at += 2;
    if (at >= data.size()) return false;
    // The element's size is a variable-length number: the leading zero bits of its first byte
    // give the count of further bytes.
    const auto first = static_cast<uint8_t>(data[at]);
    size_t length = 1;
    // A first byte of 0x84 has its top bit set and gives length 1; 0x40 gives 2. A zero byte runs
    // through all eight bits and gives 9, which is refused below.
    for (uint8_t bit = 0x80; bit != 0 && (first & bit) == 0; bit >>= 1) ++length;
    if (length > 8) return false;
    at += length;
    // The size is checked first because substr() throws when its start lies past the end.
    return data.size() >= at + 4 && data.substr(at, 4) == "webm";
  }
  return false;
}

}  // namespace

std::string SniffContentType(std::string_view data) {
  data = data.substr(0, std::min(data.size(), kSniffLength));
  if (IsHtml(data)) return "text/html";
  for (const Pattern& pattern : kMarkup) {
    if (Matches(data, pattern)) return std::string(pattern.type);
  }
  for (const Pattern& pattern : kBinary) {
    if (Matches(data, pattern)) return std::string(pattern.type);
  }
  // Has to come before the scan below: the zero bytes in a box's size would make the file
  // "application/octet-stream".
  if (IsMp4(data)) return "video/mp4";
  if (IsWebm(data)) return "video/webm";
  for (const char byte : data) {
    if (IsBinary(static_cast<unsigned char>(byte))) return "application/octet-stream";
  }
  return "text/plain";
}

}  // namespace ovra::http
