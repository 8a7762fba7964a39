// A customer in the Visma accounting system, which also serves as the query for one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/record.h"
#include "model/records/gbnr.h"

namespace ovra::visma {

struct VismaCustomer {
  std::string Telephone;
  std::string EmailAddress;
  std::string BankAccount;
  std::string CompanyNo;  // The organisation number, perhaps with blanks.
  int64_t ZUsrBnr = 0;    // Holding.
  int64_t ZUsrGnr = 0;    // Farm.
  int64_t DistrictNo = 0;
  int64_t SupplierNo = 0;
  std::string PostCode;
  std::string PostOffice;
  std::string Address1;
  std::string Address2;
  int64_t LocalGovernmentNo = 0;  // Municipality.
  std::string Name;
  std::string Firstname;  // These two only in a query.
  std::string Lastname;

  // For messages: the organisation number, else the property.
  std::string String() const;
  bool operator==(const VismaCustomer&) const = default;
};
RECORD(VismaCustomer) = {
    FIELD(Telephone, "telephone"),
    FIELD(EmailAddress, "emailaddress"),
    FIELD(BankAccount, "bankaccount"),
    FIELD(CompanyNo, "companyno"),
    FIELD(ZUsrBnr, "zusrbnr"),
    FIELD(ZUsrGnr, "zusrgnr"),
    FIELD(DistrictNo, "districtno"),
    FIELD(SupplierNo, "supplierno"),
    FIELD(PostCode, "postcode"),
    FIELD(PostOffice, "postoffice"),
    FIELD(Address1, "address1"),
    FIELD(Address2, "address2"),
    FIELD(LocalGovernmentNo, "localgovernmentno"),
    FIELD(Name, "name"),
    FIELD(Firstname, "firstname"),
    FIELD(Lastname, "lastname"),
};

// What a user has typed. Any of it may be empty.
struct CustomerSearch {
  std::string_view org_num;
  std::string_view knr;
  std::string_view gnr;
  std::string_view bnr;
  std::string_view name;
  std::string_view first_name;
  std::string_view last_name;
};

// A query by the first of these that is given: organisation number (which may also be a supplier
// number), name, first or last name, property. For a property, the municipality must be a number.
Result<VismaCustomer> NewVismaCustomer(const CustomerSearch& search);
Result<VismaCustomer> NewVismaCustomerFromGBNR(const model::GBNR& property);

}  // namespace ovra::visma
