/*
 * Searches a customer table in SQLite by a partly filled customer record. Opening checks the
 * organisation, creates what the schema lacks and adds a column that existing tables may not have.
 * A search turns the record into one SQL condition with bound parameters, selects the columns in
 * the order of a shared table, and reads each row back through that same table. Errors in the
 * query as a whole go to the caller, while a row that cannot be read is logged and passed over.
 */
#include "services/visma/visma_db.h"

#include <optional>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "org/companies/registry.h"

namespace ovra::visma {
namespace {

constexpr std::string_view kSchema[] = {
    "CREATE TABLE IF NOT EXISTS customer (telephone text, emailaddress text, bankaccount text, "
    "companyno text, zusrbnr int, zusrgnr int, districtno int, supplierno int, postcode text, "
    "postoffice text, address1 text, address2 text, localgovernmentno int, name text);",
    "CREATE INDEX IF NOT EXISTS companynoindex ON customer(companyno);",
    "CREATE TABLE IF NOT EXISTS version (version int NOT NULL PRIMARY KEY);",
};

// Ties a column to the member that holds it. Exactly one of `text` and `number` is set, and
// ReadCustomer takes a column without `text` to be a number.
struct Column {
  std::string_view name;
  std::string VismaCustomer::* text = nullptr;
  int64_t VismaCustomer::* number = nullptr;
};
// The order here is the order of the SELECT list, and ReadCustomer finds values by that position.
// The table in the file may hold its columns in another order. A column added here must also exist
// in files that were made earlier, or every search in them fails.
constexpr Column kColumns[] = {
    {.name = "telephone", .text = &VismaCustomer::Telephone},
    {.name = "emailaddress", .text = &VismaCustomer::EmailAddress},
    {.name = "bankaccount", .text = &VismaCustomer::BankAccount},
    {.name = "companyno", .text = &VismaCustomer::CompanyNo},
    {.name = "zusrbnr", .number = &VismaCustomer::ZUsrBnr},
    {.name = "zusrgnr", .number = &VismaCustomer::ZUsrGnr},
    {.name = "districtno", .number = &VismaCustomer::DistrictNo},
    {.name = "supplierno", .number = &VismaCustomer::SupplierNo},
    {.name = "postcode", .text = &VismaCustomer::PostCode},
    {.name = "postoffice", .text = &VismaCustomer::PostOffice},
    {.name = "address1", .text = &VismaCustomer::Address1},
    {.name = "address2", .text = &VismaCustomer::Address2},
    {.name = "localgovernmentno", .number = &VismaCustomer::LocalGovernmentNo},
    {.name = "name", .text = &VismaCustomer::Name},
};

bool Is(std::string_view org_num, const companies::Company& company) {
  return !org_num.empty() && org_num == company.orgnum();
}

// NULL reads as empty or 0.
Result<VismaCustomer> ReadCustomer(const sqlite::Row& row) {
  VismaCustomer customer;
  for (int index = 0; const Column& column : kColumns) {
    const int at = index++;
    if (column.text != nullptr) {
      customer.*column.text = row.Text(at);
    } else if (!row.IsNull(at)) {
      // SQLite lets an int column hold text such as 'tolv', so the value is parsed here and the
      // error names the column.
      ASSIGN_OR_RETURN(customer.*column.number, text::ParseInt(row.View(at)), "column %s",
                       column.name);
    }
  }
  return customer;
}

// A WHERE clause and the values for its question marks, in the order in which those occur.
struct Condition {
  std::string sql;
  sqlite::Params params;
};

// SQLite's own LIKE folds only ASCII letters, so "å" would not match "Å". Both sides are therefore
// put in upper case: the name here, the patterns by the callers. Takes two parameters.
constexpr char kNameLikeEither[] = "(unicode_upper(name) LIKE ? OR unicode_upper(name) LIKE ?)";

Condition BySupplierNo(const VismaCustomer& query) {
  // Matches anywhere in the number: 5000 gives "%5000%", which finds 50001 and 50003.
  return {"supplierno LIKE ?", {Sprintf("%%%d%%", query.SupplierNo)}};
}

std::optional<Condition> ByCompanyNo(const VismaCustomer& query) {
  const std::string digits = text::NumbersInString(query.CompanyNo);
  if (digits.empty()) return std::nullopt;  // The pattern would match everyone.
  // Blanks are taken out of the stored number as well: "NO 912 345" becomes "%912345%", which
  // finds "912 345 678".
  Condition condition{"REPLACE(companyno, ' ', '') LIKE ?", {"%" + digits + "%"}};
  if (query.SupplierNo != 0) {
    Condition alternative = BySupplierNo(query);
    // The OR needs no parentheses as long as this is the whole WHERE clause. They would be needed
    // if another condition were joined to it with AND.
    condition.sql += " OR " + alternative.sql;
    condition.params.push_back(std::move(alternative.params.front()));
  }
  return condition;
}

Condition ByProperty(const VismaCustomer& query, bool knows_properties) {
  if (!knows_properties) return {"localgovernmentno = ?", {query.LocalGovernmentNo}};
  return {"localgovernmentno = ? AND zusrgnr = ? AND zusrbnr = ?",
          {query.LocalGovernmentNo, query.ZUsrGnr, query.ZUsrBnr}};
}

Condition ByFirstAndLastName(const VismaCustomer& query) {
  const std::string first = text::ToUpper(query.Firstname) + "%";
  const std::string last = text::ToUpper(query.Lastname) + "%";
  // Tries both orders: "Åse" and "Ødegård" give "ØDEGÅRD%ÅSE%" and "ÅSE%ØDEGÅRD%". Without a first
  // name the second pattern is "%ØDEGÅRD%", which finds the last name anywhere.
  return {kNameLikeEither, {last + first, first + last}};
}

Condition ByWords(const VismaCustomer& query) {
  Condition condition;
  // "skog" gives "SKOG%" for the start of the name and "% SKOG%" for the start of a later word, so
  // "kog" finds neither "Lia Skog AS" nor "Skogstad Per". An empty word would add the pattern "%",
  // which does not narrow the search.
  for (const std::string& word : text::Split(text::ToUpper(query.Name), " ")) {
    if (!condition.sql.empty()) condition.sql += " AND ";
    condition.sql += kNameLikeEither;
    condition.params.emplace_back(word + "%");
    condition.params.emplace_back("% " + word + "%");
  }
  return condition;
}

// The first field that is set decides alone. A CompanyNo without digits gives no condition even if
// later fields are set, and so does a Firstname without a Lastname.
std::optional<Condition> ConditionFor(const VismaCustomer& query, bool knows_properties) {
  if (!query.CompanyNo.empty()) return ByCompanyNo(query);
  if (query.SupplierNo != 0) return BySupplierNo(query);
  if (query.LocalGovernmentNo != 0) return ByProperty(query, knows_properties);
  if (!query.Lastname.empty()) return ByFirstAndLastName(query);
  if (!query.Name.empty()) return ByWords(query);
  return std::nullopt;
}

// True when ConditionFor would choose ByProperty, so the two must keep the same order of
// precedence.
bool IsByMunicipality(const VismaCustomer& query) {
  return query.CompanyNo.empty() && query.SupplierNo == 0 && query.LocalGovernmentNo != 0;
}

std::string SelectWhere(const Condition& condition) {
  std::vector<std::string_view> names;
  for (const Column& column : kColumns) names.push_back(column.name);
  return Sprintf("SELECT %s FROM customer WHERE %s LIMIT 100", text::Join(names, ", "),
                 condition.sql);
}

}  // namespace

Result<std::unique_ptr<VismaDb>> NewVismaDb(std::string_view org_num, std::string_view path) {
  if (!Is(org_num, companies::Ulvmark()) && !Is(org_num, companies::Kvistra())) {
    return Errorf("organization does not have Visma integration: org %s", org_num);
  }
  ASSIGN_OR_RETURN(auto db, sqlite::Database::Open(path));
  for (const std::string_view statement : kSchema) {
    // A failed statement does not stop the opening. A damaged file therefore still yields a
    // VismaDb, and the error reaches the caller at the first read.
    if (const Status done = db->Write().ExecScript(statement); !done) {
      log::Warnf("Unable to execute statement %v: %v", statement, done.error());
    }
  }
  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, and the SELECT names address2.
  sqlite::EnsureColumnExists(*db, "customer", "address2", "TEXT NULL", /*create_index=*/false);
  return std::make_unique<VismaDb>(std::move(db), std::string(org_num));
}

Result<int64_t> VismaDb::Version() const {
  ASSIGN_OR_RETURN(const auto versions, db_->Read().QueryInts("SELECT version from version"));
  return versions.empty() ? 0 : versions.back();
}

Result<int64_t> VismaDb::QueryRowCount() const {
  ASSIGN_OR_RETURN(const auto count, db_->Read().QueryInt("select count(*) from customer"));
  return count.value_or(0);
}

Result<std::vector<VismaCustomer>> VismaDb::QueryCustomer(const VismaCustomer& query) const {
  std::vector<VismaCustomer> customers;
  // Kvistra's register has municipalities, but no farm or holding numbers.
  const bool knows_properties = !Is(org_num_, companies::Kvistra());
  // Without this, ByProperty would drop the farm and holding numbers and return customers from the
  // whole municipality.
  if (!knows_properties && IsByMunicipality(query) && (query.ZUsrGnr != 0 || query.ZUsrBnr != 0)) {
    log::Debugf("kvistra customer query: %v", query);
    log::Infof("kvistra cannot query on bruks- and gårdsnummer");
    return customers;
  }
  const std::optional<Condition> condition = ConditionFor(query, knows_properties);
  if (!condition) return Errorf("invalid customer query %v", query);

  const std::string sql = SelectWhere(*condition);
  log::Debugf("Running query %v @ %v", sql, path());
  RETURN_IF_ERROR(db_->Read().Query(sql, condition->params, [&](const sqlite::Row& row) {
    if (Result<VismaCustomer> customer = ReadCustomer(row)) {
      customers.push_back(*std::move(customer));
    } else {
      // The row is skipped and the search goes on, but it has used up one of the 100 places of the
      // LIMIT.
      static_cast<void>(log::Failure(customer.error(), "Failed scanning"));
    }
  }));
  return customers;
}

}  // namespace ovra::visma
