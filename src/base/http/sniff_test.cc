/*
 * Runs SniffContentType over a table of short samples and their expected types, then checks the
 * limit on how far it looks.
 */
#include "base/http/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra::http {
namespace {

using namespace std::string_literals;

TEST(Sniff, JudgesByTheLeadingBytesAlone) {
  // The samples use the `s` suffix so that zero bytes stay part of the data instead of ending it.
  // Those with "ftyp" are split before the "f", which would otherwise count as a digit of the
  // escape "\x18".
  const struct {
    std::string data, type;
  } cases[] = {
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3"s, "application/pdf"},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"GIF89a\x01\0"s, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "audio/wave"},
      {"BM\x36\0"s, "image/bmp"},
      {"PK\x03\x04\x14\0"s, "application/zip"},
      {"\x1F\x8B\x08\0"s, "application/x-gzip"},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0isommp42"s,
       "video/mp4"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm"s, "video/webm"},
      {"ID3\x04"s, "audio/mpeg"},
      {" \n<!doctype html><html>"s, "text/html"},
      {"<p>Hei</p>"s, "text/html"},
      {"<pre>"s, "text/plain"},  // "<P" must be followed by a space or ">".
      {"<?xml version=\"1.0\"?>"s, "text/xml"},
      {"\xEF\xBB\xBFtekst"s, "text/plain"},
      {"Skogeier æøå\r\n"s, "text/plain"},
      {""s, "text/plain"},
      {"tekst\x01"s, "application/octet-stream"},
      {"\0\0\0\x18"
       "ftypqt  "s,
       "application/octet-stream"},
  };
  // The data is printed on failure, because the expected type alone does not tell which of several
  // "text/plain" cases failed.
  for (const auto& c : cases) EXPECT_EQ(SniffContentType(c.data), c.type) << c.data;
  // Only the first 512 bytes count: a binary byte after them does not make text binary.
  EXPECT_EQ(SniffContentType(std::string(kSniffLength, 'a') + "\x01"), "text/plain");
}

}  // namespace
}  // namespace ovra::http
