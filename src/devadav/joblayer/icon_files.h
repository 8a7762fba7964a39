// The files of the folder icons/, which the build compiles in. Private to this module.
//
// Each is a PNG of 18 by 18 pixels, of which only the alpha channel counts.
#pragma once

#include <string_view>

namespace ovra::joblayer {

// The bytes of a file such as "icons/shovel.png"; empty when there is none.
std::string_view IconFile(std::string_view path);

}  // namespace ovra::joblayer
