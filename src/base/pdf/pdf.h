// PDF documents: page counts and merging. The one caller of qpdf. Damaged files are repaired where
// qpdf can, and fail otherwise; nothing is written to standard error. Threads may call at once.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::pdf {

Result<int> PageCount(std::string_view document);

// One document: `first` with the pages of each of `rest` after its own, in order. The first
// document's catalogue stays, and with it its form fields, outlines and metadata.
Result<std::string> Merge(std::string_view first, std::span<const std::string_view> rest);

}  // namespace ovra::pdf
