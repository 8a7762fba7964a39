// Uploads production files to the field-box data server, a PostgREST table service.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/http/internet_client.h"
#include "services/fieldbox/box_login.h"
#include "services/fieldbox/file.h"

namespace ovra::fieldbox {

// The payload of an upload's own failure, whose text is "status code: STATUS: CAUSE".
struct UploadError {
  int StatusCode = 0;  // 0 when no answer came.
};

// Logs in as the box for every request, and once more after a 401. Threads may share it.
class Server {
 public:
  Server(std::shared_ptr<http::InternetClient> client, std::string login_url)
      : client_(std::move(client)), login_url_(std::move(login_url)) {}

  Result<bool> FileExists(const Context& ctx, const Box& box, const File& file) const;

  // Adds or replaces the file's row. Answers the id of the run that processes it, or
  // text::kNilUuid when the server names none.
  Result<std::string> UploadFile(const Context& ctx, const Box& box, const File& file) const;

 private:
  struct Attempt {
    int status = 0;  // Also of an answer that counts as a failure.
    Result<http::Response> response;
  };

  // The request's URL is only its query: the rest comes with the box's token.
  Attempt performRequest(const Box& box, const http::Request& request) const;
  Attempt doPerformRequest(const Box& box, http::Request request) const;

  const std::shared_ptr<http::InternetClient> client_;
  const std::string login_url_;
};

}  // namespace ovra::fieldbox
