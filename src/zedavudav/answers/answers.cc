/*
 * Builds the answers that admin operations give the host, where the overloads taking a snapshot
 * pass on its store, so that one function picks the language for them all.
 */
#include "zedavudav/answers/answers.h"

#include "base/error/kinds.h"
#include "devadav/texts/language_choice.h"

namespace ovra::answers {
std::string localizedMsgFromErr(cache::CacheRequestHandler& store, const Error& error) {
  // Null also for an error that merely wraps a localized one, which keeps the text that the
  // wrapping added.
  const LocalizedError* localized = OwnLocalizedError(error);
  if (localized == nullptr) return error.text();
  // Only the first letter counts: "en" gives English, while "nb" or an empty code gives Norwegian.
  return apptexts::GetLanguage(store).starts_with('e') ? localized->English : localized->Norwegian;
}

std::string localizedMsgFromErr(const appstate::Snapshot& app, const Error& error) {
  return localizedMsgFromErr(app.store(), error);
}

svc::EmptyResponse Alert(cache::CacheRequestHandler& store, const Error& error) {
  svc::EmptyResponse response;
  response.set_success(false);
  svc::PBAlertMessage& alert = *response.mutable_alert();
  alert.set_message(localizedMsgFromErr(store, error));
  alert.set_type(svc::PBAlertMessage::Error);
  return response;
}

svc::EmptyResponse Alert(const appstate::Snapshot& app, const Error& error) {
  return Alert(app.store(), error);
}

svc::EmptyResponse Success() {
  svc::EmptyResponse response;
  response.set_success(true);
  return response;
}

}  // namespace ovra::answers
