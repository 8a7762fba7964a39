// Where the body of one round trip comes from, and where that of its answer goes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/file/stream.h"
#include "base/http/message.h"

namespace ovra::http {

// Gives out a request's body or upload file, and reports the progress. `request` must outlive it.
class BodySource {
 public:
  static Result<BodySource> Open(const Request& request);

  int64_t size() const { return size_; }
  bool exhausted() const { return sent_ == size_; }

  // Fills as much of `buffer` as it can; 0 at the end. Fails when the file has shrunk.
  Result<size_t> Read(std::span<char> buffer);

 private:
  explicit BodySource(const TransferOptions& options) : options_(options) {}

  const TransferOptions& options_;
  std::optional<file::Reader> file_;
  std::string_view unsent_;
  int64_t size_ = 0;
  int64_t sent_ = 0;
};

// Takes in an answer's body as the options ask. They and `response` must outlive it.
class BodySink {
 public:
  BodySink(const TransferOptions& options, Response& response)
      : options_(options), response_(response) {}

  // The response's status is known by now.
  Status Write(std::string_view piece);

  // For a body that arrived whole.
  Status Finish();

 private:
  bool GoesToFile() const { return response_.IsSuccess() && !options_.download_file.empty(); }
  Status OpenFile();
  // The most bytes that it takes; 0 for no limit.
  int64_t Limit() const;
  void ReserveAnnounced();

  const TransferOptions& options_;
  Response& response_;
  std::optional<file::AtomicWriter> file_;
  int64_t received_ = 0;
};

}  // namespace ovra::http
