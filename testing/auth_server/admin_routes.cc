// Organisations, their administrators, and their teams, members and field boxes.
#include <algorithm>
#include <optional>

#include "base/text/lists.h"
#include "base/text/unicode.h"
#include "testing/auth_server/routes.h"

namespace ovra::standin::auth_routes {
namespace {

template <class M>
using List = google::protobuf::RepeatedPtrField<M>;

// The body, if the content type names this message and it decodes.
template <class M>
std::optional<M> Body(const Exchange& x) {
  // The content type must match exactly, for example "application/protobuf; proto=PBMachineTeam".
  // That lets a handler try one message type after another on the same body, as SaveTeams and
  // SaveBoxes do.
  M message;
  if (x.call.headers.Get("Content-Type") !=
          "application/protobuf; proto=" + M::descriptor()->name() ||
      !wire::Decode(x.call.body, message)) {
    return std::nullopt;
  }
  return message;
}

// Organisations.

http::Response GetOwnOrganisations(const Exchange& x) {
  return Answer(x.directory.OrganisationsOf(*x.user));
}

// Without a query, all of them.
http::Response SearchOrganisations(const Exchange& x) {
  const http::Query query = x.call.QueryParameters();
  const std::string text = text::ToLowerAscii(query.Get("q"));
  pb::PBOrganizations found;
  for (const auto& [org_num, org] : x.directory.organisations) {
    // Both filters must hold, and an empty one holds for every organisation because each string
    // contains the empty one.
    if (org_num.contains(query.Get("orgNum")) &&
        text::ToLowerAscii(org.record.name()).contains(text)) {
      *found.add_organizations() = org.record;
    }
  }
  return Answer(found);
}

// A route open to every user is served even when the number is unknown, so the null test belongs
// here.
http::Response LookUpOrganisation(const Exchange& x) {
  return x.org == nullptr ? Refusal(404) : Answer(x.org->record);
}

http::Response GetOrganisation(const Exchange& x) {
  if (x.org == nullptr) return Refusal(404);
  pb::PBOrganizations list;
  *list.add_organizations() = x.org->record;
  return Answer(list);
}

// Enters the number in both lists, since OrganisationsOf reads only the first and Administers only
// the second. A number already present is skipped, so calling this again changes nothing.
void MakeAdministrator(Account& account, const std::string& org_num) {
  for (auto* org_nums : {&account.org_nums, &account.admin_for}) {
    if (!text::ContainsString(*org_nums, org_num)) org_nums->push_back(org_num);
  }
}

http::Response PutOrganisation(const Exchange& x) {
  const auto record = Body<pb::PBOrganization>(x);
  if (!record || record->orgnum() != x.call.Param("org")) return Refusal(400);
  // This must come before the check below. A user who may create organisations becomes
  // administrator of the new number and so passes. If the organisation exists, nothing is granted,
  // and only its administrators and super users get through.
  if (x.org == nullptr && x.user->may_create_organisations) {
    MakeAdministrator(*x.user, record->orgnum());
  }
  if (!x.user->Administers(record->orgnum())) return Refusal(403);
  // Replaces the record alone; teams, members and boxes of an existing organisation stay.
  x.directory.Put(*record);
  return {};
}

// Makes the user and the organisation if they are new.
http::Response AddAdministrator(const Exchange& x) {
  const auto added = Body<pb::PBUser2Add>(x);
  if (!added || added->mobilenumber().empty() || added->orgnum().empty()) return Refusal(400);
  if (x.user->admin_for.empty() && !x.user->super_user) return Refusal(403);

  // The details in the request count only for a new organisation. An existing one keeps its
  // record.
  if (x.directory.FindOrganisation(added->orgnum()) == nullptr) {
    pb::PBOrganization record;
    record.set_orgnum(added->orgnum());
    record.set_name(added->orgname());
    record.set_address(added->orgaddr());
    record.set_postalcode(added->orgpostalcode());
    record.set_postalcity(added->orgpostalcity());
    record.set_email(added->orgemail());
    x.directory.Put(record);
  }
  Account* account = x.directory.FindAccount(added->mobilenumber());
  if (account == nullptr) {
    // Adding can move the accounts in their vector, so x.user must not be used from here on. The
    // returned reference is to the new element and is good until the next addition.
    account = &x.directory.Add({.mobile = added->mobilenumber(),
                                .first_name = added->firstname(),
                                .last_name = added->lastname()});
  }
  MakeAdministrator(*account, added->orgnum());
  return {};
}

http::Response ListAdministrators(const Exchange& x) {
  // The request doubles as the answer: each organisation asked about is filled in where it stands,
  // and one without administrators goes back as it came.
  auto asked = Body<pb::PBOrgsHasAdmin>(x);
  if (!asked) return Refusal(400);
  for (pb::PBOrgHasAdmin& org : *asked->mutable_orgs()) {
    for (const Account& account : x.directory.accounts) {
      // Looks in the list itself instead of calling Administers, which would name every super user
      // under every organisation.
      if (!text::ContainsString(account.admin_for, org.orgnum())) continue;
      org.set_hasadmin(true);
      auto& admin = *org.add_admins();
      admin.set_firstname(account.first_name);
      admin.set_lastname(account.last_name);
      admin.set_phonenumber(account.mobile);
    }
  }
  return Answer(*asked);
}

// Teams and members are known by their id, and boxes by their network's name.

std::string KeyOf(const pb::PBMachineTeam& team) { return Sprintf("%d", team.id()); }
// Ids become decimal text so that they compare directly with the "{key}" of a path: id 7 is found
// by "7".
std::string KeyOf(const pb::PBContractorTeamMember& member) { return Sprintf("%d", member.id()); }
std::string KeyOf(const pb::PBBox& box) { return box.ssid(); }

// Gives an iterator through which the caller can replace or erase the element, or the end of the
// list if no key matches.
template <class M>
auto Find(List<M>& list, std::string_view key) {
  return std::ranges::find_if(list, [&](const M& stored) { return KeyOf(stored) == key; });
}

// Replaces the element with the same key or adds one, and gives an id to one that has none.
template <class M>
void Save(const Exchange& x, List<M>& list, M element) {
  // The search comes before an id is given out, so a new team or member is looked up as "0". With
  // last_id at 4 it is then stored with id 5. One that arrives with an id keeps it, whether or not
  // it is stored already.
  const auto stored = Find(list, KeyOf(element));
  if constexpr (std::same_as<M, pb::PBBox>) {
    // A known network name keeps its box id whatever the request says, because teams refer to
    // their boxes by that id.
    if (stored != list.end()) element.set_boxid(stored->boxid());
    if (element.boxid() == 0) element.set_boxid(++x.directory.last_id);
  } else if (element.id() == 0) {
    element.set_id(++x.directory.last_id);
  }
  (stored == list.end() ? *list.Add() : *stored) = std::move(element);
}

template <class M>
http::Response SaveBody(const Exchange& x, List<M>& list) {
  // Needs x.org to be set, which holds on routes for administrators. An element that names another
  // organisation than the path does is refused.
  const auto element = Body<M>(x);
  if (!element || element->orgnum() != x.org->record.orgnum()) return Refusal(400);
  Save(x, list, *element);
  return {};
}

template <class M>
http::Response Remove(const Exchange& x, List<M>& list) {
  // The key comes from the path: an id for teams and members, a network name for boxes. Deleting
  // the same element twice gives 404 the second time.
  const auto stored = Find(list, x.call.Param("key"));
  if (stored == list.end()) return Refusal(404);
  list.erase(stored);
  return {};
}

http::Response GetTeamNames(const Exchange& x) {
  if (x.org == nullptr) return Refusal(404);
  // Any logged-in user may ask for this, so only id and name are copied, not the whole team as in
  // GetTeams.
  pb::PBMachineTeams names;
  for (const pb::PBMachineTeam& team : x.org->teams.teams()) {
    pb::PBMachineTeam& name = *names.add_teams();
    name.set_id(team.id());
    name.set_name(team.name());
  }
  return Answer(names);
}

http::Response GetTeams(const Exchange& x) { return Answer(x.org->teams); }
http::Response DeleteTeam(const Exchange& x) { return Remove(x, *x.org->teams.mutable_teams()); }
http::Response SaveTeams(const Exchange& x) {
  auto& teams = *x.org->teams.mutable_teams();
  const auto several = Body<pb::PBMachineTeams>(x);
  // Not a list, so it is tried as a single team. A body that is neither ends as 400 there.
  if (!several) return SaveBody(x, teams);
  // Teams that the list leaves out stay as they are. Each is stored before the next is looked up,
  // so two new ones with id 0 get ids of their own and do not overwrite each other.
  for (const pb::PBMachineTeam& team : several->teams()) Save(x, teams, team);
  return {};
}

http::Response GetMembers(const Exchange& x) { return Answer(x.org->members); }
http::Response SaveMember(const Exchange& x) {
  return SaveBody(x, *x.org->members.mutable_members());
}
http::Response DeleteMember(const Exchange& x) {
  return Remove(x, *x.org->members.mutable_members());
}

http::Response GetBoxes(const Exchange& x) { return Answer(x.org->boxes); }
http::Response DeleteBox(const Exchange& x) { return Remove(x, *x.org->boxes.mutable_boxes()); }
http::Response SaveBoxes(const Exchange& x) {
  auto& boxes = *x.org->boxes.mutable_boxes();
  const auto several = Body<pb::PBBoxes>(x);
  if (!several) return SaveBody(x, boxes);
  // If a list names the same network twice, the later box replaces the earlier and takes over its
  // box id.
  for (const pb::PBBox& box : several->boxes()) Save(x, boxes, box);
  return {};
}

constexpr Route kRoutes[] = {
    {"GET /admin/setup/organizations", Access::kUser, GetOwnOrganisations},
    {"GET /admin/setup/allorganizations", Access::kUser, SearchOrganisations},
    {"GET /admin/setup/contractorSearch", Access::kUser, SearchOrganisations},
    {"GET /admin/setup/contractorLookup/{org}", Access::kUser, LookUpOrganisation},
    {"GET /admin/setup/organization/{org}", Access::kUser, GetOrganisation},
    {"POST /admin/setup/organization/{org}", Access::kUser, PutOrganisation},
    {"POST /useradmin/addUser", Access::kUser, AddAdministrator},
    {"POST /useradmin/checkIfAdmin", Access::kUser, ListAdministrators},
    {"GET /admin/setup/TeamNames/{org}", Access::kUser, GetTeamNames},
    {"GET /admin/setup/machineTeams/{org}", Access::kAdministrator, GetTeams},
    {"POST /admin/setup/machineTeams/{org}", Access::kAdministrator, SaveTeams},
    {"DELETE /admin/setup/machineTeams/{org}/{key}", Access::kAdministrator, DeleteTeam},
    {"GET /admin/setup/contractors/{org}", Access::kAdministrator, GetMembers},
    {"POST /admin/setup/contractors/{org}", Access::kAdministrator, SaveMember},
    {"DELETE /admin/setup/contractors/{org}/{key}", Access::kAdministrator, DeleteMember},
    {"GET /admin/setup/greenBoxes/{org}", Access::kAdministrator, GetBoxes},
    {"POST /admin/setup/greenBoxes/{org}", Access::kAdministrator, SaveBoxes},
    {"DELETE /admin/setup/greenBoxes/{org}/{key}", Access::kAdministrator, DeleteBox},
};

}  // namespace

std::span<const Route> AdminRoutes() { return kRoutes; }

}  // namespace ovra::standin::auth_routes
