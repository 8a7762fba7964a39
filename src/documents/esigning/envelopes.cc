// Reading and changing existing envelopes, the service's two queries, and the rules that tie an
// envelope's document to a timber order.
#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "base/http/errors.h"
#include "base/http/url.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "documents/esigning/shared_client.h"
#include "documents/esigning/verified.h"

namespace ovra::esigning {
namespace {

constexpr std::string_view kEnvelopePrefix = "/envelopes/";
// Raw JSON, so it goes into a URL only through the encoded query, which escapes the braces and
// quotes.
constexpr std::string_view kNewestFirst = R"({"created":-1})";
// The diagnostic asks for one envelope more than this, 21, so that a full window of 20 can be told
// from one that overflowed.
constexpr int kDiagnosticWindow = 20;
// One budget for both diagnostic searches together, not for each.
constexpr Duration kDiagnosticDeadline = 20s;

// Compiled on first use and kept for the life of the process, so no destructor runs at exit. One
// to twelve digits pass; an empty text or thirteen digits do not.
const RE2& OrderNumPattern() {
  static const RE2* const pattern = new RE2("^[0-9]{1,12}$");
  return *pattern;
}

// Matches the bare id, without the "/envelopes/" prefix: a slash is outside the allowed set, so
// "/envelopes/abc123" fails where "abc123" passes.
const RE2& EnvelopeIdPattern() {
  static const RE2* const pattern = new RE2("^[A-Za-z0-9_-]{6,128}$");
  return *pattern;
}

// The key is appended as it stands and has to bring its own leading slash: "/envelopes/abc123"
// becomes "/api/envelopes/abc123".
std::string EnvelopePath(std::string_view key) { return "/api" + std::string(key); }

// The body of a 2xx query answer, at most 4 MiB of it.
Result<std::string> QueryBody(Result<http::Response> answer, std::string_view too_large) {
  // Only the size error is reworded, with the caller's label for the answer; other transport
  // errors pass through unchanged so that callers can still inspect them.
  if (!answer) {
    if (answer.error().Is(http::kBodyTooLarge)) {
      return Errorf("%s exceeds %d bytes", too_large, kMaxQueryAnswerBytes);
    }
    return answer.error();
  }
  // Checked before the body is handed on, so that an error page does not reach the JSON parser.
  if (!answer->IsSuccess()) return NewHTTPStatusError(answer->status);
  return std::move(answer->body);
}

// Turns the optional error into a Status for RETURN_IF_ERROR. Callers read answer.response only
// after this has passed.
Status Performed(const VerifiedAnswer& answer) {
  if (answer.error) return *answer.error;
  return {};
}

// The filter objects are written with their keys in alphabetical order.
void Filter(JsonWriter& out, std::string_view field, std::string_view op,
            const std::function<void()>& value) {
  out.BeginObject();
  out.Key("field");
  out.Text(field);
  out.Key("op");
  out.Text(op);
  out.Key("value");
  value();
  out.EndObject();
}

// The conditions are joined under "and". Pattern "123" with no tag and with the id required gives
// {"and":[{"field":"documents.id","op":"exists","value":true},{"field":"documents.name","op":"regex","value":"123"}]}.
Result<std::string> SearchFilters(std::string_view pattern, std::string_view tag,
                                  bool require_document_id) {
  JsonWriter out({.escape_html = false});
  out.BeginObject();
  out.Key("and");
  out.BeginList();
  if (require_document_id) Filter(out, "documents.id", "exists", [&] { out.Bool(true); });
  Filter(out, "documents.name", "regex", [&] { out.Text(pattern); });
  // An empty tag means no condition on tags, rather than a search for an empty one.
  if (!tag.empty()) {
    Filter(out, "documents.tags", "in", [&] {
      out.BeginList();
      out.Text(tag);
      out.EndList();
    });
  }
  out.EndList();
  out.EndObject();
  return out.Finish();
}

// An answer without the envelope's key, such as null or {}, holds no envelope: read as one, it
// says unpublished, unsigned and without documents, which the service never said.
Status HoldsAnEnvelope(const VerifiedEnvelopeResponse& envelope) {
  if (text::IsBlank(envelope.UID)) return Errorf("unsupported Verified envelope response");
  return {};
}

// A search's failure names its address with the filters blank: the planner's name pattern holds
// the seller's name.
Error WithoutFilters(const Error& error, std::string_view url, http::Query query) {
  // Other kinds of error are returned as they are; only this one is rebuilt, with its operation
  // and cause kept.
  const auto* failed = error.As<http::UrlError>();
  if (failed == nullptr) return error;
  // The query came by value, so blanking it here leaves the caller's copy intact. The other
  // parameters stay readable in the error.
  query.Set("filters", "");
  return http::NewUrlError(failed->operation,
                           Sprintf("%s?%s", text::Cut(url, "?").before, query.Encode()),
                           failed->cause);
}

// Trims before stripping, since the prefix is matched only at the very start: " /envelopes/abc123"
// gives "abc123". A bare id comes back unchanged.
std::string EnvelopeIdOf(std::string_view uid) {
  const std::string_view trimmed = text::TrimSpace(uid);
  return std::string(text::TrimPrefix(trimmed, kEnvelopePrefix));
}

}  // namespace

// The envelope lookup and the search both pass through here, which gives them the caller's context
// and the size cap that QueryBody reports on.
Result<http::Response> Verified::sendWithContext(const Context& ctx, http::Request request) const {
  request.context = ctx;
  request.transfer.max_response_bytes = kMaxQueryAnswerBytes;
  return SharedClient().Do(std::move(request));
}

// The common read behind AddTags and DownloadPDF. The order matters: the request's error first,
// then parsing, then the check that an envelope is really there.
Result<VerifiedEnvelopeResponse> Verified::fetchEnvelope(std::string_view key) const {
  const VerifiedAnswer answer = performRequest(EnvelopePath(key), std::nullopt, "GET");
  RETURN_IF_ERROR(Performed(answer));
  ASSIGN_OR_RETURN(VerifiedEnvelopeResponse envelope,
                   ParseJson<VerifiedEnvelopeResponse>(answer.response->body));
  RETURN_IF_ERROR(HoldsAnEnvelope(envelope));
  return envelope;
}

// Reads the envelope, merges the new tags into those of its first document and puts the merged
// list back. Further documents are left untouched.
Status Verified::AddTags(std::string_view key, const std::vector<std::string>& tags) const {
  ASSIGN_OR_RETURN(const VerifiedEnvelopeResponse envelope, fetchEnvelope(key));
  // An envelope without documents is only a warning and counts as success, whereas a document
  // without a UID is an error, as there would be no path to put the tags to.
  if (envelope.Documents.empty()) {
    log::Warnf("Verified envelope %v does not have any docs to tag", key);
    return {};
  }
  const VerifiedDocument& first = envelope.Documents.front();
  if (first.Uid.empty()) {
    log::Warnf("Verified envelope %v missing doc UID for first doc", key);
    return Errorf("verified envelope %v missing doc UID for first doc", key);
  }
  // Starts from the tags already present so that the list sent still holds them: "a", "b" with
  // "b", "c" added is sent as "a", "b", "c".
  VerifiedTagsBody body{.Tags = first.Tags};
  body.Add(tags);
  ASSIGN_OR_RETURN(std::string json, ToJson(body));
  const VerifiedAnswer put = performRequest("/api" + first.Uid, std::move(json), "PUT");
  if (put.error) {
    // Only the number of tags is logged, since tags can carry names. The list is there to be
    // counted because Add creates it when absent.
    log::Errorf("Unable to put tags %v to %v: %v", Sprintf("(%d tags)", body.Tags->size()),
                first.Uid, *put.error);
    return *put.error;
  }
  return {};
}

// Takes two requests: one for the envelope, then one for the file of its first document. That
// file's Url is used as a path below "/api".
Result<std::string> Verified::DownloadPDF(std::string_view key) const {
  ASSIGN_OR_RETURN(const VerifiedEnvelopeResponse envelope, fetchEnvelope(key));
  if (envelope.Documents.empty()) return Errorf("no documents for envelope %s", key);
  const VerifiedDocument& first = envelope.Documents.front();
  if (!first.Files || first.Files->Document.Url.empty()) {
    return Errorf("document %v missing url", key);
  }
  const VerifiedAnswer answer =
      performRequest("/api" + first.Files->Document.Url, std::nullopt, "GET");
  RETURN_IF_ERROR(Performed(answer));
  return answer.response->body;
}

Status Verified::AbortEnvelope(std::string_view key) const {
  ASSIGN_OR_RETURN(http::Request request,
                   createRequest(EnvelopePath(key) + "/abort-status", std::nullopt, "PUT"));
  ASSIGN_OR_RETURN(const http::Response answer, SharedClient().Do(std::move(request)));
  // Just 202 counts as success, so even a 200 is reported as an error. The body is not read.
  if (answer.status != 202) {
    return Errorf("envelope abort got unexpected status code %v", answer.status);
  }
  return {};
}

Result<std::vector<VerifiedEnvelopeResponse>> Verified::QueryEnvelopes(int64_t from,
                                                                       int64_t limit) const {
  const http::Query query = {
      {"from", Sprintf("%d", from)}, {"limit", Sprintf("%d", limit)}, {"sort", kNewestFirst}};
  ASSIGN_OR_RETURN(http::Request request,
                   createRequest("/api/query/envelopes?" + query.Encode(), std::nullopt, "GET"));
  ASSIGN_OR_RETURN(const http::Response answer, SharedClient().Do(std::move(request)));
  return ParseJson<std::vector<VerifiedEnvelopeResponse>>(answer.body);
}

Result<VerifiedEnvelopeResponse> Verified::QueryEnvelope(std::string_view id_or_key) const {
  return QueryEnvelopeContext(Context(), id_or_key);
}

Result<VerifiedEnvelopeResponse> Verified::QueryEnvelopeContext(const Context& ctx,
                                                                std::string_view id_or_key) const {
  // Accepts both forms: "/envelopes/abc123" and "abc123" lead to the same request path.
  const std::string id = text::ReplaceAll(id_or_key, kEnvelopePrefix, "");
  ASSIGN_OR_RETURN(http::Request request,
                   createRequest("/api/query/envelopes/" + id, std::nullopt, "GET"));
  ASSIGN_OR_RETURN(const std::string body, QueryBody(sendWithContext(ctx, std::move(request)),
                                                     "Verified envelope response"));
  ASSIGN_OR_RETURN(VerifiedEnvelopeResponse envelope, ParseJson<VerifiedEnvelopeResponse>(body),
                   "decode Verified envelope response");
  RETURN_IF_ERROR(HoldsAnEnvelope(envelope));
  return envelope;
}

Result<std::vector<VerifiedEnvelopeResponse>> Verified::QueryContractsMatching(
    std::string_view name_pattern, std::string_view tag, int limit) const {
  return queryContractsMatchingContext(Context(), name_pattern, tag, limit, true);
}

Result<std::vector<VerifiedEnvelopeResponse>> Verified::QueryContractsMatchingContext(
    const Context& ctx, std::string_view name_pattern, std::string_view tag, int limit) const {
  return queryContractsMatchingContext(ctx, name_pattern, tag, limit, true);
}

// The pattern is sent as a regular expression, so a caller with literal text has to quote it
// first, as CompareOrderSearchContext does. The two public searches require a document id; the
// diagnostic also runs without that condition.
Result<std::vector<VerifiedEnvelopeResponse>> Verified::queryContractsMatchingContext(
    const Context& ctx, std::string_view pattern, std::string_view tag, int limit,
    bool require_document_id) const {
  // Refused before a request is built, so a limit out of range costs no call.
  if (limit < 1 || limit > kMaxSearchLimit) {
    return Errorf("Verified envelope search limit must be between 1 and %d", kMaxSearchLimit);
  }
  ASSIGN_OR_RETURN(const std::string filters, SearchFilters(pattern, tag, require_document_id));
  const http::Query query = {
      {"filters", filters}, {"from", "0"}, {"limit", Sprintf("%d", limit)}, {"sort", kNewestFirst}};
  ASSIGN_OR_RETURN(
      http::Request request,
      createRequest("/api/query-new/envelopes?" + query.Encode(), std::nullopt, "GET"));
  // Copied before the request is moved away, because a failure below still needs the address.
  const std::string url = request.url;
  Result<http::Response> answer = sendWithContext(ctx, std::move(request));
  if (!answer) answer = WithoutFilters(answer.error(), url, query);
  ASSIGN_OR_RETURN(const std::string body,
                   QueryBody(std::move(answer), "Verified envelope search response"));
  // Optional, so that a JSON null is told from an empty list: "[]" is a valid answer with no hits,
  // while null is an error.
  ASSIGN_OR_RETURN(const std::optional<std::vector<VerifiedEnvelopeResponse>> found,
                   ParseJson<std::optional<std::vector<VerifiedEnvelopeResponse>>>(body),
                   "decode Verified envelope search response");
  if (!found) return Errorf("unsupported Verified envelope search response");
  return *found;
}

// Runs the same search with and without the document id condition, so that a difference between
// the two observations points to that condition. Each gives the number of distinct envelopes and
// whether the known one is among them.
Result<OrderSearchComparison> Verified::CompareOrderSearchContext(
    const Context& ctx, std::string_view order_num, std::string_view known_envelope_id) const {
  if (!RE2::FullMatch(order_num, OrderNumPattern()) ||
      !RE2::FullMatch(known_envelope_id, EnvelopeIdPattern())) {
    return Errorf("invalid Verified search diagnostic selectors");
  }
  const CancelContext bounded = ctx.WithTimeout(kDiagnosticDeadline, clock_);
  // The check above admits digits only, which quoting leaves unchanged; it keeps the match literal
  // should that check be widened.
  const std::string pattern = RE2::QuoteMeta(order_num);
  const auto observe = [&](bool require_document_id) -> Result<OrderSearchObservation> {
    ASSIGN_OR_RETURN(const auto envelopes,
                     queryContractsMatchingContext(bounded, pattern, "", kDiagnosticWindow + 1,
                                                   require_document_id));
    // Twenty envelopes pass and twenty-one fail: past the window the count would only reflect the
    // limit, and a known envelope could be missing merely because it was cut off.
    if (envelopes.size() > kDiagnosticWindow) {
      return Errorf("Verified diagnostic search exceeded the safe candidate window");
    }
    // A set, so an envelope listed twice counts once.
    std::set<std::string> ids;
    for (const VerifiedEnvelopeResponse& envelope : envelopes) {
      std::string id = EnvelopeIdOf(envelope.UID);
      // One malformed id fails the whole comparison instead of being dropped, which would make the
      // count too low unnoticed.
      if (!RE2::FullMatch(id, EnvelopeIdPattern())) {
        return Errorf("unsupported Verified diagnostic search response");
      }
      ids.insert(std::move(id));
    }
    return OrderSearchObservation{
        .HitCount = static_cast<int64_t>(ids.size()),
        .KnownEnvelopeFound = ids.contains(std::string(known_envelope_id))};
  };
  // Run one after the other; if the first fails, the second is not sent.
  ASSIGN_OR_RETURN(const OrderSearchObservation with, observe(true));
  ASSIGN_OR_RETURN(const OrderSearchObservation without, observe(false));
  return OrderSearchComparison{.WithDocumentID = with, .WithoutDocumentID = without};
}

Result<std::vector<std::string>> Verified::WhoSigned(std::string_view key) const {
  const VerifiedAnswer answer = performRequest(EnvelopePath(key), std::nullopt, "GET");
  // Must come before the error check, which could otherwise return first. A 410, Gone in HTTP, is
  // read as an envelope with no signers rather than as a failure.
  if (answer.response && answer.response->status == 410) return std::vector<std::string>();
  RETURN_IF_ERROR(Performed(answer));
  ASSIGN_OR_RETURN(const VerifiedEnvelopeResponse envelope,
                   ParseJson<VerifiedEnvelopeResponse>(answer.response->body));
  // Read as an envelope, an answer that holds none says that nobody signed.
  RETURN_IF_ERROR(HoldsAnEnvelope(envelope));
  return envelope.WhoSigned();
}

std::string VerifiedDocument::OrderNum() const { return orderNum(true); }

// Reads the order number out of the document's name. Names starting with "AVTALE_SK" have none and
// return early, without a log line.
std::string VerifiedDocument::orderNum(bool log_missing) const {
  if (Name.starts_with("AVTALE_SK")) return "";
  // "AVTALE_HOGST__123456__X" gives "123456". Without a double underscore the name falls through
  // to the form below.
  if (Name.starts_with("AVTALE_HOGST")) {
    if (const std::vector<std::string> parts = text::Split(Name, "__"); parts.size() >= 2) {
      return parts[1];
    }
  }
  // Needs three parts: "A - 123456 - B" gives "123456", but "A - 123456" gives nothing.
  if (const std::vector<std::string> parts = text::Split(Name, " - "); parts.size() >= 3) {
    return parts[1];
  }
  // The name may hold the forest owner's, so only its length is logged.
  if (log_missing)
    log::Infof("Unable to fetch orderNum from %v", Sprintf("(%d bytes)", Name.size()));
  return "";
}

// Has three outcomes: a document, not found, or an error when the matches disagree on being
// outdated. The document returned points into the envelope, which must outlive the result.
Result<DocumentForOrderResult> ResolveDocumentForOrder(const VerifiedEnvelopeResponse* envelope,
                                                       std::string_view order_num) {
  if (envelope == nullptr || order_num.empty()) return DocumentForOrderResult{};
  std::vector<const VerifiedDocument*> candidates;
  for (const VerifiedDocument& document : envelope->Documents) {
    // The substring test is a cheap first sieve and the parsed number decides: order "123" occurs
    // in "A - 1234 - B", yet "1234" is not equal to it. Parsing runs without logging, as names
    // that do not fit are expected here.
    if (document.Name.contains(order_num) && document.orderNum(false) == order_num) {
      candidates.push_back(&document);
    }
  }
  if (candidates.empty()) return DocumentForOrderResult{};
  const bool outdated = candidates.front()->HasTag(kOutdatedTag);
  // All matches must agree with the first, since choosing between a valid and an outdated one by
  // name would be arbitrary.
  if (std::ranges::any_of(candidates,
                          [&](const auto* d) { return d->HasTag(kOutdatedTag) != outdated; })) {
    return Errorf("conflicting Verified order document validity");
  }
  // The smallest name wins, so the choice does not hang on the order in which the documents are
  // listed. Among equal names the earliest is taken.
  const VerifiedDocument* chosen = *std::ranges::min_element(
      candidates, [](const auto* a, const auto* b) { return a->Name < b->Name; });
  return DocumentForOrderResult{.document = chosen, .found = true};
}

// Folds a conflict into not found. Callers that must tell the two apart use
// ResolveDocumentForOrder.
DocumentForOrderResult DocumentForOrder(const VerifiedEnvelopeResponse* envelope,
                                        std::string_view order_num) {
  Result<DocumentForOrderResult> resolved = ResolveDocumentForOrder(envelope, order_num);
  return resolved ? *resolved : DocumentForOrderResult{};
}

// Collects every reason that applies, in a fixed order, instead of stopping at the first. An empty
// list means that none was found; missing input yields its own reason, so it cannot pass for that.
std::vector<std::string> OrderEnvelopeExclusionReasons(const VerifiedEnvelopeResponse* envelope,
                                                       const VerifiedDocument* document) {
  if (envelope == nullptr || document == nullptr) return {"missing_evidence"};
  std::vector<std::string> reasons;
  if (!envelope->Published) reasons.push_back("unpublished");
  if (envelope->Aborted) reasons.push_back("aborted");
  if (envelope->Trashed) reasons.push_back("trashed");
  if (envelope->Expired) reasons.push_back("expired");
  if (envelope->Rejected()) reasons.push_back("rejected");
  // A bounce counts only while the envelope is incomplete; once completed, it no longer excludes.
  if (envelope->Bounced() && !envelope->Completed) reasons.push_back("bounced");
  if (document->HasTag(kOutdatedTag)) reasons.push_back("outdated");
  return reasons;
}

}  // namespace ovra::esigning
