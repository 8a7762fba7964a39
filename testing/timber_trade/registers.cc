// The two party registers, the older register's lists and price lists, and its assortment code
// book.
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "testing/timber_trade/timber_trade.h"

namespace ovra::standin {
namespace {

// PostShortlistPartyByRoleName is the one route here that pages with this fixed size; the other
// lists are sent whole.
constexpr int64_t kRetroPageSize = 10;

// The ToJson result is unwrapped at once, so a body must be a value that can be encoded.
http::Response Json(int status, const Value& body) {
  return http::JsonResponse(status, ToJson(body).value());
}

http::Response NotFound() { return Json(404, ValueMap{{"Message", "party not found"}}); }

// Drops everything but ASCII digits, so organisation numbers compare equal however they are
// spaced: "912 345 678" and "NO912345678" both become "912345678".
std::string Digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (text::IsAsciiDigit(c)) digits += c;
  }
  return digits;
}

// The register's search row of a party of either register.
Value SearchRow(const Value& party) {
  // Tries the camel-case key first and falls back to the Pascal-case one when the first is null.
  // That lets one function read parties of both registers, whose keys differ in their first
  // letter.
  const auto field = [&](std::string_view camel, std::string_view pascal) {
    const Value& value = party.Get(camel);
    return value.IsNull() ? party.Get(pascal) : value;
  };
  return ValueMap{
      {"partyId", field("partyId", "PartyId")}, {"orgNum", field("orgNum", "OrgNum")},
      {"name", field("name", "Name")},          {"address", field("address", "Address")},
      {"city", field("city", "City")},          {"inactive", false}};
}

}  // namespace

// Registers the lookups that read what the Put, Add and Set methods below have stored. A handler
// takes the state lock when a request arrives, so data stored after the routes were added is still
// seen.
void TimberTrade::AddRegisterRoutes() {
  server_.Route(
      "GET /api/v1.1/rest/Register/SearchParties", Authed([this](const Call& call, auto&) {
        const http::Query query = call.QueryParameters();
        const std::string role = query.Get("role");
        auto state = state_.Lock();
        ValueList found;
        // Both registers are searched, the newer one first, so a party stored in both under the
        // same role appears twice in the answer.
        for (const auto* parties : {&state->register_parties, &state->retro_parties}) {
          for (const auto& [party_role, party] : *parties) {
            if (party_role != role) continue;
            const Value row = SearchRow(party);
            // The presence of organizationNumber decides the kind of search, even when its value
            // is empty. When it is there the name is ignored and the digits must be equal in full;
            // otherwise part of the name is enough, in either case of letters.
            const bool matches =
                query.Has("organizationNumber")
                    ? Digits(row.Get("orgNum").AsText()) == Digits(query.Get("organizationNumber"))
                    : text::ContainsFold(row.Get("name").AsText(), query.Get("name"));
            if (matches) found.push_back(row);
          }
        }
        return Json(200, found);
      }));

  server_.Route("GET /api/v1.1/rest/register/Party/{org}", Authed([this](const Call& call, auto&) {
                  auto state = state_.Lock();
                  // The number must match character for character here, without the digit folding
                  // of SearchParties. The role plays no part: a party stored under several roles
                  // is answered with the one that was added first.
                  for (const auto& [role, party] : state->register_parties) {
                    if (party.Get("orgNum").AsText() == call.Param("org")) return Json(200, party);
                  }
                  return NotFound();
                }));

  RetroRoute("GET", "/api/v1/Register/Party", Authed([this](const Call& call, auto&) {
               const std::string org_num = call.QueryParameters().Get("orgNr");
               auto state = state_.Lock();
               for (const auto& [role, party] : state->retro_parties) {
                 if (party.Get("OrgNum").AsText() == org_num) return Json(200, party);
               }
               return NotFound();
             }));

  RetroRoute(
      "POST", "/api/register/PostShortlistPartyByRoleName", Authed([this](const Call& call, auto&) {
        const Result<Value> search = ParseJson(call.body);
        if (!search || !search->IfMap()) {
          return Json(400, ValueMap{{"Message", "not a JSON object"}});
        }
        const std::string org_num = search->Get("SearchOrgNum").AsText();
        const std::string name = search->Get("SearchName").AsText();
        const std::string role = search->Get("Role").AsText();
        ValueList found;
        for (const auto& [party_role, party] : state_.Lock()->retro_parties) {
          // An empty search field sets no condition, so a search with all three empty finds the
          // whole older register. Fields that are filled in must all match.
          if (!role.empty() && party_role != role) continue;
          if (!org_num.empty() && party.Get("OrgNum").AsText() != org_num) continue;
          if (!name.empty() && !text::ContainsFold(party.Get("Name").AsText(), name)) {
            continue;
          }
          found.push_back(party);
        }
        // Page counts from 0 and is 0 when absent or not a number. With 21 matches, page 2 covers
        // index 20 alone, and page 3 gives an empty ResultSet while TotalCount stays 21.
        const int64_t page = static_cast<int64_t>(search->Get("Page").Number().value_or(0));
        const int64_t count = static_cast<int64_t>(found.size());
        ValueList shown;
        for (int64_t i = page * kRetroPageSize; i < std::min(count, (page + 1) * kRetroPageSize);
             ++i) {
          shown.push_back(found[static_cast<size_t>(i)]);
        }
        return Json(200, ValueMap{{"Timestamp", Now()},
                                  {"TotalCount", count},
                                  {"TotalPages", (count + kRetroPageSize - 1) / kRetroPageSize},
                                  {"ResultSet", std::move(shown)}});
      }));

  // Builds the handler for either list route; the member pointer says which map of the state to
  // read, so both routes treat an unknown organisation alike.
  const auto list = [this](std::map<std::string, Value> State::* lists) {
    return Authed([this, lists](const Call& call, auto&) {
      auto state = state_.Lock();
      // An organisation without a stored list gets status 200 and an empty list, not a 404.
      const auto found = ((*state).*lists).find(call.QueryParameters().Get("orgNum"));
      return Json(200, found == ((*state).*lists).end() ? Value(ValueList{}) : found->second);
    });
  };
  RetroRoute("GET", "/api/register/GetSellerList", list(&State::seller_lists));
  RetroRoute("GET", "/api/register/GetBuyerList", list(&State::buyer_lists));

  RetroRoute("GET", "/api/v1/Register/GetCodebookAssortment", Authed([this](const Call&, auto&) {
               auto state = state_.Lock();
               if (state->assortment_codebook.IsNull()) return NotFound();
               return Json(200, state->assortment_codebook);
             }));

  RetroRoute("GET", "/api/v1/VSYS/GetPriceLists", Authed([this](const Call& call, auto&) {
               // A missing or unreadable number becomes 0, and 0 selects all price lists. A number
               // that matches nothing gives an empty list.
               const int64_t wanted =
                   text::ParseInt(call.QueryParameters().Get("priceListNum")).value_or(0);
               ValueList found;
               for (const Value& price_list : state_.Lock()->retro_price_lists) {
                 if (wanted == 0 || price_list.Get("PricelistNum").Number() == wanted) {
                   found.push_back(price_list);
                 }
               }
               return Json(200, found);
             }));
}

// Appends without looking for an earlier entry, so storing a party again adds a second one, and
// the single-party lookup keeps answering with the first.
void TimberTrade::PutRegisterParty(std::string_view role, Value party) {
  state_.Lock()->register_parties.emplace_back(role, std::move(party));
}

void TimberTrade::PutRetroParty(std::string_view role, Value party) {
  state_.Lock()->retro_parties.emplace_back(role, std::move(party));
}

// Replaces any list stored before for the same number. GetSellerList looks up the exact text, so
// spacing in the number matters.
void TimberTrade::PutSellerList(std::string_view org_num, Value sellers) {
  state_.Lock()->seller_lists[std::string(org_num)] = std::move(sellers);
}

void TimberTrade::PutBuyerList(std::string_view org_num, Value buyers) {
  state_.Lock()->buyer_lists[std::string(org_num)] = std::move(buyers);
}

void TimberTrade::AddRetroPriceList(Value price_list) {
  state_.Lock()->retro_price_lists.push_back(std::move(price_list));
}

// The older spelling is applied before storing, so the route sends the book as it lies in the
// state. Storing a null value makes the route answer 404 again.
void TimberTrade::SetAssortmentCodebook(Value codebook, bool older) {
  if (ValueMap* map = codebook.IfMap(); map != nullptr && older) {
    for (const auto& [current, spelt] :
         {std::pair<std::string, std::string>{"AssortmentQualities", "AssortmentQualitys"},
          {"AssortmentCategories", "AssortmentCategorys"},
          {"ForestFundDuties", "ForestFundDutys"}}) {
      if (auto found = map->find(current); found != map->end()) {
        // The value has to be moved out before the erase, which destroys the entry that holds it.
        Value moved = std::move(found->second);
        map->erase(found);
        (*map)[spelt] = std::move(moved);
      }
    }
  }
  state_.Lock()->assortment_codebook = std::move(codebook);
}

}  // namespace ovra::standin
