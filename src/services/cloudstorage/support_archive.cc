#include "services/cloudstorage/support_archive.h"

#include "base/archive/zip.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/file/stream.h"
#include "base/secrets/secret_store.h"
#include "base/text/strings.h"

namespace ovra::cloudstorage {
namespace {

bool HoldsTheSecretKey(std::string_view path) {
  return file::BaseName(path) == secrets::kKeyFileName;
}

Status Copy(const Context& ctx, file::Reader& source, archive::ZipWriter& zip) {
  while (true) {
    RETURN_IF_ERROR(ctx.Err());
    ASSIGN_OR_RETURN(const std::string_view piece, source.Next());
    if (piece.empty()) return {};
    RETURN_IF_ERROR(zip.Write(piece));
  }
}

Status AddEntry(const Context& ctx, std::string_view name, file::Reader& source,
                archive::ZipWriter& zip) {
  RETURN_IF_ERROR(zip.BeginEntry(name), "failed to create zip entry");
  RETURN_IF_ERROR(Copy(ctx, source, zip), "failed to copy to zip");
  return {};
}

std::string_view RelativePath(std::string_view path, std::string_view folder) {
  return folder == "." ? path : text::TrimPrefix(text::TrimPrefix(path, folder), "/");
}

}  // namespace

Status ZipDirectory(const Context& ctx, std::string_view source_dir, std::string_view zip_path,
                    const bucket::FileFilter& leave_out) {
  // Listed first, so that an archive made inside the folder does not pack itself.
  ASSIGN_OR_RETURN(const auto files, file::ListFilesRecursively(source_dir));
  ASSIGN_OR_RETURN(auto zip, archive::ZipWriter::Create(zip_path), "failed to create zip file");
  const std::string folder = file::CleanPath(source_dir);
  for (const file::FileInfo& info : files) {
    if (HoldsTheSecretKey(info.path) || (leave_out && leave_out(info.path))) continue;
    Result<file::Reader> source = file::Reader::Open(info.path);
    if (!source && file::IsNotExist(source.error())) continue;
    RETURN_IF_ERROR(source, "failed to open source file");
    RETURN_IF_ERROR(AddEntry(ctx, RelativePath(info.path, folder), *source, zip));
  }
  return zip.Finish();
}

Status ZipFiles(const Context& ctx, std::span<const std::string> paths, std::string_view zip_path) {
  ASSIGN_OR_RETURN(auto zip, archive::ZipWriter::Create(zip_path), "failed to create zip file");
  for (const std::string& path : paths) {
    RETURN_IF_ERROR(ctx.Err());
    if (HoldsTheSecretKey(path)) continue;
    ASSIGN_OR_RETURN(file::Reader source, file::Reader::Open(path), "failed to open source file %s",
                     path);
    RETURN_IF_ERROR(AddEntry(ctx, file::BaseName(path), source, zip));
  }
  return zip.Finish();
}

}  // namespace ovra::cloudstorage
