// The files of contractor and service orders in the trade system: listing, the newest file by
// name or by a query, a contractor order's files merged with its service order's, downloads raw
// and as JSON, deletion one by one or by a name prefix, and the upload as a multipart form.
//
// Free functions over a Client; any thread may call them. Nothing is kept but on the server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "rireroro/client/client.h"
#include "rireroro/records/attachments.h"

namespace ovra::rireroro {

// Rules on listed files.

// Those named exactly `name`, in list order.
SDAttachmentInfos ByFilename(const SDAttachmentInfos& infos, std::string_view name);
// The newest of each name by modification time, the first of equal ones, oldest first.
SDAttachmentInfos NewestByFilename(const SDAttachmentInfos& infos);
// Norwegian local time on its own date; the zero time, with a warning, when missing or unreadable.
Time GetModified(const SDAttachmentInfo& info);
// Norwegian local time on its own date; an EmptyResult when missing.
Result<Time> GetCreated(const SDAttachmentInfo& info);
bool Matches(const AttachmentQuery& query, std::string_view filename);
// For logs: the data as its size, and no personal name.
std::string String(const SDAttachmentUpload& upload);

// Requests.

// The files of a contractor or service order, and the answer's body.
struct AttachmentList {
  SDAttachmentInfos infos;
  std::string body;
};
Result<AttachmentList> AttachmentsForContractorOrderID(const Client& client,
                                                       std::string_view order_id,
                                                       const OptParms& parms = {});

// Only an answer 204 is a success.
Status DeleteAttachment(const Client& client, std::string_view file_id);
// Those whose name starts with `prefix`, ignoring case; all of them for an empty prefix. The first
// failure ends it, and what was deleted before stays deleted.
Status DeleteAttachmentsWithPrefix(const Client& client, std::string_view order_id,
                                   std::string_view prefix);

// The latest created file that matches, or none.
Result<std::optional<SDAttachmentInfo>> NewestAttachmentMatching(const Client& client,
                                                                 std::string_view order_id,
                                                                 const AttachmentQuery& query,
                                                                 const OptParms& parms = {});

// The newest of each name among the contractor order's files and its service order's.
Result<SDAttachmentInfos> LatestFileInfosForCoAndSo(const Client& client,
                                                    std::string_view contractor_order_id,
                                                    const OptParms& parms = {});
Result<SDAttachmentDownload> DownloadLatestAttachment(const Client& client,
                                                      std::string_view contractor_order_id,
                                                      std::string_view filename,
                                                      const OptParms& parms = {});

// The order id is not used. The name and the disposition's type come from "Content-Disposition".
Result<SDAttachmentDownload> DownloadAttachment(const Client& client, std::string_view order_id,
                                                std::string_view file_id,
                                                const OptParms& parms = {});
Result<SDAttachmentFileDownload> DownloadAttachmentFile(const Client& client,
                                                        std::string_view file_id,
                                                        const OptParms& parms = {});

// A double quote, a carriage return or a line feed in the file name is sent as browsers do
// ("%22", "%0D", "%0A"), so that the name cannot break the form.
Status UploadAttachment(const Client& client, const SDAttachmentUpload& upload);

// The form's body, for a boundary.
std::string MultipartBody(const SDAttachmentUpload& upload, std::string_view boundary);

}  // namespace ovra::rireroro
