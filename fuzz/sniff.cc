// The type of a downloaded file judged from its bytes. The input is the file. Any bytes give one
// of the known types, and only the first 512 bytes decide it.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "base/http/sniff.h"

// Returning 0 means that the input passed; a broken expectation ends the process with abort, which
// the fuzzer reports together with the input that caused it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and never deleted, so later inputs reuse it and no destructor runs at
  // exit. Names are compared whole: a type that the sniffer newly returns, or one with a parameter
  // such as a charset added, aborts until it is listed here.
  static const auto* const kTypes = new std::set<std::string>{"text/html",
                                                              "text/xml",
                                                              "application/pdf",
                                                              "application/postscript",
                                                              "text/plain",
                                                              "image/x-icon",
                                                              "image/bmp",
                                                              "image/gif",
                                                              "image/webp",
                                                              "image/png",
                                                              "image/jpeg",
                                                              "audio/basic",
                                                              "audio/aiff",
                                                              "audio/mpeg",
                                                              "application/ogg",
                                                              "audio/midi",
                                                              "video/avi",
                                                              "audio/wave",
                                                              "application/x-gzip",
                                                              "application/zip",
                                                              "application/x-rar-compressed",
                                                              "video/mp4",
                                                              "video/webm",
                                                              "application/octet-stream"};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string type = ovra::http::SniffContentType(bytes);
  if (!kTypes->contains(type)) std::abort();
  // Shorter inputs are left out because the two added bytes would fall inside the part that is
  // examined and could rightly change the answer. From kSniffLength on they land behind it: with
  // 512 bytes they sit at offsets 512 and 513. They are control characters, which would tend to
  // turn text into binary if they were read.
  if (size >= ovra::http::kSniffLength &&
      ovra::http::SniffContentType(std::string(bytes) + "\x01\x02") != type) {
    std::abort();
  }
  return 0;
}
