/*
 * Checks a ticket reference and a list of log paths, then reads the files into memory. What
 * concerns the whole request is checked before any file is touched; after that each path is
 * cleaned, matched by name, opened and read, with a size limit for the file and one for the sum.
 * The first failure ends the call, and no logs are answered. The messages made here name a path by
 * its position, counted from 0.
 */
#include "devadav/supportlogs/log_files.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/file/path.h"
#include "base/file/stream.h"
#include "base/settings/settings.h"
#include "base/text/lists.h"
#include "base/text/strings.h"

namespace ovra::supportlogs {
namespace {

constexpr size_t kMaxTicketLength = 64;

constexpr std::string_view kFixedLogNames[] = {
    "vozuvarora-support.log",
    "vozuvarora-support.log.1",
    "vozuvarora-history.log",
};

// It becomes part of the archive's name.
bool IsValidTicket(std::string_view ticket) {
  // The first character must be a letter or digit as well: "A-12" passes, "-12" does not.
  const auto allowed = [](char c) { return text::IsAsciiAlnum(c) || c == '_' || c == '-'; };
  return !ticket.empty() && ticket.size() <= kMaxTicketLength &&
         text::IsAsciiAlnum(ticket.front()) && std::ranges::all_of(ticket, allowed);
}

// The main log's name comes from the settings, and its rotated file is accepted too: "x.log.1" is
// also tried as "x.log".
bool IsApprovedName(std::string_view name) {
  const Setting& main_log = GetSettings().App.HostLogFile;
  return text::ContainsString(kFixedLogNames, name) || main_log.Matches(name) ||
         main_log.Matches(text::TrimSuffix(name, ".1"));
}

Error TooLarge(size_t position) {
  return Errorf("log path %d exceeds the per-file size limit", position);
}

Result<file::Reader> OpenLog(const std::string& path, size_t position) {
  ASSIGN_OR_RETURN(const file::Inspection named, file::Inspect(path), "inspect log path %d",
                   position);
  if (!named.is_regular) return Errorf("log path %d is not a regular file", position);

  ASSIGN_OR_RETURN(file::Reader reader, file::Reader::OpenWithoutWaiting(path), "open log path %d",
                   position);
  // Asks the open file and not the path, so kind and size belong to the very file that will be
  // read. If the path was pointed at another file since the first inspection, the two are not the
  // same.
  ASSIGN_OR_RETURN(const file::Inspection opened, reader.Inspect(), "inspect opened log path %d",
                   position);
  if (!opened.is_regular || !opened.IsSameFile(named)) {
    return Errorf("log path %d changed while being opened", position);
  }
  if (std::cmp_greater(opened.size, kMaxFileBytes)) return TooLarge(position);
  return reader;
}

// The host goes on writing meanwhile, so the size is checked again.
Result<std::string> ReadLog(const std::string& path, size_t position) {
  ASSIGN_OR_RETURN(file::Reader reader, OpenLog(path, position));
  std::string contents;
  // A file of exactly kMaxFileBytes gets one more round, in which the empty piece that marks its
  // end returns it. One byte more leaves the loop for the error.
  while (contents.size() <= kMaxFileBytes) {
    ASSIGN_OR_RETURN(const std::string_view piece, reader.Next(), "read log path %d", position);
    if (piece.empty()) return contents;
    contents += piece;
  }
  return TooLarge(position);
}

}  // namespace

Result<std::vector<validatedSupportLog>> validatedSupportLogs(std::string_view ticket,
                                                              std::span<const std::string> paths) {
  if (!IsValidTicket(ticket)) {
    return Errorf("ticket reference must contain only letters, numbers, hyphen, or underscore");
  }
  if (paths.empty()) return Errorf("no log files supplied");
  // Counts the paths as given, so a file named twice uses up two of the four.
  if (paths.size() > kMaxFiles) return Errorf("at most %d log files may be uploaded", kMaxFiles);

  std::vector<validatedSupportLog> logs;
  std::set<std::string> taken;
  size_t total = 0;
  for (size_t position = 0; position < paths.size(); ++position) {
    // Cleaned before the checks, so that "/a//x.log" and "/a/x.log" count as one file in `taken`,
    // and the name is that of the path really opened.
    const std::string path = file::CleanPath(paths[position]);
    if (!path.starts_with('/')) return Errorf("log path %d is not absolute", position);
    std::string name = file::BaseName(path);
    if (!IsApprovedName(name)) {
      return Errorf("log path %d is not an approved rotating app log", position);
    }
    if (!taken.insert(path).second) continue;

    ASSIGN_OR_RETURN(std::string contents, ReadLog(path, position));
    // Added after the read, so the logs in memory can pass the total by one file at most before
    // this refuses them.
    total += contents.size();
    if (total > kMaxTotalBytes) return Errorf("support logs exceed the total size limit");
    logs.push_back({std::move(name), std::move(contents)});
  }
  return logs;
}

}  // namespace ovra::supportlogs
