// Searches through the vector-tile front's search service.

#include "base/cache/request_handler.h"
#include "base/error/kinds.h"
#include "base/http/redact.h"
#include "base/jsonrequest/json_request.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "services/mapsearch/back_ends.h"

namespace ovra::mapsearch {
namespace {

// The body of both calls, the search and the suggestions. The names the service reads are those in
// the record below, which differ from the members' own.
struct MapSearchVtFrontRequest {
  std::string FieldName;
  std::string SearchValue;
};
RECORD(MapSearchVtFrontRequest) = {FIELD(FieldName, "ovraNavn"), FIELD(SearchValue, "searchValue")};

// The attributes are kept as a free value because the configured templates decide which of them
// are read.
struct VtFrontHit {
  Value Attributes;
  geometry::AnyGeometry Geometry;
};
RECORD(VtFrontHit) = {FIELD(Attributes, "attributes"), FIELD(Geometry, "geometry")};

struct MapSearchVtFrontResult {
  std::vector<VtFrontHit> Results;
};
RECORD(MapSearchVtFrontResult) = {FIELD(Results, "results")};

// `label` is for the log.
Status Post(const Context& ctx, http::InternetClient* client, std::string_view label,
            const std::string& url, const MapSearchVtFrontRequest& question, Ref answer) {
  // A missing client is reported as an error before anything is built or sent.
  if (client == nullptr) return Errorf("search client not configured");
  ASSIGN_OR_RETURN(std::string body, ToJson(question));
  http::Request request{
      .method = "POST",
      .url = url,
      .headers = {{cache::kModeHeader, cache::kWebNoCache}, {cache::kCollectionHeader, "mapcache"}},
      .body = std::move(body),
      .context = ctx};
  // The value searched for is what the user typed.
  log::Debugf("%s %v %v, headers %v, body %v", label, request.method, http::RedactSensitiveURL(url),
              request.headers,
              ToJson(MapSearchVtFrontRequest{question.FieldName, ""}).value_or(""));
  // The request is moved away here, so the log line that reads its method and headers has to come
  // before.
  ASSIGN_OR_RETURN(const http::Response response, client->Do(std::move(request)));
  // Anything but 200 is an error, other successful codes such as 204 included.
  if (response.status != 200) return Errorf("unexpected status code %v", response.status);
  // Read as no hits, an empty body would say that nothing matched.
  if (const Status said = jsonrequest::RequireContent(
          response.body,
          {"Kartsøket svarte uten innhold", "The map search answered without content"});
      !said) {
    // The status returned carries the message in Norwegian and English, and the label tells in the
    // log which of the two calls it was.
    log::Warnf("%s answered without content", label);
    return said;
  }
  // The caller's type decides what is read: a record with hits for the search, a list of words for
  // the suggestions.
  return jsonrequest::UnmarshalBody(response, answer);
}

}  // namespace

Result<pb::PBMapSearchResults> SearchVectorFront(http::InternetClient* client,
                                                 const MapSearchInput& input) {
  JSONDump(ForTheLog(input), "VTFront search input");
  const pb::ConfigSearch& search = input.Search;
  // The first field is read just below, so the list must have one.
  if (search.fields().empty()) return Errorf("search missing fields");
  const std::string& field = search.fields(0).title();
  MapSearchVtFrontResult answer;
  // The first field's title serves twice: it is sent as the name of the field to search in, and it
  // is the key to what the user filled in. The context is empty because this search is given none.
  RETURN_IF_ERROR(Post({}, client, "VTFront search", search.url() + "/search",
                       {field, input.StringValueForKey(field)}, answer));

  // Parsed once for all the hits. A template that cannot be parsed is no error: the title or
  // subtitle is left unset.
  const auto title = mustache::Template::Parse(search.resulttitletemplate());
  const auto subtitle = mustache::Template::Parse(search.resultsubtitletemplate());
  pb::PBMapSearchResults results;
  for (const VtFrontHit& found : answer.Results) {
    pb::PBMapSearchResult& hit = *results.add_geometryresults();
    // A title that cannot be rendered becomes empty and the hit stays, since its place in the map
    // is still of use.
    if (title) hit.set_title(title->Render(found.Attributes).value_or(""));
    if (subtitle) hit.set_subtitle(subtitle->Render(found.Attributes).value_or(""));
    // Here a failure ends the whole search, unlike one in the titles.
    ASSIGN_OR_RETURN(*hit.mutable_geometry(), ToJson(found.Geometry));
    hit.set_symbol(search.symbol());
  }
  log::Debugf("VTFront search response: %d hits", results.geometryresults_size());
  return results;
}

Result<pb::PBStrings> SuggestFromVectorFront(const Context& ctx, http::InternetClient* client,
                                             std::string_view word,
                                             const pb::ConfigSearch& search) {
  TextList words;
  // The autocomplete field is sent here, where the search itself sends the title of the first
  // field.
  RETURN_IF_ERROR(Post(ctx, client, "VTFront search word", search.url() + "/searchword",
                       {search.autocompletefield(), std::string(word)}, words));
  log::Debugf("VTFront search word response 200: %d words", words.size());

  pb::PBStrings suggestions;
  // Not const, so that the texts can be moved out of the list, which is not read again.
  for (std::string& suggestion : words) {
    // The service's list may be longer than the configured maximum, so it is cut here, in the
    // order it came.
    if (IsFull(suggestions.strings_size(), search)) break;
    suggestions.add_strings(std::move(suggestion));
  }
  return suggestions;
}

}  // namespace ovra::mapsearch
