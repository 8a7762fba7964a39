// The files of orders: listing, download raw and as JSON, deletion, and the multipart upload.
#include <algorithm>

#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "testing/timber_trade/timber_trade.h"

namespace ovra::standin {
namespace {

// Serves the files attached to orders out of the list in the shared, locked State. An upload is
// split by Parts, gathered into a TradeFile by the POST handler and stored by AddFile, which fills
// in a missing id and missing dates. The listing goes through Files and Info and leaves the file's
// bytes out. The two fetching routes and the deletion look a file up by its id while they hold the
// lock.
constexpr std::string_view kApi = "/api/v1.1";

http::Response Json(int status, const Value& body) {
  return http::JsonResponse(status, ToJson(body).value());
}

Value Info(const TradeFile& file) {
  return ValueMap{{"fileId", file.id},
                  {"orderId", file.order_id},
                  {"filename", file.filename},
                  {"message", file.message},
                  {"createdByName", file.created_by_name},
                  {"createdBy", file.created_by},
                  {"lastModified", file.last_modified},
                  {"created", file.created},
                  {"interpreted", false},
                  {"inactive", false}};
}

// The text between `key="` and the next quote in a part's header.
std::optional<std::string> Quoted(std::string_view header, std::string_view key) {
  // The leading "; " keeps the key "name" from matching inside "filename": in `form-data;
  // filename="a.pdf"; name="x"` the search for `; name="` passes over the filename and yields x.
  const std::string start = text::Concat({"; ", key, "=\""});
  const size_t at = header.find(start);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = header.substr(at + start.size());
  const size_t end = rest.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

// One field of the form. The filename is set when the header carries one, even an empty one, which
// tells an uploaded file from a plain text field.
struct Part {
  std::string name;
  std::optional<std::string> filename;
  std::string content_type;
  std::string value;
};

// The parts of a "multipart/form-data" body, or none when it is not well formed.
std::optional<std::vector<Part>> Parts(std::string_view body, std::string_view boundary) {
  const std::string delimiter = text::Concat({"--", boundary});
  // The body must open with the delimiter line. For the boundary "x" that is "--x" and a line
  // break, so the first part starts at offset 3 + 2 = 5.
  if (boundary.empty() || !body.starts_with(delimiter + "\r\n")) return std::nullopt;
  std::vector<Part> parts;
  size_t at = delimiter.size() + 2;
  while (true) {
    // The line break before a delimiter belongs to the delimiter, so it is searched for together
    // with it and does not end up in the part's value.
    const size_t end = body.find("\r\n" + delimiter, at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view part = body.substr(at, end - at);
    // The first blank line ends the headers. Later ones stay in the value, so file contents may
    // hold blank lines of their own.
    const size_t blank = part.find("\r\n\r\n");
    if (blank == std::string_view::npos) return std::nullopt;
    Part read{.value = std::string(part.substr(blank + 4))};
    for (std::string_view line : text::SplitViews(part.substr(0, blank), "\r\n")) {
      if (const auto disposition = text::CutPrefix(line, "Content-Disposition: form-data")) {
        read.name = Quoted(line, "name").value_or("");
        read.filename = Quoted(line, "filename");
      } else if (const auto type = text::CutPrefix(line, "Content-Type: ")) {
        read.content_type = std::string(*type);
      } else {
        // A header other than the two above makes the whole body count as malformed, not just its
        // part.
        return std::nullopt;
      }
    }
    if (read.name.empty()) return std::nullopt;
    parts.push_back(std::move(read));
    const std::string_view after = body.substr(end + 2 + delimiter.size());
    // After a delimiter comes either "--", which must be the very end of the body, or a line break
    // and the next part. Anything else refuses the form.
    if (after == "--") return parts;
    if (!after.starts_with("\r\n")) return std::nullopt;
    at = end + 2 + delimiter.size() + 2;
  }
}

}  // namespace

void TimberTrade::AddFileRoutes() {
  const auto api = [&](std::string_view method, std::string_view path, AuthedHandler handler) {
    server_.Route(text::Concat({method, " ", kApi, path}), Authed(std::move(handler)));
  };

  api("GET", "/rest/File/Order/{id}", [this](const Call& call, auto&) {
    ValueList infos;
    for (const TradeFile& file : Files(call.Param("id"))) infos.push_back(Info(file));
    return Json(200, infos);
  });

  // The iterator points into the locked list, so a handler must keep its lock for as long as it
  // uses the result.
  const auto find = [](State& state, std::string_view id) {
    return std::ranges::find(state.files, id, &TradeFile::id);
  };
  api("DELETE", "/rest/File/{id}", [this, find](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto file = find(*state, call.Param("id"));
    if (file == state->files.end()) return Json(404, ValueMap{{"Message", "file not found"}});
    state->files.erase(file);
    return http::Response{.status = 204};
  });
  api("GET", "/rest/File/Download/{id}", [this, find](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto file = find(*state, call.Param("id"));
    if (file == state->files.end()) return Json(404, ValueMap{{"Message", "file not found"}});
    http::Response response{.status = 200, .body = file->data};
    response.headers.Set("Content-Type", file->content_type);
    response.headers.Set("Content-Disposition",
                         Sprintf("attachment; filename=\"%s\"", file->filename));
    return response;
  });
  api("GET", "/rest/File/{id}", [this, find](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto file = find(*state, call.Param("id"));
    if (file == state->files.end()) return Json(404, ValueMap{{"Message", "file not found"}});
    // The bytes go out as Base64 because a JSON text cannot carry arbitrary binary data.
    return Json(200, ValueMap{{"fileId", file->id},
                              {"filename", file->filename},
                              {"fileData", text::Base64Encode(file->data)}});
  });

  api("POST", "/rest/File", [this](const Call& call, const TradeUser& user) {
    const std::string type = call.headers.Get("Content-Type");
    const auto boundary = text::CutPrefix(type, "multipart/form-data; boundary=");
    const std::optional<std::vector<Part>> parts =
        boundary ? Parts(call.body, *boundary) : std::nullopt;
    if (!parts) return Json(400, ValueMap{{"Message", "not a multipart form"}});
    // The user name comes from the authenticated user, while createdByName below is taken from the
    // form as sent.
    TradeFile file{.created_by = user.username};
    bool has_file = false;
    // Parts with other names are ignored, and of two parts with the same name the later one wins.
    for (const Part& part : *parts) {
      if (part.name == "message") file.message = part.value;
      if (part.name == "orderId") file.order_id = part.value;
      if (part.name == "createdByName") file.created_by_name = part.value;
      if (part.name == "fileFormData" && part.filename) {
        file.filename = *part.filename;
        file.content_type = part.content_type;
        file.data = part.value;
        has_file = true;
      }
    }
    // The flag is needed because an empty file is accepted: empty data alone would not show that
    // the file part is missing.
    if (!has_file || file.order_id.empty()) {
      return Json(400, ValueMap{{"Message", "a file and its order are needed"}});
    }
    // AddFile takes the lock itself, so this handler holds none when it calls it.
    AddFile(std::move(file));
    return Json(200, true);
  });
}

void TimberTrade::AddFile(TradeFile file) {
  auto state = state_.Lock();
  // Values the caller set are kept. With the serial at 3, a file without an id becomes "file-4";
  // one that brings its id leaves the serial alone.
  if (file.id.empty()) file.id = Sprintf("file-%d", ++state->serial);
  if (file.created.empty()) file.created = Now();
  // This must follow the line that fills in the creation time, or a new file could be left without
  // a modification time.
  if (file.last_modified.empty()) file.last_modified = file.created;
  state->files.push_back(std::move(file));
}

// Gives copies in the order the files were added, and an empty list for an order without files.
std::vector<TradeFile> TimberTrade::Files(std::string_view order_id) const {
  std::vector<TradeFile> files;
  for (const TradeFile& file : state_.Lock()->files) {
    if (file.order_id == order_id) files.push_back(file);
  }
  return files;
}

}  // namespace ovra::standin
