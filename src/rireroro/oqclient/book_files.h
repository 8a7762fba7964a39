// The files of the folder books/, which the build compiles in: the code books and the example price
// list. Private to this module.
#pragma once

#include <optional>
#include <string_view>

namespace ovra::oqclient {

// The bytes of a file such as "GetCodeBookJson.json"; none when there is no such file.
std::optional<std::string_view> BookFile(std::string_view name);

}  // namespace ovra::oqclient
