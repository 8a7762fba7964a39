/*
 * Checks packing and unpacking of gzip, deflate and zip data, first by round trips and then with
 * damaged, cut or oversized input. The inputs are random bytes that hardly shrink and long runs of
 * one letter that shrink greatly, so both packed and unpacked data cross the buffers. Refusals
 * matter as much as results: damaged input must give an error or the true content, and a failed
 * archive must leave no file behind. Zlib itself and the unzip tool serve as independent partners.
 */
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "base/archive/gzip.h"
#include "base/archive/zip.h"
#include "base/file/file.h"
#include "base/text/encoding.h"
#include "base/text/oqstring.h"
#include "testing/check/check.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::archive {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Large and irregular enough to cross every buffer, packed or not.
std::string Noise() { return text::RandStringWithCharset(300'000); }

TEST(Gzip, RoundTripsAndJoinsMembers) {
  for (const std::string& bytes : {std::string(), Noise(), std::string(1 << 20, 'x')}) {
    ASSERT_OK_AND_ASSIGN(const std::string packed, Gzip(bytes));
    EXPECT_TRUE(IsGzip(packed));
    EXPECT_TRUE(Gunzip(packed).value() == bytes);
  }
  const std::string by_gzip_tool =
      *text::HexDecode("1f8b08000000000000034b2f4acc030021ba2c0604000000");
  // A gzip file may consist of several members one after the other, and their contents are to be
  // joined.
  EXPECT_EQ(Gunzip(by_gzip_tool + *Gzip(" og furu")).value(), "gran og furu");
}

TEST(Gzip, RefusesDamageAndBombs) {
  ASSERT_OK_AND_ASSIGN(std::string packed, Gzip(std::string(100'000, 'x')));
  // The limit is inclusive: exactly 100,000 bytes pass, and a limit one lower refuses the same
  // data.
  EXPECT_OK(Gunzip(packed, 100'000));
  EXPECT_THAT(Gunzip(packed, 99'999), FailsWith("larger than 99999 bytes"));
  // Tries each shorter prefix, starting with the empty one, so a cut inside the header, the data
  // or the trailer is reported alike.
  for (size_t size = 0; size < packed.size(); ++size) {
    EXPECT_THAT(Gunzip(packed.substr(0, size)), FailsWith("unexpected end"));
  }
  EXPECT_THAT(Gunzip("plain text"), FailsWith("gzip: "));
  // Gzip ends with a four-byte checksum and a four-byte length. The sixth byte from the end lies
  // in the checksum, so the data unpacks and only the check fails.
  packed[packed.size() - 6] ^= 1;
  EXPECT_THAT(Gunzip(packed), FailsWith("incorrect data check"));
}

// Zlib data, or with `bare` the deflate data alone, as HTTP servers send for "deflate".
std::string Deflated(std::string_view bytes, bool bare) {
  z_stream stream = {};
  // For zlib, negative window bits mean deflate data without header or checksum, and positive ones
  // add the zlib wrapping.
  EXPECT_EQ(
      deflateInit2(&stream, 6, Z_DEFLATED, bare ? -MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  // A buffer of deflateBound() bytes is large enough for a single deflate() call with Z_FINISH to
  // reach Z_STREAM_END.
  std::string packed(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // The bound is usually more than was needed, and leftover zero bytes would look like data after
  // the end of the stream.
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

TEST(Inflater, UnpacksEachFormatInPiecesOfAnySize) {
  const std::string bytes = Noise() + std::string(1 << 20, 'x');
  const std::string gzip = *Gzip(bytes);
  // The format kDeflate has to accept three encodings, with gzip, zlib or no wrapping, so it must
  // tell them apart by the data itself.
  const struct {
    const char* name;
    Inflater::Format format;
    std::string packed;
    std::string unpacked;
  } cases[] = {
      {"gzip", Inflater::Format::kGzip, gzip, bytes},
      {"two members", Inflater::Format::kGzip, gzip + *Gzip("ende"), bytes + "ende"},
      {"gzip as deflate", Inflater::Format::kDeflate, gzip, bytes},
      {"zlib", Inflater::Format::kDeflate, Deflated(bytes, false), bytes},
      {"bare deflate", Inflater::Format::kDeflate, Deflated(bytes, true), bytes},
  };
  for (const auto& [name, format, packed, unpacked] : cases) {
    // Pieces of one byte split each header and trailer across calls, while 100,000 bytes are more
    // than one output piece may hold.
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{100'000}}) {
      SCOPED_TRACE(Sprintf("%v in pieces of %d", name, piece));
      Inflater inflater(format);
      std::string out;
      size_t largest = 0;
      for (size_t at = 0; at < packed.size(); at += piece) {
        // substr() shortens the last piece where fewer than `piece` bytes remain.
        ASSERT_OK(inflater.Write(std::string_view(packed).substr(at, piece),
                                 [&](std::string_view bytes) -> Status {
                                   largest = std::max(largest, bytes.size());
                                   out.append(bytes);
                                   return {};
                                 }));
        EXPECT_LE(inflater.packed_bytes(), std::ssize(packed));
      }
      EXPECT_OK(inflater.Finish());
      EXPECT_TRUE(out == unpacked) << out.size();
      EXPECT_EQ(inflater.packed_bytes(), std::ssize(packed));
      // However much is written at once or however well it was packed, the taker never gets more
      // than 64 KiB in one call.
      EXPECT_LE(largest, size_t{64} << 10);
    }
  }
}

TEST(Inflater, StopsWhereTheTakerOrTheDataDoes) {
  const std::string packed = *Gzip(std::string(1 << 20, 'x'));
  Inflater stopped(Inflater::Format::kGzip);
  int pieces = 0;
  EXPECT_THAT(stopped.Write(packed,
                            [&](std::string_view) -> Status {
                              // With pieces of at most 64 KiB, 1 MiB takes at least 16 calls, so
                              // the second one stops well before the end. The taker's own error
                              // comes back from Write.
                              return ++pieces == 2 ? Errorf("enough") : Status();
                            }),
              FailsWith("enough"));
  EXPECT_EQ(pieces, 2);
  EXPECT_LT(stopped.packed_bytes(), std::ssize(packed));

  Inflater cut(Inflater::Format::kDeflate);
  // A missing last byte is no error for Write, since more may follow. Only Finish can tell that
  // the data was cut.
  ASSERT_OK(
      cut.Write(packed.substr(0, packed.size() - 1), [](std::string_view) { return Status(); }));
  EXPECT_THAT(cut.Finish(), FailsWith("unexpected end"));
  EXPECT_THAT(Inflater(Inflater::Format::kGzip)
                  .Write("plain text", [](std::string_view) { return Status(); }),
              FailsWith("gzip: "));
}

TEST(Zip, KeepsOrderAndRepeatedNames) {
  const std::vector<ZipEntry> entries = {{"b.jpg", Noise()}, {"på/a.txt", ""}, {"b.jpg", "again"}};
  ASSERT_OK_AND_ASSIGN(const std::string archive, WriteZip(entries));
  EXPECT_THAT(ListZip(archive).value(), ElementsAre("b.jpg", "på/a.txt", "b.jpg"));
  EXPECT_TRUE(ReadZip(archive).value() == entries);
  // The contents add up to 300,000 + 0 + 5 = 300,005 bytes, so this limit is too low by one.
  EXPECT_THAT(ReadZip(archive, 300'004), FailsWith("too large"));
  EXPECT_THAT(ReadZip(WriteZip({}).value()).value(), IsEmpty());
}

TEST(Zip, DamageNeverGivesOtherContent) {
  const std::vector<ZipEntry> entries = {{"a", "gran gran gran"}, {"b", "furu"}};
  ASSERT_OK_AND_ASSIGN(const std::string archive, WriteZip(entries));
  EXPECT_THAT(ListZip("a lone .shp file"), FailsWith("not a valid zip file"));
  EXPECT_THAT(ListZip(""), FailsWith("not a valid zip file"));
  // The directory and the end record stand last in a zip file, so this cut makes it unreadable
  // even though the entries come first.
  EXPECT_THAT(ListZip(archive.substr(0, archive.size() - 30)), FailsWith("not a valid zip file"));
  for (size_t i = 0; i < archive.size(); ++i) {
    std::string damaged = archive;
    // Flips all eight bits of one byte, at each position in turn.
    damaged[i] ^= '\xFF';
    // A refused archive falls back to the true entries and passes. Only contents are compared,
    // because damage to a name may go unnoticed.
    for (const ZipEntry& entry : ReadZip(damaged).value_or(entries)) {
      EXPECT_THAT(entry.content, ::testing::AnyOf("gran gran gran", "furu")) << i;
    }
  }
}

TEST(ZipWriter, StreamsAnArchiveThatUnzipAccepts) {
  const fixture::TempDir dir;
  const std::string path = dir.Path("out.zip");
  const std::string noise = Noise();
  ASSERT_OK_AND_ASSIGN(ZipWriter writer, ZipWriter::Create(path));
  ASSERT_OK(writer.BeginEntry("empty"));
  // Beginning an entry ends the one before, so "empty" is complete without any Write.
  ASSERT_OK(writer.BeginEntry("sub/big"));
  ASSERT_OK(writer.Write(noise));
  ASSERT_OK(writer.Write("end"));
  // The archive appears under its own path only once Finish has succeeded.
  EXPECT_FALSE(file::FileExists(path));
  ASSERT_OK(writer.Finish());

  const std::vector<ZipEntry> expected = {{"empty", ""}, {"sub/big", noise + "end"}};
  EXPECT_TRUE(ReadZip(file::ReadFile(path).value()).value() == expected);
  // The option -t makes unzip test the archive without extracting it, and an exit status of 0
  // means that it found no errors. The tool must be installed for this.
  EXPECT_EQ(std::system(("unzip -tqq '" + path + "'").c_str()), 0);
}

TEST(ZipWriter, AFailedArchiveLeavesNothing) {
  const fixture::TempDir dir;
  {
    ASSERT_OK_AND_ASSIGN(ZipWriter writer, ZipWriter::Create(dir.Path("out.zip")));
    ASSERT_OK(writer.BeginEntry("a"));
    // Zip stores the length of a name in 16 bits, so 65,535 bytes is the most it can express.
    EXPECT_THAT(writer.BeginEntry(std::string(70'000, 'n')), FailsWith("invalid entry name"));
    // The earlier error sticks, so a caller that checks only Finish still learns of it.
    EXPECT_THAT(writer.Finish(), FailsWith("invalid entry name"));
  }
  // The writer is destroyed at the end of the block above, and after that not even a partial file
  // may remain.
  EXPECT_THAT(file::ListDir(dir.path()).value(), IsEmpty());
}

}  // namespace
}  // namespace ovra::archive
