/*
 * Brings a purchase order into the form in which it is stored: one pass over the decoded order,
 * changing it in place, followed by writing its JSON. The steps share the order's head and depend
 * on their sequence, because later ones copy values that earlier ones have cleaned or filled in.
 * The user's token, the code book and the configuration are read from the state snapshot, and
 * without them the pass goes on with fewer fields filled. Apart from that pass, a property's
 * forest areas are fetched over the network and rounded to whole decares.
 */
#include "planner/orderrules/orderrules.h"

#include <cmath>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "base/value/number.h"
#include "planner/account/user.h"
#include "planner/featurereads/featurereads.h"
#include "planner/planner/http_client.h"
#include "rireroro/codebooks/codebooks.h"
#include "rireroro/tradeclient/planner_client.h"
#include "services/propertyinfo/forest_area.h"

namespace ovra::orderrules {
namespace {

using planner::PlannerState;
using rireroro::SDExtPurchaseOrder;
using OptText = std::optional<std::string>;

// Bytes of UTF-8, not characters: a message of 69 letters m and one æ is 71 bytes long and is cut
// to 69.
constexpr size_t kMaxMessageBytes = 70;
// The layout is written as a sample time. It has no zone offset, so the dates are stored as bare
// local time of the device.
constexpr char kContractDateLayout[] = "2006-01-02T15:04:05";
constexpr char kRegulatedOrigin[] = "regulatedOrigin";
constexpr char kIrreversiblyReregulated[] = "irreversiblyReregulated";
constexpr char kContractSignedInVerified[] = "contractSignedInVerified";
constexpr char kVerifiedContractEnvelopeKey[] = "verifiedContractEnvelopeKey";
constexpr char kSellerBankAccount[] = "sellerBankAccount";

// Null for a missing key. The pointer leads into the map itself, so it must not be used once the
// entry is gone.
const Value* Field(const rireroro::AdditionalFields& fields, std::string_view name) {
  const auto found = fields.find(name);
  return found == fields.end() ? nullptr : &found->second;
}

// Only a boolean counts: the text "true", a null and a missing field all come out as false.
bool IsTrue(const Value* value) { return value != nullptr && value->IfBool() && *value->IfBool(); }

bool IsBlank(const OptText& text) { return !text || text::IsBlank(*text); }

void RemoveSpaces(OptText& text) {
  if (text) *text = text::ReplaceAll(*text, " ", "");
}

// Without sync databases the system's time is used. With them their clock decides, which is how a
// test can fix the contract dates.
const Clock& ClockOf(const PlannerState& state) {
  return state.syncDbs ? state.syncDbs->clock() : SystemClock();
}

// Regulated origin goes first and returns, so the logging actions are then not consulted.
// Otherwise a type found from the actions replaces whatever the order has and puts the origin to
// 1. If that finds nothing either, the order's own type and origin stay, and only a missing type
// becomes 5.
void SetLoggingTypeAndOrigin(PlannerEnv& env, const PlannerStatePtr& state,
                             SDPurchaseOrder& order) {
  SDExtPurchaseOrder& head = order.Head;
  if (IsTrue(Field(order.AdditionalFields, kRegulatedOrigin))) {
    head.LoggingTypeNum = 4;
    log::Debug("Order has regulated origin, logging type type set to 4");
    const Value* reregulated = Field(order.AdditionalFields, kIrreversiblyReregulated);
    // Missing and null are both treated like true here. Only a value that is present and not the
    // boolean true, such as false, leads to origin 1.
    if (reregulated == nullptr || reregulated->IsNull()) {
      head.OriginNum = 7;
      log::Debug("Order has not set irreversiblyReregulated, origin num type set to 7");
    } else if (IsTrue(reregulated)) {
      head.OriginNum = 7;
      log::Debug("Order has irreversiblyReregulated, origin num type set to 7");
    } else {
      head.OriginNum = 1;
      log::Debug("Order does not have irreversiblyReregulated, origin num type set to 1");
    }
    return;
  }
  const int64_t logging_type = planner::loggingTypeFromActions(env, state, head.PurchaseHeadID);
  if (logging_type != 0) {
    head.LoggingTypeNum = logging_type;
    log::Debugf("Setting logging type num to %v", logging_type);
    head.OriginNum = 1;
    log::Debug("Origin num type set to 1");
    return;
  }
  log::Debug("Unable to set logging type num");
  if (!head.LoggingTypeNum) head.LoggingTypeNum = 5;
}

// Only for an order that the trade system has not accepted: an accepted one keeps its terms.
void SetTermsOfNewOrder(const PlannerState& state, SDExtPurchaseOrder& head) {
  // A missing status counts as 0 and so as not yet accepted. Below status 2 the dates are written
  // anew at every save, so they follow the latest save rather than the first.
  if (head.HeadStatusNum.value_or(0) >= 2) return;
  // Seller 123 with internal number 4 gives "123-4", and with internal number 0 or none it gives
  // "123". Without a positive seller number a mark already in the order stays.
  if (head.SellerPartyVSYSNum.value_or(0) > 0) {
    std::string mark = std::to_string(*head.SellerPartyVSYSNum);
    if (head.SellerPartyVSYSIntNum.value_or(0) > 0) {
      mark += "-" + std::to_string(*head.SellerPartyVSYSIntNum);
    }
    head.OwnershipMark = std::move(mark);
  }
  head.BuyerPartyVSYSIntNum.reset();
  head.ForestOwnersAgreement = true;
  head.DiligenceReview = true;
  const Time now = ClockOf(state).Now();
  const oqtime::Zone local = oqtime::DeviceLocation();
  head.ContractDate = oqtime::Format(now, kContractDateLayout, local);
  head.ValidToDate =
      oqtime::Format(oqtime::AddDate(now, 1, 0, 0, local), kContractDateLayout, local);
}

// Spaces are removed before the contact's address is copied to other fields, so the copies are
// clean too. RemoveSpaces takes out the space character only; a tab inside a phone number stays.
void NormaliseSellerAddresses(const PlannerState& state, SDExtPurchaseOrder& head) {
  if (head.SellerName) head.SellerName = std::string(text::TrimSpace(*head.SellerName));
  // Fills in only an absent address; one given as an empty text is kept.
  if (!head.BuyerEMail) head.BuyerEMail = state.email;
  RemoveSpaces(head.BuyerEMail);
  RemoveSpaces(head.SellerEMail);
  RemoveSpaces(head.SellerContactEMail);
  RemoveSpaces(head.SellerContactEMailCopyMeasuringReceipt);
  const pb::Config* config = state.orgConfig.get();
  // The two settings overwrite an address that the order already has, but only with a contact
  // address that is not blank.
  if (config != nullptr && config->sellercontactemailcopymeasuringreceipt() &&
      !IsBlank(head.SellerContactEMail)) {
    head.SellerContactEMailCopyMeasuringReceipt = head.SellerContactEMail;
  }
  if (config != nullptr && config->fillinselleremail() && !IsBlank(head.SellerContactEMail)) {
    head.SellerEMail = head.SellerContactEMail;
  }
  RemoveSpaces(head.SellerContactPhone);
  RemoveSpaces(head.SellerOrgNum);
}

// Each failure on the way to the claims is logged and ends in an empty map. Claim then finds
// nothing and the save goes on without contact details.
ValueMap TokenClaims(const PlannerState& state) {
  if (!state.sdClient) {
    log::Warnf("Unable to get token for buyer contact details: %v", "no trade client");
    return {};
  }
  const Result<tradeclient::ITokenPtr> token = state.sdClient->GetToken(false);
  if (!token || *token == nullptr) {
    // A result that holds a null token has no error to print, so it gets a text of its own.
    log::Warnf("Unable to get token for buyer contact details: %v",
               token ? Errorf("no token") : token.error());
    return {};
  }
  Result<ValueMap> payload = (*token)->Payload();
  if (!payload) {
    log::Warnf("Unable to get token payload for buyer contact details: %v", payload.error());
    return {};
  }
  return *std::move(payload);
}

// A claim held as null is as good as missing: its printed form "<nil>" is nobody's name or number.
OptText Claim(const ValueMap& claims, std::string_view name) {
  const auto found = claims.find(name);
  if (found == claims.end() || found->second.IsNull()) return std::nullopt;
  return Sprintf("%v", found->second);
}

// The signed-in user is the seller's contact when the organisation is a forest owner, otherwise
// the buyer's. Buyer fields are filled only when absent, while a seller field of nothing but
// whitespace is filled too, and becomes absent if the token lacks the claim.
void FillContactDetails(PlannerEnv& env, const PlannerStatePtr& state, SDExtPurchaseOrder& head) {
  const ValueMap claims = TokenClaims(*state);
  if (!planner::IsForestOwner(env, state)) {
    if (!head.BuyerContactName) head.BuyerContactName = Claim(claims, "fullname");
    if (!head.BuyerContactPhone) head.BuyerContactPhone = Claim(claims, "phone");
    return;
  }
  if (IsBlank(head.SellerContactName)) head.SellerContactName = Claim(claims, "fullname");
  if (IsBlank(head.SellerContactEMail)) head.SellerContactEMail = Claim(claims, "email");
  if (IsBlank(head.SellerContactEMailCopyMeasuringReceipt)) {
    head.SellerContactEMailCopyMeasuringReceipt = Claim(claims, "email");
  }
  if (IsBlank(head.SellerContactPhone)) head.SellerContactPhone = Claim(claims, "phone");
}

// A name in the order wins over the code book, which is asked only when there is a number without
// a name.
void FillMuniName(const PlannerState& state, SDExtPurchaseOrder& head) {
  if (head.MuniName || !head.MuniNum) return;
  // A missing client is turned into a failed result of the same type, so that it takes the same
  // path as a failed fetch: a warning, and an order without the name.
  const auto book =
      state.sdClient ? state.sdClient->GetCodeBookJson()
                     : Result<tradeclient::WithJson<std::shared_ptr<const rireroro::SDCodeBook>>>(
                           Errorf("no trade client"));
  if (!book || book->value == nullptr) {
    log::Warnf("Unable to get codebook: %v", book ? Errorf("no code book") : book.error());
    return;
  }
  head.MuniName = rireroro::MuniNameFor(*book->value, head.MuniNum);
}

// Needs the head's seller number already stripped of spaces, since connected sales orders without
// one copy it as it stands.
void SetLineDefaults(SDExtPurchaseOrder& head) {
  for (rireroro::SDExtPurchaseLine& line : head.Products) {
    line.HeadID = head.PurchaseHeadID;
    // Number and name are set as a pair, so a unit name that came without a number is replaced.
    if (!line.UnitNum) {
      line.UnitNum = 1;
      line.UnitName = "FKBM";
    }
    for (rireroro::SDExtDeliveryScheduleList& schedule : line.DeliveryScheduleList) {
      for (rireroro::SDExtConnectedSalesOrders& sales : schedule.ConnectedSalesOrders) {
        if (!sales.SellerOrgNum) sales.SellerOrgNum = head.SellerOrgNum;
      }
      // A period that would end before it starts is closed at its start: 202605 to 202604 becomes
      // 202605 to 202605. An absent stop stays absent.
      if (schedule.PeriodStop && *schedule.PeriodStop < schedule.PeriodStart) {
        schedule.PeriodStop = schedule.PeriodStart;
      }
    }
    // 0 counts as not set. The start comes from the first schedule in the list, which need not be
    // the earliest.
    if (line.PeriodStart.value_or(0) == 0 && !line.DeliveryScheduleList.empty()) {
      line.PeriodStart = line.DeliveryScheduleList.front().PeriodStart;
      log::Debugf("Sat period start for the product line entry to %v", *line.PeriodStart);
    }
  }
}

// A whole number is written out in full: its short form (1.2345678901e+10) would add the
// exponent's digits to the account number.
std::string AccountText(const Value& account) {
  // The limit of 1e18 keeps the cast within int64_t, whose largest value is about 9.2e18; a cast
  // beyond that is undefined. Fractions, NaN and infinities fail the test and are printed in their
  // short form.
  if (const double* number = account.IfDouble();
      number != nullptr && std::trunc(*number) == *number && std::abs(*number) < 1e18) {
    return std::to_string(static_cast<int64_t>(*number));
  }
  return Sprintf("%v", account);
}

// The head id is written at each save, replacing an older one. An account is reduced to its
// digits, "1234.56 78901" to "12345678901"; an order without the field does not get one.
void SetAdditionalFields(SDPurchaseOrder& order) {
  rireroro::AdditionalFields& fields = order.AdditionalFields;
  fields.insert_or_assign("_headId", Value(order.Head.PurchaseHeadID));
  const auto account = fields.find(kSellerBankAccount);
  if (account == fields.end()) return;
  std::string digits;
  for (const char c : AccountText(account->second)) {
    if (text::IsAsciiDigit(c)) digits += c;
  }
  account->second = Value(std::move(digits));
}

// Square metres as whole decares, halves away from zero. The sums come from outside: one that
// no whole number holds is refused rather than shown as the end of the range.
Result<int64_t> Decares(double square_metres) {
  const double decares = square_metres / 1000;
  // 0x1p63 is the first double above the range of int64_t. Those just below it are whole numbers
  // already, so rounding cannot carry them over the limit. NaN and infinity are caught by the
  // first test.
  if (!std::isfinite(decares) || std::abs(decares) >= 0x1p63) {
    return NewLocalizedErrf("Gardskart svarte med et areal utenfor gyldig område (%v m²)",
                            "Gardskart answered an area out of range (%v m²)", square_metres);
  }
  return RoundToInt64(decares);
}

}  // namespace

// Changes at most the one flag, and only from unsigned to signed; a signature that the incoming
// order claims is not taken away.
void preserveVerifiedSignedState(const SDPurchaseOrder* stored, SDPurchaseOrder* incoming) {
  if (stored == nullptr || incoming == nullptr) return;
  const Value* stored_key = Field(stored->AdditionalFields, kVerifiedContractEnvelopeKey);
  const Value* incoming_key = Field(incoming->AdditionalFields, kVerifiedContractEnvelopeKey);
  const std::string* key = stored_key != nullptr ? stored_key->IfText() : nullptr;
  // An empty key names no envelope, so two orders that both have "" do not count as the same
  // contract.
  if (key == nullptr || key->empty() || incoming_key == nullptr || *incoming_key != *stored_key) {
    return;
  }
  if (!IsTrue(Field(stored->AdditionalFields, kContractSignedInVerified)) ||
      IsTrue(Field(incoming->AdditionalFields, kContractSignedInVerified))) {
    return;
  }
  incoming->AdditionalFields.insert_or_assign(kContractSignedInVerified, Value(true));
}

Result<VerifiedOrder> verifyPurchaseOrderWhenPersistingLocally(PlannerEnv& env,
                                                               const PlannerStatePtr& state,
                                                               std::string_view bytes,
                                                               const StoredOrderLookup& stored) {
  Result<SDPurchaseOrder> order = ParseJson<SDPurchaseOrder>(bytes);
  if (!order) return Errorf("ugyldige ordredata: %v", order.error());
  return verifyPurchaseOrderWhenPersistingLocallyPO(env, state, *std::move(order), stored);
}

Result<VerifiedOrder> verifyPurchaseOrderWhenPersistingLocallyPO(PlannerEnv& env,
                                                                 const PlannerStatePtr& state,
                                                                 SDPurchaseOrder order,
                                                                 const StoredOrderLookup& stored) {
  SDExtPurchaseOrder& head = order.Head;
  // An order without a head id has no stored copy to find, and calling an empty std::function
  // would throw.
  if (!head.PurchaseHeadID.empty() && stored) {
    const std::optional<SDPurchaseOrder> previous = stored(head.PurchaseHeadID);
    if (previous) preserveVerifiedSignedState(&*previous, &order);
  }
  // Set whatever the order says: the buyer is the organisation of the current state.
  order.SetBuyerOrgNum(state->orgNum);
  SetLoggingTypeAndOrigin(env, state, order);
  SetTermsOfNewOrder(*state, head);
  NormaliseSellerAddresses(*state, head);
  FillContactDetails(env, state, head);
  // Comes after the contact details, because a phone number taken from the token may have spaces
  // as well.
  RemoveSpaces(head.BuyerContactPhone);
  FillMuniName(*state, head);
  SetLineDefaults(head);
  // Description and number are defaulted separately, so an order with only one of them keeps it
  // and gets the default for the other.
  if (!head.CertificationDescription) head.CertificationDescription = "PEFC";
  if (!head.CertificationNum) head.CertificationNum = 1;
  if (head.Message && head.Message->size() > kMaxMessageBytes) {
    // The cut moves back to the start of a character that would not fit whole.
    head.Message = std::string(text::TruncateUtf8(*head.Message, kMaxMessageBytes));
  }
  SetAdditionalFields(order);
  // Written after the last rule and before the order is moved out, so that text and order agree.
  ASSIGN_OR_RETURN(std::string json, ToJson(order));
  return VerifiedOrder{std::move(order), std::move(json)};
}

planner::ByteResult TotalAndProductiveForestAreas(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const model::GBNR& property) {
  (void)env;
  log::Debug("Calling network to fetch forest area info from new Gardskart API, may take 5s");
  propertyinfo::ForestAreaService service{.Client = planner::PlannerHttpClient()};
  // The service keeps its own default proxy unless the state names one.
  if (!state->propertyInfoProxy.URL.empty()) service.Proxy = state->propertyInfoProxy;
  const Result<propertyinfo::AreaCalculations> areas = service.GetAllAreasFromAPI(property);
  if (!areas) {
    return planner::NewByteResultErr(areas.error(), "Klarte ikke laste skogarealer fra Gardskart");
  }
  const Result<int64_t> total = Decares(areas->TotalForestArea);
  const Result<int64_t> productive = Decares(areas->ProductiveForestArea);
  // Both areas are checked before either is read; if both are out of range, the total's error is
  // the one reported.
  for (const Result<int64_t>* decares : {&total, &productive}) {
    if (!*decares) {
      return planner::NewByteResultErr(decares->error(),
                                       "Klarte ikke laste skogarealer fra Gardskart");
    }
  }
  const TotalAndProductiveForestArea found{.totalArea = *total, .productiveArea = *productive};
  // The value_or keeps a failure to write the log text from affecting the answer.
  log::Debugf("Gardskart returned areas %v", ToJson(found).value_or(""));
  return planner::NewByteResultJSON(found);
}

}  // namespace ovra::orderrules
