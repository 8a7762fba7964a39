#include "planner/sellermail/sellermail.h"

#include <optional>
#include <vector>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "model/records/job_records.h"
#include "org/companies/registry.h"
#include "planner/customers/customers.h"
#include "planner/localorders/slim_list.h"
#include "planner/registers/registers.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "rireroro/records/additional_fields.h"
#include "store/queries/layer_queries.h"

namespace ovra::sellermail {
namespace {

using rireroro::SDExtPurchaseOrder;
using Lines = std::vector<std::string>;

constexpr char kSubject[] = "Kundeoppdatering";

std::string Text(const std::optional<std::string>& value) { return value.value_or(""); }
std::string Text(const std::optional<int64_t>& value) { return value ? Sprintf("%d", *value) : ""; }
std::string Text(int64_t value) { return Sprintf("%d", value); }
std::string Text(const std::string& value) { return value; }

// The order's e-mail address: the seller's, else the contact's; none without either. The order
// form keeps a cleared field as an empty text, which holds no address.
std::optional<std::string> OrderEmail(const SDExtPurchaseOrder& head) {
  if (head.SellerEMail && !head.SellerEMail->empty()) return head.SellerEMail;
  return head.SellerContactEMail;
}

// The register's value beside the order's, with a star where they differ.
class Section {
 public:
  template <class A, class B>
  void Compare(std::string_view label, const A& register_value, const B& order_value) {
    const std::string shown(text::TrimSpace(Text(register_value)));
    const std::string ordered(text::TrimSpace(Text(order_value)));
    std::string line = Sprintf("%s: %s", label, shown);
    if (!text::EqualFold(shown, ordered)) {
      line = "*" + line;
      starred_ = true;
    }
    lines_.push_back(std::move(line));
  }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  bool starred() const { return starred_; }
  Lines& lines() { return lines_; }

 private:
  Lines lines_;
  bool starred_ = false;
};

std::string Receiver(bool for_kvistra) {
  const auto& receivers = GetSettings().Mail.SellerDetailsReceivers;
  const std::string& org =
      for_kvistra ? companies::Kvistra().orgnum() : companies::Ulvmark().orgnum();
  const auto found = receivers.find(org);
  return found == receivers.end() ? "" : found->second;
}

Lines handleVisma(PlannerEnv& env, const PlannerStatePtr& state, const SDExtPurchaseOrder& head) {
  std::vector<visma::VismaCustomer> found;
  if (purchaseorder::HasNumericSellerOrgNum(head)) {
    found = customers::queryVismaDbThenOnline(env, state, {.CompanyNo = Text(head.SellerOrgNum)});
  }
  if (found.empty() && head.MuniNum && head.GridNum && head.HoldingNum) {
    found = customers::queryVismaOnline(env, state,
                                        {.ZUsrBnr = *head.HoldingNum,
                                         .ZUsrGnr = *head.GridNum,
                                         .LocalGovernmentNo = *head.MuniNum})
                .value_or(std::vector<visma::VismaCustomer>{});
  }
  if (head.SellerPartyVSYSNum.value_or(0) > 0) {
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      if (it->SupplierNo == *head.SellerPartyVSYSNum) {
        log::Debugf("Found single match from Visma for SupplierNo %v", it->SupplierNo);
        found = {*it};
        break;
      }
    }
  }
  if (found.empty()) return {"Fant ingen eksisterende oppføring i Visma", " "};
  if (found.size() > 1) return {Sprintf("Fant %d eksisterende oppføringer i Visma", found.size())};
  const visma::VismaCustomer& c = found.front();
  Section s;
  s.Add("Fant én eksisterende oppføring i Visma:");
  s.Add(" ");
  s.Compare("Navn", c.Name, head.SellerName);
  s.Compare("Leverandørnummer", c.SupplierNo, head.SellerPartyVSYSNum);
  s.Compare("Adresse 1", c.Address1, head.SellerAddress);
  if (!c.Address2.empty()) s.Add("Adresse 2: " + c.Address2);
  s.Compare("Postnummer", c.PostCode, head.SellerZipCode);
  s.Compare("Poststed", c.PostOffice, head.SellerCity);
  s.Compare("Kommune", c.LocalGovernmentNo, head.MuniNum);
  s.Compare("Gårdsnummer", c.ZUsrGnr, head.GridNum);
  s.Compare("Bruksnummer", c.ZUsrBnr, head.HoldingNum);
  s.Compare("Telefon", c.Telephone, head.SellerContactPhone);
  if (const std::optional<std::string> email = OrderEmail(head)) {
    s.Compare("E-post", c.EmailAddress, *email);
  }
  s.Add(Sprintf("Bankkonto: %v", c.BankAccount));
  if (s.starred()) {
    s.Add("(*IO har annen verdi enn Visma)");
    s.Add(" ");
  }
  return std::move(s.lines());
}

void PartyLines(Section& s, const planner::RegisterResult& party, const SDExtPurchaseOrder& head) {
  s.Compare("Navn", party.Name, head.SellerName);
  s.Compare("Postnummer", party.ZipCode, head.SellerZipCode);
  s.Compare("Sted", party.City, head.SellerCity);
  s.Compare("Adresse", party.Address, head.SellerAddress);
  if (const std::optional<std::string> email = OrderEmail(head)) {
    s.Compare("E-post", party.Email, *email);
  }
}

Lines handleVsys(const planner::PlannerState& state, const SDExtPurchaseOrder& head) {
  const Result<std::vector<planner::RegisterResult>> found =
      registers::doSearchRegisterByNameOrOrgNum(state, Text(head.SellerOrgNum), "SELLER");
  if (!found) return {Sprintf("Oppslaget mot VSYS register feilet: %v", found.error()), " "};
  Section s;
  if (found->empty()) {
    s.Add("Fant ingen oppføring i VSYS register");
    s.Add(" ");
  } else if (found->size() == 1) {
    s.Add("Fant én oppføring VSYS register:");
    PartyLines(s, found->front(), head);
  } else {
    s.Add(Sprintf("Fant %d oppføringer i VSYS register:", found->size()));
    for (size_t i = 0; i < found->size(); ++i) {
      s.Add(Sprintf("Oppføring nummer %d", i + 1));
      PartyLines(s, (*found)[i], head);
      s.Add(" ");
    }
  }
  if (s.starred()) s.Add("(*IO har annen verdi enn VSYS register)");
  s.Add(" ");
  return std::move(s.lines());
}

Lines bodyFromPo(const purchaseorder::SDPurchaseOrder& order) {
  const SDExtPurchaseOrder& h = order.Head;
  const bool numbered = h.OrderNum.value_or(0) != 0;
  return {
      numbered ? Sprintf("Felter brukt i IO %v:", *h.OrderNum) : std::string("Felter brukt i IO"),
      "Navn: " + Text(h.SellerName),
      "Kontakt: " + Text(h.SellerContactName),
      "Telefon: " + Text(h.SellerContactPhone),
      "OrgNum: " + Text(h.SellerOrgNum),
      "E-post: " + Text(OrderEmail(h)),
      "Adresse: " + Text(h.SellerAddress),
      "Postnr: " + h.SellerZipCode,
      "Poststed: " + Text(h.SellerCity),
      "Kommunenavn: " + Text(h.MuniName),
      "Kommunenr: " + Text(h.MuniNum),
      "Gårdsnummer: " + Text(h.GridNum),
      "Bruksnummer: " + Text(h.HoldingNum),
      "Fødselsdato: " + rireroro::AdditionalFieldText(order.AdditionalFields, "sellerBirthDate"),
      "Bankkonto: " + rireroro::AdditionalFieldText(order.AdditionalFields, "sellerBankAccount"),
      " ",
  };
}

void Append(Lines& to, Lines lines) { std::ranges::move(lines, std::back_inserter(to)); }

// The logged-in organisation's silviculture job, as the job collection of its company holds it.
Result<model::RAravadadedCommon> SilviCultureJob(const planner::PlannerState& state,
                                                 std::string_view global_id) {
  const companies::Company* company = companies::ByOrgNum(state.orgNum);
  if (company == nullptr || state.orgNum.empty()) {
    return Errorf("the organisation %v is not in the company registry", state.orgNum);
  }
  if (!state.syncDbs) return Errorf("no sync databases");
  const std::string jobs = company->prefix() + "RAravadaded";
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr db, state.syncDbs->GetSyncDb(jobs));
  ASSIGN_OR_RETURN(
      const model::AttributeFeatures found,
      store::GetAttributeFeaturesForDbQuery(db->db(), {.ObjectIds = {std::string(global_id)}}));
  if (found.empty()) return Errorf("no job %v in %v", global_id, jobs);
  model::RAravadadedCommon job;
  RETURN_IF_ERROR(FromValue(Value(found.front().Attributes), job));
  return job;
}

Lines BodyFromJob(const model::RAravadadedCommon& job) {
  return {
      "Navn: " + job.FORESTOWNERNAME,       "OrgNum: " + job.FORESTOWNERORGNUM,
      "E-post: " + job.FORESTOWNEREMAIL,    "Telefon: " + job.FORESTOWNERPHONE,
      "Adresse: " + job.FORESTOWNERADDRESS, "Adresse 2: " + job.FORESTOWNERADDRESS2,
      "Postnr: " + job.FORESTOWNERZIPCODE,  "Poststed: " + job.FORESTOWNERCITY,
      "Kommunenavn: " + job.MUNINAME,       "Kommunenr: " + Text(job.MUNINUM),
      "Gårdsnummer: " + Text(job.GRIDNUM),  "Bruksnummer: " + Text(job.HOLDINGNUM),
  };
}

}  // namespace

Result<SellerDetailsEmail> doCreateSellerDetailsEmail(PlannerEnv& env, const PlannerStatePtr& state,
                                                      std::string_view head_id) {
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) return Errorf("feil ved lasting av IO %s", head_id);
  const std::string& kvistra = companies::Kvistra().orgnum();
  SellerDetailsEmail mail{.Subject = kSubject,
                          .Recipient = Receiver(!kvistra.empty() && state->orgNum == kvistra)};
  const SDExtPurchaseOrder& head = order->Head;
  if (Text(head.SellerOrgNum).empty()) {
    mail.Body = "Ny kunde uten org num: \n\n" + text::Join(bodyFromPo(*order), "\n");
    return mail;
  }
  mail.Subject = std::string(kSubject) + " " + *head.SellerOrgNum;
  Lines body = handleVisma(env, state, head);
  Append(body, handleVsys(*state, head));
  Append(body, bodyFromPo(*order));
  mail.Body = text::Join(body, "\n");
  return mail;
}

planner::ByteResult CreateSellerDetailsEmail(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view head_id) {
  const Result<SellerDetailsEmail> mail = doCreateSellerDetailsEmail(env, state, head_id);
  if (!mail) return planner::NewByteResultErr(mail.error(), "Klarte ikke opprette kundeinfo-epost");
  return planner::NewByteResultJSON(*mail);
}

Result<SellerDetailsEmail> doCreateSellerDetailsEmailSilviCulture(PlannerEnv&,
                                                                  const PlannerStatePtr& state,
                                                                  std::string_view global_id) {
  ASSIGN_OR_RETURN(const model::RAravadadedCommon job, SilviCultureJob(*state, global_id));
  return SellerDetailsEmail{.Subject = kSubject,
                            .Body = text::Join(BodyFromJob(job), "\n"),
                            .Recipient = Receiver(false)};
}

planner::ByteResult CreateSellerDetailsEmailSilviCulture(PlannerEnv& env,
                                                         const PlannerStatePtr& state,
                                                         std::string_view global_id) {
  const Result<SellerDetailsEmail> mail =
      doCreateSellerDetailsEmailSilviCulture(env, state, global_id);
  if (!mail) return planner::NewByteResultErr(mail.error(), "Klarte ikke opprette kundeinfo-epost");
  return planner::NewByteResultJSON(*mail);
}

}  // namespace ovra::sellermail
