// The app's configuration as the host reads it.
#pragma once

#include <string>

#include "devadav/documents/config.h"

namespace ovra::apptexts {

// Its JSON with every marker translated; empty, with a log line, when it cannot be written.
std::string DevadavCoreDevConfigJSON(const appdoc::Config& config);

}  // namespace ovra::apptexts
