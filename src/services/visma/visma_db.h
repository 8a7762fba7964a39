// The local copy of an organisation's customer register: one SQLite file, which is only searched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/sqlite/database.h"
#include "services/visma/customer.h"

namespace ovra::visma {

// Threads may share it.
class VismaDb {
 public:
  // Use NewVismaDb.
  VismaDb(std::unique_ptr<sqlite::Database> db, std::string org_num)
      : db_(std::move(db)), org_num_(std::move(org_num)) {}

  const std::string& path() const { return db_->path(); }
  const std::string& org_num() const { return org_num_; }

  // 0 for a register that has none.
  Result<int64_t> Version() const;
  Result<int64_t> QueryRowCount() const;

  // At most 100 customers, by the first of these that the query has:
  //
  //   CompanyNo          its digits occur in the customer's, or SupplierNo in theirs
  //   SupplierNo         it occurs in the customer's
  //   LocalGovernmentNo  with ZUsrGnr and ZUsrBnr, the same property
  //   Lastname           the name begins with it or with Firstname, and holds the other
  //   Name               each of its words begins a word of the name
  //
  // Letter case does not count.
  Result<std::vector<VismaCustomer>> QueryCustomer(const VismaCustomer& query) const;

  // Lets go of the file, so that it can be replaced. Every later call fails.
  void Close() { db_->Close(); }

 private:
  const std::unique_ptr<sqlite::Database> db_;
  const std::string org_num_;
};

// Opens the register, making the file and its tables where they are missing. Fails for an
// organisation that does not keep its customers in Visma.
Result<std::unique_ptr<VismaDb>> NewVismaDb(std::string_view org_num, std::string_view path);

}  // namespace ovra::visma
