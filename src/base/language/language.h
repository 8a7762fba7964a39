// The language in which the library speaks to its user: one value for the whole process, which
// any thread may read or set. Choosing and storing it is the application core's job.
#pragma once

#include <string>
#include <string_view>

namespace ovra::language {

inline constexpr std::string_view kNorwegian = "nb_NO";
inline constexpr std::string_view kEnglish = "en";

// The language code; empty until start-up has loaded it.
std::string Current();
void SetCurrent(std::string_view code);

// Whether the code begins with "n", or with "e". Before start-up both are false, so the one that
// a caller asks decides which language it falls back to.
bool IsNorwegian();
bool IsEnglish();

}  // namespace ovra::language
