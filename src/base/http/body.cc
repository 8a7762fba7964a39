#include "base/http/body.h"

#include <algorithm>
#include <cstdint>

#include "base/file/file.h"
#include "base/http/errors.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::http {

Result<BodySource> BodySource::Open(const Request& request) {
  BodySource source(request.transfer);
  if (request.transfer.upload_file.empty()) {
    source.unsent_ = request.body;
    source.size_ = std::ssize(request.body);
    return source;
  }
  ASSIGN_OR_RETURN(source.file_, file::Reader::Open(request.transfer.upload_file));
  ASSIGN_OR_RETURN(const file::FileInfo info, file::Stat(request.transfer.upload_file));
  source.size_ = info.size;
  return source;
}

Result<size_t> BodySource::Read(std::span<char> buffer) {
  if (exhausted()) return 0;
  if (unsent_.empty() && file_) {
    ASSIGN_OR_RETURN(unsent_, file_->Next());
    if (unsent_.empty()) return Errorf("%s shrank while it was being sent", options_.upload_file);
  }
  // A file that grows is sent up to the size that was announced.
  const size_t count = unsent_.copy(buffer.data(), std::min<size_t>(buffer.size(), size_ - sent_));
  unsent_.remove_prefix(count);
  sent_ += static_cast<int64_t>(count);
  if (options_.on_upload_progress) options_.on_upload_progress(sent_, size_);
  return count;
}

BodySink::BodySink(const Request& request, Response& response, bool unpacks)
    : options_(request.transfer),
      context_(request.context),
      response_(response),
      unpacks_(unpacks) {}

Status BodySink::Write(std::string_view piece) {
  ChooseHowToTakeIt();
  if (!inflater_) return Take(piece);
  return inflater_->Write(piece, [this](std::string_view bytes) { return Take(bytes); });
}

void BodySink::ChooseHowToTakeIt() {
  if (std::exchange(chosen_, true) || !unpacks_) return;
  const std::string encoding =
      text::ToLowerAscii(text::TrimSpace(response_.headers.Get("Content-Encoding")));
  // Any other encoding is passed on as it came, and so named.
  if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate") return;
  inflater_.emplace(archive::Inflater::Format::kDeflate);
  if (options_.max_unpacking_bytes > 0 && !GoesToFile() && !GoesToSink()) {
    share_.emplace(UnpackBudget::Process());
  }
}

Status BodySink::Take(std::string_view bytes) {
  received_ += std::ssize(bytes);
  if (const int64_t limit = Limit(); limit > 0 && received_ > limit) {
    return Error(kBodyTooLarge, Sprintf("response body exceeds %d bytes", limit));
  }
  if (const int64_t ratio = options_.max_unpack_ratio;
      inflater_ && received_ > UnpackLimit(inflater_->packed_bytes(), INT64_MAX, ratio)) {
    return Error(kBodyTooLarge,
                 Sprintf("response body unpacks to more than %d times its size", ratio));
  }
  if (GoesToFile()) {
    RETURN_IF_ERROR(OpenFile());
    return file_->Write(bytes);
  }
  if (GoesToSink()) return options_.download_sink(bytes);
  if (share_)
    RETURN_IF_ERROR(share_->Take(context_, std::ssize(bytes), options_.max_unpacking_bytes));
  if (response_.body.empty()) ReserveAnnounced();
  response_.body += bytes;
  return {};
}

int64_t BodySink::Limit() const {
  if (options_.max_response_bytes > 0) return options_.max_response_bytes;
  const bool kept = !GoesToFile() && !GoesToSink();
  return kept ? kDefaultMaxResponseBytes : 0;
}

// So that a body of many pieces is not copied again each time it outgrows its room. The length is
// the server's word, and is believed only up to the bound, and to 16 MiB at most.
void BodySink::ReserveAnnounced() {
  constexpr int64_t kMostReserved = 16 << 20;
  const Result<int64_t> announced = text::ParseInt(response_.headers.Get("Content-Length"));
  if (!announced || *announced <= 0) return;
  const int64_t most = std::min(Limit(), kMostReserved);
  response_.body.reserve(static_cast<size_t>(std::min(*announced, most)));
}

// Packed data that stops short of its end is taken as far as it goes: servers that never end a
// deflate stream have always been read so.
Status BodySink::Finish() {
  ChooseHowToTakeIt();
  if (!GoesToFile()) return {};
  RETURN_IF_ERROR(OpenFile());
  return file_->Commit();
}

Status BodySink::OpenFile() {
  if (file_) return {};
  ASSIGN_OR_RETURN(file::AtomicWriter created, file::AtomicWriter::Create(options_.download_file));
  file_.emplace(std::move(created));
  return {};
}

}  // namespace ovra::http
