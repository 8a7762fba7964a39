/*
 * Turns the HTML of a request into a PDF of plain text in two steps: HtmlToLines strips the tags
 * and wraps the words, and LinesToPdf sets the lines on pages and writes the file around them.
 * Render checks the request before either step. PdfFault makes the failing answers, partly with
 * the same helpers. The functions keep no state between calls, so a given text gives the same PDF
 * each time.
 */
#include "testing/pdf_generator/pdf_generator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/format/format.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"

namespace ovra::standin {
namespace {

// Courier at 10 points is 6 points wide, so 85 characters take 510 of the 555 points to the right
// of the start at 40.
constexpr size_t kColumns = 85;
// With the first line at 800 and 12 points between lines, the 64th stands at 800 - 63 * 12 = 44,
// still on the page.
constexpr size_t kLinesPerPage = 64;

// Tags after which the text goes on on a new line.
constexpr std::array kBlockTags = {
    "br", "p",  "div",   "tr",    "li", "h1",  "h2",      "h3",     "h4",     "h5", "h6",
    "ul", "ol", "table", "title", "hr", "pre", "section", "header", "footer", "dt", "dd"};

bool IsBlockTag(std::string_view name) {
  for (std::string_view tag : kBlockTags) {
    if (name == tag) return true;
  }
  return false;
}

// The lower-cased name of the tag that `tag` ("<...>" without the brackets) opens or closes.
std::string TagName(std::string_view tag) {
  // "/p" gives "p" and "BR/" gives "br". A comment, "!-- note", gives an empty name, which matches
  // no tag.
  tag = text::TrimLeft(tag, "/!?");
  std::string name;
  for (char c : tag) {
    if (!text::IsAsciiAlnum(c)) break;
    name += text::AsciiLower(c);
  }
  return name;
}

struct Entity {
  std::string_view name;
  char32_t code;
};
// Names are matched with their case, since "aelig" and "AElig" are different letters.
constexpr std::array kEntities = {
    Entity{"amp", U'&'},    Entity{"lt", U'<'},    Entity{"gt", U'>'},     Entity{"quot", U'"'},
    Entity{"apos", U'\''},  Entity{"nbsp", U' '},  Entity{"aelig", U'æ'},  Entity{"oslash", U'ø'},
    Entity{"aring", U'å'},  Entity{"AElig", U'Æ'}, Entity{"Oslash", U'Ø'}, Entity{"Aring", U'Å'},
    Entity{"hellip", U'…'}, Entity{"ndash", U'–'}, Entity{"mdash", U'—'},
};

// Reads the entity at the start of `html` (after "&"); answers the bytes taken, 0 for none.
size_t ReadEntity(std::string_view html, std::string& out) {
  const size_t end = html.find(';');
  // The limit keeps a lone "&" from reaching for a semicolon far behind it.
  if (end == std::string_view::npos || end > 10) return 0;
  const std::string_view name = html.substr(0, end);
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    uint32_t code = 0;
    for (char c : name.substr(hex ? 2 : 1)) {
      const int digit = hex ? text::HexDigitValue(c) : (text::IsAsciiDigit(c) ? c - '0' : -1);
      // Testing before the multiplication keeps `code` from overflowing: it can reach 0x10FFFF *
      // 16 + 15 at most, well within 32 bits.
      if (digit < 0 || code > 0x10FFFF) return 0;
      code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    }
    text::AppendChar(out, code);
    return end + 1;
  }
  for (const Entity& entity : kEntities) {
    if (entity.name == name) {
      text::AppendChar(out, entity.code);
      return end + 1;
    }
  }
  return 0;
}

// The text, with a line feed wherever a block begins or ends.
std::string StripTags(std::string_view html) {
  std::string out;
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const size_t close = html.find('>', i);
      // A "<" that is never closed ends the text, and the rest is dropped.
      if (close == std::string_view::npos) break;
      const std::string name = TagName(html.substr(i + 1, close - i - 1));
      i = close + 1;
      if (name == "script" || name == "style") {
        // Their content is no text; skip to the closing tag.
        const size_t end = html.find("</" + name, i);
        i = end == std::string_view::npos ? html.size() : html.find('>', end);
        // If the closing tag or its ">" is missing, `i` ends up at or past the end and the loop
        // stops.
        i = i == std::string_view::npos ? html.size() : i + 1;
      } else if (IsBlockTag(name)) {
        // Opening and closing tags both give a line feed. The blank lines this leaves, as between
        // two paragraphs, vanish in AppendWrapped.
        out += '\n';
      } else if (name == "td" || name == "th") {
        // Keeps neighbouring cells apart: "<td>1</td><td>2</td>" must not become "12".
        out += ' ';
      }
      continue;
    }
    if (c == '&') {
      const size_t taken = ReadEntity(html.substr(i + 1), out);
      // The count leaves out the "&", hence the extra one. At 0 the "&" is kept as plain text, as
      // in "R&D".
      if (taken > 0) {
        i += taken + 1;
        continue;
      }
    }
    out += c == '\r' || c == '\t' ? ' ' : c;
    ++i;
  }
  return out;
}

// Fills each line with as many words as fit. After 80 characters a word of 4 still fits, 80 + 1 +
// 4 = 85, and one of 5 starts a new line. A word longer than a line is not split, and a blank line
// adds nothing.
void AppendWrapped(std::string_view line, std::vector<std::string>& lines) {
  std::string current;
  size_t current_chars = 0;
  for (const std::string& word : text::Fields(line)) {
    // Counts characters and not bytes, as "ø" is two bytes in UTF-8 but one column on the page.
    const size_t chars = text::CharCount(word);
    if (current_chars > 0 && current_chars + 1 + chars > kColumns) {
      lines.push_back(std::move(current));
      // A moved-from string has no specified content, so it must be cleared before it is filled
      // again.
      current.clear();
      current_chars = 0;
    }
    if (current_chars > 0) {
      current += ' ';
      ++current_chars;
    }
    current += word;
    current_chars += chars;
  }
  if (current_chars > 0) lines.push_back(std::move(current));
}

// Windows-1252 for the characters beyond Latin-1 that documents use.
struct CodePage {
  char32_t code;
  unsigned char byte;
};
constexpr std::array kWinAnsi = {
    CodePage{U'€', 0x80}, CodePage{U'…', 0x85}, CodePage{U'‘', 0x91},
    CodePage{U'’', 0x92}, CodePage{U'“', 0x93}, CodePage{U'”', 0x94},
    CodePage{U'•', 0x95}, CodePage{U'–', 0x96}, CodePage{U'—', 0x97},
};

// A PDF string literal of the line.
std::string PdfString(std::string_view line) {
  std::string out = "(";
  for (char32_t code : text::ToChars(line)) {
    // Stands for a character that has no byte in either range or in the table.
    unsigned char byte = '?';
    // In these two ranges the byte equals the code. The codes from 0x80 to 0x9F are left out
    // because Windows-1252 has other characters there.
    if ((code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF)) {
      byte = static_cast<unsigned char>(code);
    } else {
      for (const CodePage& entry : kWinAnsi) {
        if (entry.code == code) byte = entry.byte;
      }
    }
    // These three would otherwise end, nest or escape within the literal: "a(b" is written as
    // "(a\(b)".
    if (byte == '(' || byte == ')' || byte == '\\') out += '\\';
    out += static_cast<char>(byte);
  }
  return out + ")";
}

// "Td" places the first line, "TL" sets the line distance, and each "T*" moves down by it. Without
// lines the result is an empty but complete text object.
std::string PageContent(std::span<const std::string> lines) {
  std::string content = "BT\n/F1 10 Tf\n12 TL\n40 800 Td\n";
  for (const std::string& line : lines) content += PdfString(line) + " Tj T*\n";
  return content + "ET\n";
}

std::string ErrorPage(std::string_view title, size_t paragraphs) {
  std::string page = Sprintf(
      "<!DOCTYPE html>\n<html>\n<head><title>%v</title></head>\n<body>\n"
      "<h1>%v</h1>\n",
      title, title);
  for (size_t i = 0; i < paragraphs; ++i) {
    page += Sprintf(
        "<p>\n  The upstream renderer did not answer in time (attempt %v).\n"
        "  Please try again later.\t</p>\r\n",
        i + 1);
  }
  return page + "</body>\n</html>\n";
}

constexpr std::string_view kBadGatewayTitle = "502 Bad Gateway";
constexpr size_t kBadGatewayParagraphs = 60;

http::Response PdfAnswer(int status, std::string pdf) {
  http::Response response{.status = status, .body = std::move(pdf)};
  response.headers.Set("Content-Type", "application/pdf");
  return response;
}

http::Response HtmlAnswer(int status, std::string html) {
  http::Response response{.status = status, .body = std::move(html)};
  response.headers.Set("Content-Type", "text/html; charset=utf-8");
  return response;
}

http::Response Render(const Call& call) {
  if (call.method != "POST") return http::TextResponse(405, "method not allowed");
  if (call.body.empty()) return http::TextResponse(400, "no HTML in the request");
  // Must come before rendering, which counts and decodes the text as UTF-8 characters.
  if (!text::IsValidUtf8(call.body)) return http::TextResponse(400, "the HTML is not UTF-8");
  return PdfAnswer(200, LinesToPdf(HtmlToLines(call.body)));
}

}  // namespace

// "<h1>A</h1><p>b  c</p>" gives "A" and "b c" on two lines. HTML without text gives an empty
// string.
std::string HtmlToLines(std::string_view html) {
  // Kept in a variable: a range-for keeps only the outermost temporary alive, not this one.
  const std::string stripped = StripTags(html);
  std::vector<std::string> lines;
  for (std::string_view line : text::SplitViews(stripped, "\n")) AppendWrapped(line, lines);
  return text::Join(lines, "\n");
}

// An object's number is its index plus one: 1 is the catalog, 2 the page tree, 3 the font, and
// then each page is followed by its content, 4 and 5, 6 and 7. The references written as "2 0 R"
// and "3 0 R" rely on the first three keeping their places.
std::string LinesToPdf(std::string_view text) {
  std::vector<std::string> lines = text::Split(text, "\n");
  if (text.empty()) lines.clear();
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "",  // The page tree, once the pages are known.
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
  };
  std::string kids;
  size_t pages = 0;
  // 130 lines make pages of 64, 64 and 2. The second condition gives an empty text one blank page.
  for (size_t first = 0; first < lines.size() || pages == 0; first += kLinesPerPage) {
    const size_t count = first < lines.size() ? std::min(kLinesPerPage, lines.size() - first) : 0;
    const std::string content =
        PageContent(std::span<const std::string>(lines).subspan(first, count));
    const size_t page_object = objects.size() + 1;
    objects.push_back(
        Sprintf("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                "/Resources << /Font << /F1 3 0 R >> >> /Contents %v 0 R >>",
                page_object + 1));
    // The length is that of the content with its final line feed, which also puts "endstream" on a
    // line of its own.
    objects.push_back(Sprintf("<< /Length %v >>\nstream\n%vendstream", content.size(), content));
    kids += Sprintf("%v 0 R ", page_object);
    ++pages;
  }
  objects[1] = Sprintf("<< /Type /Pages /Kids [%v] /Count %v >>", text::TrimSpace(kids), pages);

  // Binary bytes in the comment tell readers that the file is not plain ASCII.
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, since the table must point at the first byte of "N 0
    // obj".
    offsets.push_back(pdf.size());
    pdf += Sprintf("%v 0 obj\n%v\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = pdf.size();
  // The table also counts the free entry 0, so five objects give "0 6". Each entry must be exactly
  // 20 bytes, which is why a space stands before the line feed.
  pdf += Sprintf("xref\n0 %v\n0000000000 65535 f \n", objects.size() + 1);
  for (size_t offset : offsets) pdf += Sprintf("%010d 00000 n \n", offset);
  pdf += Sprintf("trailer\n<< /Size %v /Root 1 0 R >>\nstartxref\n%v\n%%%%EOF\n",
                 objects.size() + 1, xref);
  return pdf;
}

std::string BadGatewayPage() { return ErrorPage(kBadGatewayTitle, kBadGatewayParagraphs); }

Fault PdfFault(PdfFailure failure) {
  switch (failure) {
    case PdfFailure::kCreated:
      // The body is a real PDF, so only the status sets this apart from a good answer.
      return Fault::WithResponse(PdfAnswer(201, LinesToPdf("Created elsewhere")));
    case PdfFailure::kRedirect:
      // Without a Location, so that a client hands the 302 itself to its caller.
      return Fault::WithResponse(HtmlAnswer(302, ErrorPage("302 Found", 1)));
    case PdfFailure::kServerError:
      return Fault::WithResponse(HtmlAnswer(500, ErrorPage("500 Internal Server Error", 1)));
    case PdfFailure::kBadGateway:
      return Fault::WithResponse(HtmlAnswer(502, BadGatewayPage()));
    case PdfFailure::kNotPdf:
      // The status says success; only the content type and the body show that this is no PDF.
      return Fault::WithResponse(HtmlAnswer(200, ErrorPage("Rendering failed", 1)));
    case PdfFailure::kEmpty:
      return Fault::WithResponse(http::Response{.status = 200});
    case PdfFailure::kStall:
      return Fault::Stall();
    case PdfFailure::kCut:
      return Fault::CutShort();
  }
  // Reached for a failure that has no case above.
  return Fault::Drop();
}

// The pattern names no method, so Render itself turns down whatever is not a POST.
PdfGenerator::PdfGenerator() { server_.Route("", Render); }

void PdfGenerator::Configure(Settings& settings) const {
  settings.Documents.PdfGenerator = url();
  settings.Documents.PdfGeneratorTest = url();
}

}  // namespace ovra::standin
