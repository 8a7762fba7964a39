// The media types registered for file-name extensions, for files whose type is known only by their
// name. A fixed table of the common types of documents, images, archives and data; any thread may
// call these.
#pragma once

#include <string_view>

namespace ovra::http {

// The type of an extension such as ".pdf" (with its point, in any case); empty when the table has
// none.
std::string_view MediaTypeForExtension(std::string_view extension);

// The extension of a file name: from its last "." after its last "/", empty when there is none.
std::string_view FileExtension(std::string_view filename);

// MediaTypeForExtension(FileExtension(filename)).
std::string_view MediaTypeForFilename(std::string_view filename);

}  // namespace ovra::http
