/*
 * Turns typed search terms or a property record into a query, which is a customer record with just
 * the searched fields set. Fields left empty or 0 mean "not asked for", and the database search
 * picks its condition from those that are set.
 */
#include "services/visma/customer.h"

#include "base/text/parse.h"

namespace ovra::visma {
namespace {

// Text that is no number, such as "?", becomes 0 and raises no error.
int64_t NumberOrZero(std::string_view text) { return text::ParseInt(text).value_or(0); }

Result<VismaCustomer> PropertyQuery(std::string_view knr, int64_t gnr, int64_t bnr) {
  // Parsing drops leading zeros: "0301" becomes 301.
  ASSIGN_OR_RETURN(const int64_t municipality, text::ParseInt(knr));
  return VismaCustomer{.ZUsrBnr = bnr, .ZUsrGnr = gnr, .LocalGovernmentNo = municipality};
}

}  // namespace

std::string VismaCustomer::String() const {
  if (!CompanyNo.empty()) return Sprintf("orgnr: %v", CompanyNo);
  return Sprintf("knr: %v, gnr: %v, bnr: %v", LocalGovernmentNo, ZUsrGnr, ZUsrBnr);
}

Result<VismaCustomer> NewVismaCustomer(const CustomerSearch& search) {
  if (!search.org_num.empty()) {
    // "34567" sets both fields, while "NO 912 345" does not parse and leaves SupplierNo 0.
    return VismaCustomer{.CompanyNo = std::string(search.org_num),
                         .SupplierNo = NumberOrZero(search.org_num)};
  }
  if (!search.name.empty()) return VismaCustomer{.Name = std::string(search.name)};
  if (!search.first_name.empty() || !search.last_name.empty()) {
    return VismaCustomer{.Firstname = std::string(search.first_name),
                         .Lastname = std::string(search.last_name)};
  }
  return PropertyQuery(search.knr, NumberOrZero(search.gnr), NumberOrZero(search.bnr));
}

Result<VismaCustomer> NewVismaCustomerFromGBNR(const model::GBNR& property) {
  return PropertyQuery(property.Knr, property.Gnr, property.Bnr);
}

}  // namespace ovra::visma
