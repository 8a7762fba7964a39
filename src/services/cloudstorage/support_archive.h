// Packs files into a ZIP archive on the disk, piece by piece. The archive appears only when it is
// whole, and never holds the key file of SecretStore.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/task/context.h"
#include "sync/bucket/bucket.h"

namespace ovra::cloudstorage {

// The regular files in and below the folder, each under its path relative to it. The folder may be
// in use: a file that goes away meanwhile, as a database's journal does, is left out.
Status ZipDirectory(const Context& ctx, std::string_view source_dir, std::string_view zip_path,
                    const bucket::FileFilter& leave_out);

// Each file under its base name, even where that repeats.
Status ZipFiles(const Context& ctx, std::span<const std::string> paths, std::string_view zip_path);

}  // namespace ovra::cloudstorage
