// The user's choice of language, which is kept in the proxy's store. Both functions set the
// language of the whole process (base/language). Any thread may call them.
#pragma once

#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"

namespace ovra::apptexts {

// Norwegian for a code that begins with "n" in either case, else English. The language changes
// even when it cannot be stored.
Status SetLanguage(cache::CacheRequestHandler& store, std::string_view code);

// Loads and answers the stored language: Norwegian when there is none, and the current one when
// the store cannot be read.
std::string GetLanguage(cache::CacheRequestHandler& store);

}  // namespace ovra::apptexts
