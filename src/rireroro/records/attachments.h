// The files of contractor and service orders, as the trade system lists, sends and takes them.
// Plain values.
#pragma once

#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

// Times are "2006-01-02T15:04:05", perhaps with a fraction, and no zone.
struct SDAttachmentInfo {
  std::string FileID;
  std::string OrderID;
  std::string Filename;
  std::string Message;
  std::string CreatedByName;
  std::string CreatedBy;
  std::string LastModified;
  std::string Created;
  bool Interpreted = false;
  bool Inactive = false;
};
RECORD(SDAttachmentInfo, kExactKeys) = {
    FIELD(FileID, "fileId"),
    FIELD(OrderID, "orderId"),
    FIELD(Filename, "filename"),
    FIELD(Message, "message"),
    FIELD(CreatedByName, "createdByName"),
    FIELD(CreatedBy, "createdBy"),
    FIELD(LastModified, "lastModified"),
    FIELD(Created, "created"),
    FIELD(Interpreted, "interpreted"),
    FIELD(Inactive, "inactive"),
};
using SDAttachmentInfos = std::vector<SDAttachmentInfo>;

// A file to upload. It has no JSON form.
struct SDAttachmentUpload {
  std::string Filename;
  std::string Data;
  std::string Message;
  std::string OrderID;
  std::string CreatedByName;
  std::string MimeType;
};

// A file downloaded as it is. ContentType holds the disposition's type, such as "attachment".
struct SDAttachmentDownload {
  std::string Filename;
  std::string ContentType;
  std::string Data;
};

struct SDAttachmentFileDownload {
  std::string FileId;
  std::string Filename;
  Bytes FileData;
};
RECORD(SDAttachmentFileDownload) = {
    FIELD(FileId, "fileId"),
    FIELD(Filename, "filename"),
    FIELD(FileData, "fileData"),
};

// A name matches a primitive by its prefix when that is set, else by containing the text; both
// without regard to case. A primitive with neither matches nothing.
struct AttachmentQueryPrimitive {
  std::string Contains;
  std::string Prefix;
};

// A name matches the query when it matches one of the primitives.
struct AttachmentQuery {
  std::vector<AttachmentQueryPrimitive> Ors;
};

}  // namespace ovra::rireroro
