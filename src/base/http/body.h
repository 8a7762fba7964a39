// Where the body of one round trip comes from, and where that of its answer goes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/archive/gzip.h"
#include "base/file/stream.h"
#include "base/http/message.h"
#include "base/http/unpack_budget.h"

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

// Takes in an answer's body as the request's options ask, and unpacks one that came packed with
// gzip or deflate when it `unpacks`. The request and `response` must outlive it.
class BodySink {
 public:
  BodySink(const Request& request, Response& response, bool unpacks);

  // The response's status and headers are known by now. `piece` is as it came.
  Status Write(std::string_view piece);

  // For a body that arrived whole.
  Status Finish();

  // Whether the body was unpacked, so that the headers that describe its packed form are wrong.
  bool unpacked() const { return inflater_.has_value(); }

 private:
  void ChooseHowToTakeIt();
  // `bytes` are unpacked.
  Status Take(std::string_view bytes);
  bool GoesToFile() const { return response_.IsSuccess() && !options_.download_file.empty(); }
  bool GoesToSink() const { return response_.IsSuccess() && options_.download_sink != nullptr; }
  Status OpenFile();
  // The most bytes that it takes; 0 for no limit.
  int64_t Limit() const;
  void ReserveAnnounced();

  const TransferOptions& options_;
  const Context& context_;
  Response& response_;
  const bool unpacks_;
  bool chosen_ = false;
  std::optional<archive::Inflater> inflater_;
  std::optional<UnpackBudget::Share> share_;
  std::optional<file::AtomicWriter> file_;
  int64_t received_ = 0;
};

}  // namespace ovra::http
