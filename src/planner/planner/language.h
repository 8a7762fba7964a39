// The language in which the planner speaks to its user, "nb_NO" or "en", kept for the whole
// process (base/language, which the login module reads too) and in the key/value store under
// "language". Any thread may call these.
#pragma once

#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "planner/planner/results.h"

namespace ovra::planner {

inline constexpr char kLanguageKey[] = "language";

// Takes the stored language, "nb_NO" when none is stored or there is no store, and answers it. A
// failure to read keeps the language as it was, and is logged.
StringResult GetLanguage(cache::CacheRequestHandler* store);

// Chooses "nb_NO" for a text that begins with "n" in any case, else "en", and stores the choice if
// there is a store. The choice holds even if storing fails, which is returned.
Status SetLanguage(cache::CacheRequestHandler* store, std::string_view language);

}  // namespace ovra::planner
