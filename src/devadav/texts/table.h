// The English twins of the app's Norwegian texts. Private to this module.
#pragma once

#include <string_view>

namespace ovra::apptexts {

// The text is compared exactly, and one that has no twin stands for itself.
std::string_view InEnglish(std::string_view norwegian);

}  // namespace ovra::apptexts
