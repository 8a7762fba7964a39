// How the admin operations answer the host when a failure is to be shown to the user rather than
// returned as an error reply: the user text of an error, and the alert and success answers.
//
//   if (const Status saved = Save(record); !saved) return answers::Alert(app, saved.error());
//   return answers::Success();
//
// The language is the one stored in the core's key/value store, read at each call. Any thread may
// call these.
#pragma once

#include <string>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::answers {

// A LocalizedError in English when the stored language code begins with "e", else in Norwegian.
// Any other error, also one that wraps a LocalizedError, gives its own text.
std::string localizedMsgFromErr(cache::CacheRequestHandler& store, const Error& error);
std::string localizedMsgFromErr(const appstate::Snapshot& app, const Error& error);

// `success` false and an alert of type Error with the error's user text.
svc::EmptyResponse Alert(cache::CacheRequestHandler& store, const Error& error);
svc::EmptyResponse Alert(const appstate::Snapshot& app, const Error& error);

// `success` true and no alert.
svc::EmptyResponse Success();

}  // namespace ovra::answers
