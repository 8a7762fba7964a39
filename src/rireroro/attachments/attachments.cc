/*
 * Lists, downloads, uploads and deletes the files of orders over the trade system's REST
 * interface. Requests go through the caller's Client, and their reply is checked in steps:
 * transport status first, then the HTTP code or the shape of the body, and only then is anything
 * handed on. Listing is the base for the rest: deleting by prefix, finding the newest match and
 * downloading by name all fetch a list, pick entries in memory and act on their FileID. The
 * anonymous helpers build the paths, read the Content-Disposition header that names a download,
 * and keep personal text out of logs.
 */
#include "rireroro/attachments/attachments.h"

#include <algorithm>
#include <set>

#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/http/url.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "rireroro/orders/contractor_orders.h"

namespace ovra::rireroro {
namespace {

// Goes as the Timeout of the delete and upload requests; the reading calls pass on the caller's
// parms instead.
constexpr float kWriteTimeout = 60;

// A file's name may hold a forest owner's name and its message is what a user typed: a log line
// or an error text keeps its place and says only whether there was one.
std::string Blanked(std::string_view value) { return value.empty() ? "" : "<redacted>"; }

// The times of the files, on Norway's clocks, without an offset.
constexpr std::string_view kServerTime = "2006-01-02T15:04:05.999";

// `rest` brings its own leading slash, as in "/Order/17" or "/Download/17"; when it is empty the
// result is the address that uploads are posted to.
std::string FilesPath(const Client& client, std::string_view rest) {
  return text::Concat({client.GetRootUrl(), "/rest/File", rest});
}

// Type and keys are in lower case, so look them up that way. After parsing, the map holds raw keys
// such as "filename*" beside the plain "filename" made from them.
struct Disposition {
  std::string type;
  std::map<std::string, std::string> parameters;
};

// An extended parameter value, CHARSET'LANGUAGE'PERCENT-ENCODED TEXT, in UTF-8 or ASCII.
std::optional<std::string> DecodeExtended(std::string_view value) {
  // "UTF-8''na%C3%AFve.pdf" splits into "UTF-8", an empty language and the encoded text, which
  // gives "naïve.pdf". An apostrophe within the text must come as %27, since a bare one makes a
  // fourth part and the value is refused.
  const std::vector<std::string_view> parts = text::SplitViews(value, "'");
  if (parts.size() != 3) return std::nullopt;
  const std::string charset = text::ToLowerAscii(parts[0]);
  // Nothing here converts between charsets, so only those whose bytes are already UTF-8 pass;
  // ASCII is a subset of it.
  if (charset != "utf-8" && charset != "us-ascii") return std::nullopt;
  Result<std::string> decoded = http::PathUnescape(parts[2]);
  if (!decoded) return std::nullopt;
  return *std::move(decoded);
}

// Servers send a name that is not ASCII as "key*" (one extended value) or as "key*0", "key*1*",
// ... (a value continued over several parameters, those with a final "*" percent-encoded).
// Either form gives "key" and wins over a plain "key", which is then only an ASCII fall-back.
void JoinExtendedParameters(std::map<std::string, std::string>& parameters) {
  // The base names are gathered before anything is joined, because the second loop adds entries to
  // the map. A set makes "filename*0" and "filename*1" one piece of work.
  std::set<std::string> extended;
  for (const auto& [key, value] : parameters) {
    // A key that starts with the star has no base name and is passed over.
    if (const size_t star = key.find('*'); star != std::string::npos && star > 0) {
      extended.insert(key.substr(0, star));
    }
  }
  for (const std::string& key : extended) {
    // The single form is looked for first and ends the work on this key. If it can't be decoded, a
    // plain value stays as it was, and numbered pieces are not tried.
    if (const auto single = parameters.find(key + "*"); single != parameters.end()) {
      if (std::optional<std::string> decoded = DecodeExtended(single->second)) {
        parameters[key] = *std::move(decoded);
      }
      continue;
    }
    std::string joined;
    bool continued = false;
    // Pieces are asked for by number, since the map's order would put "*10" before "*2". The first
    // gap ends the value: with pieces 0 and 2 only piece 0 is used. A run can't be longer than the
    // map, which bounds the loop.
    for (size_t n = 0; n < parameters.size(); ++n) {
      const std::string piece = Sprintf("%s*%d", key, n);
      if (const auto plain = parameters.find(piece); plain != parameters.end()) {
        joined += plain->second;
      } else if (const auto encoded = parameters.find(piece + "*"); encoded != parameters.end()) {
        // Only the first piece carries the charset and language prefix; later ones are bare
        // percent-encoded text. So "filename*0*" of "UTF-8''a%20" and "filename*1" of "b.pdf" give
        // "a b.pdf". A piece that can't be decoded adds nothing, and the joining goes on.
        if (n == 0) {
          joined += DecodeExtended(encoded->second).value_or("");
        } else {
          joined += http::PathUnescape(encoded->second).value_or("");
        }
      } else {
        break;
      }
      continued = true;
    }
    // Without a piece 0 nothing was joined, and writing the empty text would wipe out a good plain
    // value.
    if (continued) parameters[key] = std::move(joined);
  }
}

// A header value of the form `type; key=value; key="quoted value"`, with the extended
// parameters of RFC 2231.
Result<Disposition> ParseDisposition(std::string_view header) {
  Disposition parsed;
  // With no semicolon this is npos: the whole header is then the type, and the loop below doesn't
  // run.
  size_t at = header.find(';');
  parsed.type = text::ToLowerAscii(text::TrimSpace(header.substr(0, at)));
  // Catches a header that starts straight with a parameter, such as "filename=x", which would
  // otherwise be taken for a type.
  if (parsed.type.empty() || text::ContainsAny(parsed.type, " \t\"=,")) {
    return Errorf("mime: no media type");
  }
  // At the top of each round `at` is the place of the semicolon before the next parameter.
  while (at != std::string_view::npos) {
    std::string_view rest = text::TrimSpace(header.substr(at + 1));
    // A semicolon at the very end is allowed.
    if (rest.empty()) break;
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos || equals == 0)
      return Errorf("mime: invalid media parameter");
    const std::string key = text::ToLowerAscii(text::TrimSpace(rest.substr(0, equals)));
    rest = rest.substr(equals + 1);
    std::string value;
    size_t used = 0;
    // A quoted value is walked by character, so a semicolon inside it doesn't end it: "a;b.pdf" in
    // quotes stays whole. A backslash is dropped and the character after it kept, even a quote.
    if (rest.starts_with('"')) {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value += rest[i];
      }
      // The text ran out before the closing quote.
      if (i >= rest.size()) return Errorf("mime: invalid media parameter");
      used = i + 1;
    } else {
      used = std::min(rest.find(';'), rest.size());
      value = std::string(text::TrimSpace(rest.substr(0, used)));
    }
    // A key that comes twice keeps its last value.
    parsed.parameters[key] = std::move(value);
    const size_t next = rest.find(';', used);
    // Only a quoted value can leave text behind here, since an unquoted one runs up to the next
    // semicolon or the end.
    if (next == std::string_view::npos && !text::TrimSpace(rest.substr(used)).empty()) {
      return Errorf("mime: invalid media parameter");
    }
    at = next == std::string_view::npos ? next : (header.size() - rest.size()) + next;
  }
  // Runs after the loop because the pieces of a continued value may stand in any order in the
  // header.
  JoinExtendedParameters(parsed.parameters);
  return parsed;
}

// A quote or line break in the name would end the quoted filename or the header line of the
// multipart body. Everything else goes unchanged, a percent sign too: a"b becomes a%22b.
std::string EncodedFilename(std::string_view name) {
  return text::ReplaceEach(name, {{"\"", "%22"}, {"\r", "%0D"}, {"\n", "%0A"}});
}

// The trade system never issued an empty id: asked for one, it answers another path.
Status RequireId(std::string_view id, std::string_view what) {
  if (text::IsBlank(id)) return NewEmptyResult(text::Concat({"no ", what, " id"}));
  return {};
}

}  // namespace

// Names are compared exactly, case included. Files that share the name are all kept, in the order
// of the list.
SDAttachmentInfos ByFilename(const SDAttachmentInfos& infos, std::string_view name) {
  SDAttachmentInfos named;
  std::ranges::copy_if(infos, std::back_inserter(named),
                       [&](const SDAttachmentInfo& info) { return info.Filename == name; });
  return named;
}

// A missing or unreadable date gives kZeroTime and a warning instead of an error, so one bad entry
// doesn't fail the sorting of a whole list.
Time GetModified(const SDAttachmentInfo& info) {
  if (info.LastModified.empty()) {
    log::Warnf("Last modified date is empty for %v", Blanked(info.Filename));
    return oqtime::kZeroTime;
  }
  const Result<Time> time = oqtime::ParseNorwegianTimeOfItsDate(kServerTime, info.LastModified);
  if (!time) {
    log::Warnf("Last modified date failed for %v: %v", Blanked(info.Filename), time.error());
    return oqtime::kZeroTime;
  }
  return *time;
}

// Unlike GetModified, this hands a missing or unreadable date to the caller as an error.
Result<Time> GetCreated(const SDAttachmentInfo& info) {
  if (info.Created.empty()) {
    return NewEmptyResult(Sprintf("Attachment %v missing created date", Blanked(info.Filename)));
  }
  return oqtime::ParseNorwegianTimeOfItsDate(kServerTime, info.Created);
}

// Keeps one entry for each exact name, the one modified last, and returns them in rising order of
// that time, so the newest file is at the end. From a at 10:00, b at 9:00 and a at 12:00 come b at
// 9:00 and a at 12:00.
SDAttachmentInfos NewestByFilename(const SDAttachmentInfos& infos) {
  std::vector<std::pair<SDAttachmentInfo, Time>> taken;
  for (const SDAttachmentInfo& info : infos) {
    const Time modified = GetModified(info);
    const auto same = std::ranges::find_if(
        taken, [&](const auto& entry) { return entry.first.Filename == info.Filename; });
    // Only a strictly later time replaces an entry, so on a tie the one that came first in `infos`
    // stays.
    if (same == taken.end()) {
      taken.emplace_back(info, modified);
    } else if (modified > same->second) {
      *same = {info, modified};
    }
  }
  std::ranges::stable_sort(taken, {}, &std::pair<SDAttachmentInfo, Time>::second);
  SDAttachmentInfos newest;
  for (auto& [info, modified] : taken) newest.push_back(std::move(info));
  return newest;
}

// One fitting primitive is enough, and case is ignored. In a primitive with a Prefix, Contains is
// not looked at; one with neither matches nothing, and so does a query without primitives.
bool Matches(const AttachmentQuery& query, std::string_view filename) {
  const std::string name = text::ToLower(filename);
  return std::ranges::any_of(query.Ors, [&](const AttachmentQueryPrimitive& primitive) {
    if (!primitive.Prefix.empty()) return name.starts_with(text::ToLower(primitive.Prefix));
    return !primitive.Contains.empty() && name.contains(text::ToLower(primitive.Contains));
  });
}

// Meant for logs: the data shows as its size, the file's name and message as a mark, and the
// creator's name as nothing at all, whether or not it was set.
std::string String(const SDAttachmentUpload& upload) {
  return Sprintf(
      "SDAttachmentUpload{Filename: %v, Data: %v bytes, Message: %v, OrderID: %v, "
      "CreatedByName: %v, MimeType: %v}",
      Blanked(upload.Filename), upload.Data.size(), Blanked(upload.Message), upload.OrderID, "",
      upload.MimeType);
}

// LatestFileInfosForCoAndSo passes a service order's id here too; the path is the same for both.
Result<AttachmentList> AttachmentsForContractorOrderID(const Client& client,
                                                       std::string_view order_id,
                                                       const OptParms& parms) {
  RETURN_IF_ERROR(RequireId(order_id, "order"));
  AttachmentList list;
  const std::string url = FilesPath(client, text::Concat({"/Order/", order_id}));
  Reply reply = client.Unmarshal(url, list.infos, parms);
  RETURN_IF_ERROR(reply.status());
  if (reply.answer) list.body = std::move(reply.answer->Body);
  // An answer without a list would pass for an order without files: a replacement of a file
  // would then delete none of the earlier ones.
  RETURN_IF_ERROR(RequireList(list.body, "GET " + url));
  return list;
}

// Only a 204 counts as deleted; another code is an error even when the request itself went
// through.
Status DeleteAttachment(const Client& client, std::string_view file_id) {
  RETURN_IF_ERROR(RequireId(file_id, "file"));
  const Reply reply =
      client.Unmarshal(FilesPath(client, text::Concat({"/", file_id})), std::nullopt,
                       ReqParms{.Timeout = kWriteTimeout, .method = "DELETE"});
  RETURN_IF_ERROR(reply.status());
  if (reply.answer->StatusCode != 204) {
    return Errorf("unexpected status code %v", reply.answer->StatusCode);
  }
  return {};
}

// Deletes one file after another and stops at the first failure, with the earlier ones already
// gone; a repeat lists afresh and goes on with what is left. Case is ignored, so "plan" also takes
// "Plan_1.pdf". An empty prefix fits every name and deletes all files of the order.
Status DeleteAttachmentsWithPrefix(const Client& client, std::string_view order_id,
                                   std::string_view prefix) {
  ASSIGN_OR_RETURN(const AttachmentList list, AttachmentsForContractorOrderID(client, order_id));
  const std::string lower_prefix = text::ToLower(prefix);
  for (const SDAttachmentInfo& info : list.infos) {
    if (!text::ToLower(info.Filename).starts_with(lower_prefix)) continue;
    RETURN_IF_ERROR(DeleteAttachment(client, info.FileID));
    log::Debugf("Deleted attachment OK: %v", Blanked(info.Filename));
  }
  return {};
}

// Goes by the time of creation, not of modification as NewestByFilename does. No match gives an
// empty optional, while a failed listing is an error.
Result<std::optional<SDAttachmentInfo>> NewestAttachmentMatching(const Client& client,
                                                                 std::string_view order_id,
                                                                 const AttachmentQuery& query,
                                                                 const OptParms& parms) {
  ASSIGN_OR_RETURN(const AttachmentList list,
                   AttachmentsForContractorOrderID(client, order_id, parms));
  // The starting bar: a file must have been created after the start of 1970 to be chosen. Of files
  // created at the same time, the first in the list wins.
  Time best = oqtime::FromUnix(0);
  std::optional<SDAttachmentInfo> newest;
  for (const SDAttachmentInfo& info : list.infos) {
    if (!Matches(query, info.Filename)) continue;
    const Result<Time> created = oqtime::TimeFromTFormattedString(info.Created);
    if (!created) {
      log::Errorf(
          "NewestAttachmentMatching is unable to parse attachment created time from '%v': %v",
          info.Created, created.error());
      // An entry whose time can't be read is left out, and the others still compete.
      continue;
    }
    if (*created > best) {
      best = *created;
      newest = info;
    }
  }
  return newest;
}

// The order is fetched first because it holds the service order's id. A failure of any of the
// requests fails the whole call, since a partial list could pass off an older file as the latest.
Result<SDAttachmentInfos> LatestFileInfosForCoAndSo(const Client& client,
                                                    std::string_view contractor_order_id,
                                                    const OptParms& parms) {
  const auto order = GetContractorOrderWithHead(client, contractor_order_id, parms);
  if (!order) return Errorf("error getting order %v: %v", contractor_order_id, order.error());
  auto contractor_files = AttachmentsForContractorOrderID(client, contractor_order_id, parms);
  if (!contractor_files) {
    return Errorf("error getting contractor order files for order %v: %w", contractor_order_id,
                  contractor_files.error());
  }
  SDAttachmentInfos both = std::move(contractor_files->infos);
  // A contractor order without a service order has only its own files.
  const std::string& service_order_id = order->order.ServiceOrderID;
  if (!text::IsBlank(service_order_id)) {
    const auto service_files = AttachmentsForContractorOrderID(client, service_order_id, parms);
    if (!service_files) {
      return Errorf("error getting service order files for order %v: %w", contractor_order_id,
                    service_files.error());
    }
    // The service order's files go last, so when a name has the same modification time in both
    // lists, the contractor order's file is kept.
    both.insert(both.end(), service_files->infos.begin(), service_files->infos.end());
  }
  return NewestByFilename(both);
}

Result<SDAttachmentDownload> DownloadLatestAttachment(const Client& client,
                                                      std::string_view contractor_order_id,
                                                      std::string_view filename,
                                                      const OptParms& parms) {
  ASSIGN_OR_RETURN(const SDAttachmentInfos infos,
                   LatestFileInfosForCoAndSo(client, contractor_order_id, parms));
  // The list has one entry for each name, so the first hit is also the newest. Case counts here,
  // unlike in Matches.
  const auto named = std::ranges::find(infos, filename, &SDAttachmentInfo::Filename);
  if (named == infos.end()) {
    return Errorf("no attachments found for order %v with file name %v", contractor_order_id,
                  Blanked(filename));
  }
  return DownloadAttachment(client, contractor_order_id, named->FileID, parms);
}

Result<SDAttachmentDownload> DownloadAttachment(const Client& client, std::string_view,
                                                std::string_view file_id, const OptParms& parms) {
  RETURN_IF_ERROR(RequireId(file_id, "file"));
  const std::string url = FilesPath(client, text::Concat({"/Download/", file_id}));
  // Nothing is decoded: the file's bytes are taken from the body as they came.
  Reply reply = client.Unmarshal(url, std::nullopt, parms);
  RETURN_IF_ERROR(reply.status());
  if (reply.answer->StatusCode != 200) {
    return Errorf("unexpected status code %v", reply.answer->StatusCode);
  }
  SDAttachmentDownload download{.Data = std::move(reply.answer->Body)};
  const std::string header =
      reply.answer->Response ? reply.answer->Response->headers.Get("Content-Disposition") : "";
  if (!header.empty()) {
    const Result<Disposition> disposition = ParseDisposition(header);
    // A header that can't be read costs only the name and type; the data is still returned.
    if (!disposition) {
      log::Warnf("Unable to parse Content-Disposition for %v: %v", url, disposition.error());
    } else {
      download.ContentType = disposition->type;
      // This may be the decoded "filename*", which ParseDisposition has already put under the
      // plain key. A missing or empty name leaves Filename as it was.
      if (const auto name = disposition->parameters.find("filename");
          name != disposition->parameters.end() && !name->second.empty()) {
        download.Filename = name->second;
      }
    }
  }
  return download;
}

// Asks for the file as a record that is decoded into `file`, where DownloadAttachment takes raw
// bytes from another path.
Result<SDAttachmentFileDownload> DownloadAttachmentFile(const Client& client,
                                                        std::string_view file_id,
                                                        const OptParms& parms) {
  RETURN_IF_ERROR(RequireId(file_id, "file"));
  SDAttachmentFileDownload file;
  const std::string url = FilesPath(client, text::Concat({"/", file_id}));
  const Reply reply = client.Unmarshal(url, file, parms);
  RETURN_IF_ERROR(reply.status());
  if (reply.answer->StatusCode != 200) {
    return Errorf("unexpected status code %v", reply.answer->StatusCode);
  }
  // Decoded, an answer without the record would pass for an empty file.
  RETURN_IF_ERROR(RequireRecord(reply.answer->Body, "GET " + url));
  return file;
}

// The text fields come first and the file last. The caller must announce the same `boundary` in
// the Content-Type header, and it must not occur in the data, or the receiver would cut the file
// there.
std::string MultipartBody(const SDAttachmentUpload& upload, std::string_view boundary) {
  std::string body;
  for (const auto& [name, value] :
       {std::pair<std::string_view, std::string_view>{"message", upload.Message},
        {"orderId", upload.OrderID},
        {"createdByName", upload.CreatedByName}}) {
    // The empty line parts the headers from the value. With boundary B, a message "hi" becomes
    // --B, the disposition line, an empty line and hi, each ended by CRLF.
    body += text::Concat({"--", boundary, "\r\nContent-Disposition: form-data; name=\"", name,
                          "\"\r\n\r\n", value, "\r\n"});
  }
  body += text::Concat(
      {"--", boundary, "\r\nContent-Disposition: form-data; name=\"fileFormData\"; filename=\"",
       EncodedFilename(upload.Filename), "\"\r\nContent-Type: ", upload.MimeType, "\r\n\r\n"});
  // The bytes go in as they are, without any encoding.
  body += upload.Data;
  // The line break before the closing boundary belongs to the boundary, so it adds nothing to the
  // file.
  body += text::Concat({"\r\n--", boundary, "--"});
  return body;
}

Status UploadAttachment(const Client& client, const SDAttachmentUpload& upload) {
  // A fresh random boundary for each upload makes it practically impossible that the file contains
  // it.
  const std::string boundary = "Boundary-" + crypto::NewUuid();
  Value answer;
  const Reply reply = client.Unmarshal(
      FilesPath(client, ""), answer,
      ReqParms{.Timeout = kWriteTimeout,
               .method = "POST",
               .body = MultipartBody(upload, boundary),
               .ContentType = Sprintf("multipart/form-data; boundary=%v", boundary)});
  RETURN_IF_ERROR(reply.status());
  if (reply.answer->StatusCode != 200) {
    return Errorf("unexpected status code %v", reply.answer->StatusCode);
  }
  // A 200 alone doesn't mean success: the body may be a plain false, which is a refused upload.
  if (const bool* accepted = answer.IfBool()) {
    if (*accepted) return {};
    return Errorf("upload failed");
  }
  // A text answer counts as accepted whatever it says; anything but a boolean or a text is an
  // error.
  if (const std::string* text = answer.IfText()) {
    log::Debugf("UploadAttachment response: %v", *text);
    return {};
  }
  return Errorf("unexpected response type %T", answer);
}

}  // namespace ovra::rireroro
