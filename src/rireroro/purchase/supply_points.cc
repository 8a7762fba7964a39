/*
 * Reads and changes the supply points of a purchase head, reads the volumes delivered to road and
 * the head's located points, and measures distances to those points. Each request gets its URL
 * from HeadUrl and then checks the reply in a fixed order: the request's own error first, then the
 * status or the body. The two list reads return a struct with a status inside it instead of a
 * Result, so what was decoded reaches the caller along with an error. The distance functions need
 * no client: MinDist calls DistanceTo for each location and keeps the smallest result.
 */
#include "rireroro/purchase/supply_points.h"

#include <cmath>
#include <limits>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "geo/reproj/reproj.h"

namespace ovra::rireroro {
namespace {

constexpr std::string_view kPrefix = "/VHX/api/v1/rest/io/";

// The last part must bring its own leading slash: head H1 with "/supplypoint" gives the root
// followed by "/VHX/api/v1/rest/io/H1/supplypoint". Fails when the client has no root URL to give.
Result<std::string> HeadUrl(const Client& client, std::string_view head_id, std::string_view rest) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  return text::Concat({root, kPrefix, head_id, rest});
}

// The supply point without the editors of its points, who are persons.
SDRetroSupplyPoint ForError(SDRetroSupplyPoint point) {
  // The point came by value, so the editors vanish from the copy alone and the caller's point
  // keeps them.
  point.PickupPoint.ModifiedBy.clear();
  point.TurningPoint.ModifiedBy.clear();
  return point;
}

// Gives 0 when there is no answer, so a test for 200 also proves that reply.answer may be
// dereferenced.
int StatusOf(const Reply& reply) { return reply.answer ? reply.answer->StatusCode : 0; }

std::string BodyOf(const Reply& reply) { return reply.answer ? reply.answer->Body : ""; }

}  // namespace

SupplyPointsRead GetRetroSupplyPoints(const Client& client, std::string_view head_id,
                                      const OptParms& parms) {
  SupplyPointsRead read;
  const Result<std::string> url = HeadUrl(client, head_id, "/supplypoint");
  // Without a URL nothing is sent, and the caller gets an empty list with the error.
  if (!url) return {.status = url.error()};
  // Decodes straight into the struct that is returned, so points may be present beside a failed
  // status. A caller must look at the status before using them in place of its own.
  const Reply reply = client.Unmarshal(*url, read.points, parms);
  read.status = reply.status();
  // The list replaces the order's supply points: no list must not pass for none.
  if (read.status) read.status = RequireList(BodyOf(reply), "GET " + *url);
  return read;
}

Result<SDRetroSupplyPoint> CreateSupplyPoint(const Client& client, std::string_view head_id,
                                             const SDRetroSupplyPoint& point) {
  ASSIGN_OR_RETURN(const std::string url, HeadUrl(client, head_id, "/supplypoint"));
  SDRetroSupplyPoint created;
  const Reply reply = client.Post(url, point, created);
  RETURN_IF_ERROR(reply.status());
  // A 201 or 204 is an error here too, although the request itself succeeded.
  if (StatusOf(reply) != 200) {
    return Errorf("unexpected status code saving new map points %v", StatusOf(reply));
  }
  // The group id is the key of the answered point. One that comes back without it is not taken as
  // created, since later updates and deletes need that id in their path.
  RETURN_IF_ERROR(RequireRecord(reply.answer->Body, "POST " + url, created.GroupID));
  return created;
}

Result<SDRetroSupplyPoint> UpdateSupplyPoint(const Client& client,
                                             const SDRetroSupplyPoint& point) {
  // The group id is the last part of the path, so the check comes before the URL is built.
  if (point.GroupID.empty()) {
    return Errorf("unable to update supply points without group id %v", ForError(point));
  }
  // The head id is read from the point itself, so its HeadID must be filled in before the call.
  ASSIGN_OR_RETURN(const std::string url,
                   HeadUrl(client, point.HeadID, "/supplypoint/" + point.GroupID));
  SDRetroSupplyPoint updated;
  const Reply reply = client.Put(url, point, updated);
  RETURN_IF_ERROR(reply.status());
  if (StatusOf(reply) != 200) {
    return Errorf("unexpected status code %v saving new map points", StatusOf(reply));
  }
  // The updated point is the one decoded from the answer, and it too has to carry a group id.
  RETURN_IF_ERROR(RequireRecord(reply.answer->Body, "PUT " + url, updated.GroupID));
  return updated;
}

Status DeleteSupplyPoint(const Client& client, std::string_view head_id,
                         std::string_view group_id) {
  // Without its group the path names the head's list of supply points, and without its head no
  // head at all.
  if (text::IsBlank(head_id) || text::IsBlank(group_id)) {
    return Errorf("unable to delete supply point without headID or groupID");
  }
  // Head H1 and group G2 give a path ending in "/H1/supplypoint/G2", which names one supply point.
  ASSIGN_OR_RETURN(const std::string url,
                   HeadUrl(client, head_id, text::Concat({"/supplypoint/", group_id})));
  const Reply reply = client.Delete(url, std::nullopt);
  RETURN_IF_ERROR(reply.status());
  // Deleting counts as done with a 200 and no other status; a 204 is reported as an error.
  if (StatusOf(reply) != 200) {
    return Errorf("unexpected status code deleting supply point %v: %v", head_id, StatusOf(reply));
  }
  return {};
}

Result<SDVolumeDeliveredToRoadGroups> GetVolumeDeliveredToRoadGroup(
    const Client& client, std::string_view head_id, std::string_view supply_point_id,
    const OptParms& parms) {
  // Both ids are parts of the path, so an empty one is refused before anything is sent.
  if (head_id.empty() || supply_point_id.empty()) {
    return Errorf("unable to get volume delivered to road group without headID or supplyPointID");
  }
  ASSIGN_OR_RETURN(
      const std::string url,
      HeadUrl(client, head_id,
              text::Concat({"/supplypoint/", supply_point_id, "/VolumeDeliveredToRoadGroup"})));
  SDVolumeDeliveredToRoadGroups groups;
  const Reply reply = client.Unmarshal(url, groups, parms);
  RETURN_IF_ERROR(reply.status());
  // The answer names the buyers, who may be persons: neither the error nor the log shows it.
  if (StatusOf(reply) != 200) {
    // Gives the size of the body in place of its text.
    return Errorf("unexpected status code %v saving new map points. Body: %v", StatusOf(reply),
                  Sprintf("%d bytes", BodyOf(reply).size()));
  }
  log::Debugf("GetVolumeDeliveredToRoadGroup for %v/%v OK: %d groups", head_id, supply_point_id,
              groups.size());
  return groups;
}

Status MarkEverythingDeliveredToRoad(const Client& client, std::string_view head_id,
                                     std::string_view supply_point_id) {
  if (head_id.empty() || supply_point_id.empty()) {
    return Errorf("unable to mark everything delivered to road without headID or supplyPointID");
  }
  ASSIGN_OR_RETURN(
      const std::string url,
      HeadUrl(client, head_id,
              text::Concat({"/supplypoint/", supply_point_id, "/MarkEverythingDeliveredToRoad"})));
  // Sends a default Value as the body, since the path alone says what is to be marked. The empty
  // last argument means that the answer is not decoded.
  const Reply reply = client.Put(url, Value(), std::nullopt);
  RETURN_IF_ERROR(reply.status());
  if (StatusOf(reply) != 200) {
    return Errorf("unexpected status code %v saving new map points. Body: %v", StatusOf(reply),
                  BodyOf(reply));
  }
  log::Debugf("MarkEverythingDeliveredToRoad for %v/%v OK: %v", head_id, supply_point_id,
              BodyOf(reply));
  return {};
}

LocalLocationsRead GetRetroLocalLocation(const Client& client, std::string_view head_id,
                                         const OptParms& parms) {
  LocalLocationsRead read;
  // Built by the public function below, so a caller asking for the URL gets the very one that is
  // read here.
  const Result<std::string> url = GetRetroLocalLocationUrl(client, head_id);
  if (!url) return {.status = url.error()};
  const Reply reply = client.Unmarshal(*url, read.locations, parms);
  // A failed request keeps its own error. After a success, a 200 with "null" and a 204 without a
  // body both stand, while a 200 with a blank body becomes an error. GetRetroSupplyPoints is
  // different: it puts every successful body through RequireList.
  read.status = reply.status();
  // The trade system answers null for none. An answer of success with no body at all says
  // nothing, and must not pass for none: the list replaces the order's located points.
  if (read.status && StatusOf(reply) != 204 && text::IsBlank(BodyOf(reply))) {
    // The body is known to be blank here; RequireList is called for the error it gives, with the
    // request named in it.
    read.status = RequireList(BodyOf(reply), "GET " + *url);
  }
  return read;
}

Result<std::string> GetRetroLocalLocationUrl(const Client& client, std::string_view head_id) {
  return HeadUrl(client, head_id, "/locallocation");
}

geometry::PointGeometry Point(const SDRetroLocalLocation& location) {
  // X is the longitude and Y the latitude: longitude 10.5 and latitude 60 give X 10.5 and Y 60.
  // Swapping them would place the point elsewhere without any error.
  return {.X = location.Longitude,
          .Y = location.Latitude,
          .SpatialReference = {.Wkid = geometry::kWkid4326}};
}

Result<double> DistanceTo(const SDRetroLocalLocation& location,
                          const geometry::PointGeometry& point) {
  // The subtraction below makes sense only when both points lie in the same plane. A point made by
  // Point above is in 4326 and is therefore refused.
  if (point.SpatialReference.Wkid != geometry::kWkid25833) return Errorf("unsupported wkid");
  const reproj::XY projected = reproj::Project4326To25833(location.Longitude, location.Latitude);
  // The straight line in the projected plane: offsets of 300 and 400 give 500.
  return std::hypot(projected.x - point.X, projected.y - point.Y);
}

Result<double> MinDist(const SDRetroLocalLocations& locations,
                       const geometry::PointGeometry& point) {
  // Starts at the largest double so that the first real distance replaces it. With no locations
  // DistanceTo never runs, so an unsupported wkid goes unreported and this start value is
  // returned.
  double smallest = std::numeric_limits<double>::max();
  for (const SDRetroLocalLocation& location : locations) {
    // The first error ends the search, and the smallest distance found so far is dropped.
    ASSIGN_OR_RETURN(const double distance, DistanceTo(location, point));
    // Distances 700, 250 and 400 leave 250; an equal distance changes nothing.
    if (distance < smallest) smallest = distance;
  }
  return smallest;
}

}  // namespace ovra::rireroro
