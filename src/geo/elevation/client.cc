/*
 * Fetches terrain heights from Kartverket for coordinates in EPSG:25833. ElevationFor25833() does
 * the work: it splits the list into chunks, and each passes through RequestUrl(),
 * FetchWithRetries() and AppendHeights() before the next is sent. The other lookups reduce their
 * input to one point and go the same way through HeightAt(). Heights belong to coordinates by
 * position alone, so the order is kept throughout, and the first failure discards what was
 * gathered.
 */
#include "geo/elevation/client.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/http/url.h"
#include "base/settings/settings.h"
#include "base/task/sleep.h"
#include "base/value/json.h"
#include "geo/geometry/records.h"
#include "geo/reproj/reproj.h"

namespace ovra::elevation {
namespace {

using geometry::PointList;

constexpr size_t kChunkSize = 50;  // keeps the URL short
constexpr int kMaxAttempts = 3;
constexpr Duration kRetryPause = 100ms;  // times the number of the attempt that failed
constexpr Duration kExchangeTimeout = 15s;
// The message for kBodyTooLarge below spells this limit out as 1 MiB, so the two have to change
// together.
constexpr int64_t kMaxBodyBytes = 1 << 20;
constexpr double kMaxEchoError = 0.01;  // metres

struct AnswerPoint {
  std::optional<std::string> DataSource;
  double X = 0;
  double Y = 0;
  // Optional, so that a missing height stays distinct from a height of 0.
  std::optional<double> Z;
};
RECORD(AnswerPoint) = {
    FIELD(DataSource, "datakilde"),
    FIELD(X, "x"),
    FIELD(Y, "y"),
    FIELD(Z, "z"),
};

struct Answer {
  int64_t Epsg = 0;
  std::vector<AnswerPoint> Points;
};
RECORD(Answer) = {
    FIELD(Epsg, "koordsys"),
    FIELD(Points, "punkter"),
};

// Travels inside the Error, so that IsRetryable() can read the code without parsing the message.
struct StatusError {
  int code;
};

// Only rate limiting and gateway failures are worth another attempt.
bool IsRetryable(const Error& error) {
  // A transport failure carries no StatusError and is therefore not repeated, nor is a plain 500.
  const auto* status = error.As<StatusError>();
  return status && (status->code == 429 || (status->code >= 502 && status->code <= 504));
}

Error DescribeTransportFailure(const Error& error) {
  if (error.Is(http::kBodyTooLarge)) return Errorf("kartverket elevation response exceeded 1 MiB");
  if (error.Is(http::kInvalidRequest)) return error.Wrap("create Kartverket elevation request");
  if (error.Is(http::kBodyIncomplete)) return error.Wrap("read Kartverket elevation response");
  return error.Wrap("kartverket elevation request");
}

// Checks the answer for `chunk` against what was asked, and adds its heights to those of the
// chunks before it.
Status AppendHeights(std::string_view body, const PointList& chunk, std::vector<Height>& heights) {
  ASSIGN_OR_RETURN(const auto answer, ParseJson<Answer>(body),
                   "decode Kartverket elevation response");
  // Tested before the points, whose coordinates could not be compared with the question in another
  // system.
  if (answer.Epsg != geometry::kWkid25833) {
    return Errorf("kartverket elevation response used EPSG:%d, expected EPSG:25833", answer.Epsg);
  }
  if (answer.Points.size() != chunk.size()) {
    return Errorf("kartverket elevation returned %d points for %d coordinates",
                  answer.Points.size(), chunk.size());
  }
  for (size_t i = 0; i < chunk.size(); ++i) {
    const AnswerPoint& got = answer.Points[i];
    const geometry::Point asked{chunk[i][0], chunk[i][1]};
    // The echoed coordinates prove that the answer is in the order asked; the tolerance leaves
    // room for rounding.
    if (geometry::Distance({got.X, got.Y}, asked) > kMaxEchoError) {
      return Errorf(
          "kartverket elevation coordinate mismatch at index %d: got (%g, %g), expected (%g, %g)",
          heights.size(), got.X, got.Y, asked.x, asked.y);
    }
    // A height without a data source counts as no coverage too. The wrapped kNoElevationCoverage
    // lets callers tell this case from other failures.
    if (!got.Z || !got.DataSource) {
      return Errorf("%w at coordinate index %d (%g, %g)", Error(kNoElevationCoverage),
                    heights.size(), asked.x, asked.y);
    }
    heights.push_back({*got.Z});
  }
  return {};
}

Result<double> HeightAt(const Client& client, double x, double y) {
  // One coordinate gives either one height or an error, so front() has an element to return.
  ASSIGN_OR_RETURN(const auto heights, client.ElevationFor25833(Context(), {{x, y}}));
  return heights.front().Elevation;
}

}  // namespace

Client::Client(ClientOptions options) : options_(std::move(options)) {
  // A client handed in by the caller keeps its own timeout; kExchangeTimeout applies only to the
  // one made here.
  if (!options_.http) {
    options_.http = std::make_shared<http::Client>(
        http::ClientOptions{.timeout = kExchangeTimeout, .clock = options_.clock});
  }
}

Result<std::vector<Height>> Client::ElevationFor25833(const Context& ctx,
                                                      const PointList& coordinates) const {
  // The whole list is checked before the first request, so a bad entry at the end costs no
  // traffic. AppendHeights() relies on both numbers being there.
  for (size_t i = 0; i < coordinates.size(); ++i) {
    if (coordinates[i].size() != 2) return Errorf("invalid elevation coordinate at index %d", i);
  }
  std::vector<Height> heights;
  for (auto next = coordinates.begin(); next != coordinates.end();) {
    // 120 coordinates go out as 50, 50 and 20. An empty list sends nothing and gives an empty
    // result.
    const PointList chunk(next, next + std::min<ptrdiff_t>(kChunkSize, coordinates.end() - next));
    next += std::ssize(chunk);
    ASSIGN_OR_RETURN(const std::string url, RequestUrl(chunk));
    ASSIGN_OR_RETURN(const std::string body, FetchWithRetries(ctx, url));
    RETURN_IF_ERROR(AppendHeights(body, chunk, heights));
  }
  return heights;
}

Result<double> Client::ElevationFor25833Geom(const geometry::Geometry& geom) const {
  if (geom.IsEmpty()) return Errorf("empty geometry");
  // The centre of the bounding box stands for the whole geometry; for a curved shape it may lie
  // outside the outline.
  const geometry::Point center = geom.GetBounds().Center();
  return HeightAt(*this, center.x, center.y);
}

Result<int> Client::HoydelagForGeom(const geometry::Geometry& geom) const {
  static constexpr double kZoneFloors[] = {150, 250, 350, 450, 550, 650, 750, 850};  // zones 2 to 9
  ASSIGN_OR_RETURN(const double height, ElevationFor25833Geom(geom));
  // upper_bound() passes every floor at or below the height, so a floor belongs to the zone it
  // opens: 149.9 gives 1, 150 gives 2, 400 gives 4, and 850 or more gives 9.
  return 1 + static_cast<int>(std::ranges::upper_bound(kZoneFloors, height) - kZoneFloors);
}

Result<double> Client::ElevationForGeometry(double lat, double lon) const {
  // A zero in either coordinate is answered with height 0, without a request.
  if (lat == 0 || lon == 0) return 0.0;
  // The projection takes longitude first, the reverse of this method's own parameters.
  const auto [x, y] = reproj::Project4326To25833(lon, lat);
  return HeightAt(*this, x, y);
}

Result<std::string> Client::RequestUrl(const PointList& chunk) const {
  ASSIGN_OR_RETURN(const std::string points, ToJson(chunk),
                   "encode Kartverket elevation coordinates");
  std::string base = options_.base_url;
  if (base.empty()) {
    ASSIGN_OR_RETURN(base, GetSettings().Maps.Elevation.Require());
  }
  ASSIGN_OR_RETURN(http::Url url, http::ParseUrl(base), "parse Kartverket elevation URL");
  // Parameters already in the configured address are kept; only the two below are set.
  http::Query query = http::Query::Parse(url.query);
  query.Set("koordsys", "25833");
  query.Set("punkter", points);
  url.query = query.Encode();
  return url.String();
}

Result<std::string> Client::FetchWithRetries(const Context& ctx, const std::string& url) const {
  for (int attempt = 1;; ++attempt) {
    Result<std::string> body = Fetch(ctx, url);
    // The third failure is returned as it is, with no pause after it.
    if (body || attempt == kMaxAttempts || !IsRetryable(body.error())) return body;
    // The pauses are 100 ms and then 200 ms. A sleep that fails ends the attempts with its own
    // error.
    RETURN_IF_ERROR(task::Sleep(ctx, attempt * kRetryPause, *options_.clock),
                    "kartverket elevation request");
  }
}

Result<std::string> Client::Fetch(const Context& ctx, const std::string& url) const {
  Result<http::Response> response = options_.http->Do(
      {.url = url, .context = ctx, .transfer = {.max_response_bytes = kMaxBodyBytes}});
  if (!response) return DescribeTransportFailure(response.error());
  // Only 200 will do; another 2xx is an error as well.
  if (response->status != 200) {
    return Error::With(StatusError{response->status},
                       Sprintf("kartverket elevation returned HTTP %d", response->status));
  }
  return std::move(response->body);
}

const Client& DefaultClient() {
  // Created once, on first use, and never destroyed, so the reference stays valid until the
  // process ends.
  static const auto* const client = new Client();
  return *client;
}

}  // namespace ovra::elevation
