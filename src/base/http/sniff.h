// The type of a body judged by its first bytes, as the WHATWG MIME Sniffing Standard identifies a
// resource of unknown type: markup, PDF and PostScript, text with a byte-order mark, images,
// audio and video, archives, then plain text when no byte is binary. For files whose sender's type
// is not to be trusted.
#pragma once

#include <string>
#include <string_view>

namespace ovra::http {

// At most this many leading bytes are looked at.
inline constexpr size_t kSniffLength = 512;

// "application/octet-stream" when nothing matches; "text/plain" for an empty body.
std::string SniffContentType(std::string_view data);

}  // namespace ovra::http
