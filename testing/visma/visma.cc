/*
 * Serves one route in two ways: a request with a query header gets the matching customers as JSON,
 * and one without gets a SQLite file made for that request. Answer() first checks the caller, then
 * records the request and copies the whole state under the lock. Query() and RegisterFile() work
 * on that copy, so a slow download does not hold up other requests or see a change halfway
 * through.
 */
#include "testing/visma/visma.h"

#include <atomic>
#include <utility>

#include "base/file/file.h"
#include "base/format/format.h"
#include "base/sqlite/database.h"
#include "base/text/parse.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "services/visma/visma_db.h"

namespace ovra::standin {
namespace {

constexpr const char* kQueryHeaders[] = {"Orgnum",    "Knr",      "Gnr", "Bnr",
                                         "Firstname", "Lastname", "Name"};

// The presence of a header decides, not its value: a request with just "Orgnum: 0" is a query, and
// since "0" asks nothing it answers every customer.
bool IsQuery(const Call& call) {
  for (const char* name : kQueryHeaders) {
    if (call.headers.Has(name)) return true;
  }
  return false;
}

// A header that is empty or "0" asks nothing.
bool Meets(std::string_view asked, std::string_view value) {
  return asked.empty() || asked == "0" || text::EqualFold(asked, value);
}

// All the headers compared must agree. Numbers are compared as decimal text, so "301" finds
// municipality 301 but "0301" does not.
bool Matches(const Call& call, const visma::VismaCustomer& customer) {
  return Meets(call.headers.Get("Orgnum"), customer.CompanyNo) &&
         Meets(call.headers.Get("Knr"), Sprintf("%d", customer.LocalGovernmentNo)) &&
         Meets(call.headers.Get("Gnr"), Sprintf("%d", customer.ZUsrGnr)) &&
         Meets(call.headers.Get("Bnr"), Sprintf("%d", customer.ZUsrBnr)) &&
         Meets(call.headers.Get("Name"), customer.Name);
}

// Stops at the first statement that fails and returns its error.
Status Fill(sqlite::Connection writer, const VismaService::State& state) {
  RETURN_IF_ERROR(writer.Exec("INSERT INTO version VALUES (?)", {state.version}));
  for (const visma::VismaCustomer& c : state.customers) {
    // The insert names no columns, so the 14 values must stay in the order of the table's columns.
    RETURN_IF_ERROR(
        writer.Exec("INSERT INTO customer VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {c.Telephone, c.EmailAddress, c.BankAccount, c.CompanyNo, c.ZUsrBnr, c.ZUsrGnr,
                     c.DistrictNo, c.SupplierNo, c.PostCode, c.PostOffice, c.Address1, c.Address2,
                     c.LocalGovernmentNo, c.Name}));
  }
  // The count is a lower bound: with 100 asked for and 3 customers added, 97 rows are made up, and
  // with 100 or more added, none. The cast keeps the subtraction signed, so that it can go below
  // zero.
  const int64_t padding = state.count - static_cast<int64_t>(state.customers.size());
  if (padding <= 0) return {};
  // For a padding of 97 the rows run from "Kunde 1" with supplier number 900001 to "Kunde 97" with
  // 900097. The recursion yields its first row whatever the limit, so a padding of zero has to
  // return before this.
  return writer.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION SELECT i + 1 FROM n WHERE i < ?) "
      "INSERT INTO customer (name, companyno, supplierno) "
      "SELECT 'Kunde ' || i, '', 900000 + i FROM n",
      {padding});
}

}  // namespace

// The handler uses the other members through `this`. The server is declared last and so destroyed
// first, while they still exist.
VismaService::VismaService(std::string org_num) : org_num_(std::move(org_num)) {
  server_.Route("GET /customers", [this](const Call& call) { return Answer(call); });
}

void VismaService::Add(visma::VismaCustomer customer) {
  state_.Lock()->customers.push_back(std::move(customer));
}

// Both values change under one lock, so no download pairs a new count with an old version.
void VismaService::SetRegister(int64_t customers, int64_t version) {
  auto state = state_.Lock();
  state->count = customers;
  state->version = version;
}

void VismaService::SetDownload(Download kind) { state_.Lock()->download = kind; }

std::vector<std::string> VismaService::TestHeaders() const { return state_.Lock()->tests; }

size_t VismaService::Downloads() const { return state_.Lock()->downloads; }

http::Response VismaService::Answer(const Call& call) {
  // A request refused here or by the credentials is neither counted nor has its "Test" header
  // kept.
  if (call.headers.Get("BearerSource") != "noop") {
    return http::TextResponse(401, "missing bearer source");
  }
  if (std::optional<http::Response> refused = credentials_.Refusal(call)) return *refused;
  State state;
  {
    auto locked = state_.Lock();
    locked->tests.push_back(call.headers.Get("Test"));
    if (!IsQuery(call)) ++locked->downloads;
    state = *locked;
  }
  if (IsQuery(call)) return Query(call, state.customers);
  // Both broken kinds answer 200, so a caller can tell them from a register by the body alone.
  switch (state.download) {
    case Download::kShort:
      return {.status = 200, .body = std::string(999, 'x')};
    case Download::kNotARegister:
      return {.status = 200, .body = std::string(4096, 'x')};
    case Download::kRegister:
      break;
  }
  return RegisterFile(state);
}

http::Response VismaService::Query(const Call& call,
                                   const std::vector<visma::VismaCustomer>& customers) const {
  std::vector<visma::VismaCustomer> found;
  for (const visma::VismaCustomer& customer : customers) {
    if (Matches(call, customer)) found.push_back(customer);
  }
  Result<std::string> body = ToJson(found);
  if (!body) return http::TextResponse(500, body.error().text());
  return http::JsonResponse(200, *std::move(body));
}

http::Response VismaService::RegisterFile(const State& state) const {
  // The counter is shared by the whole process, so downloads that run at once write to different
  // files.
  static std::atomic<int> next{0};
  const std::string path = dir_.Path(Sprintf("register-%d.db", ++next));
  const auto fail = [](const Error& error) { return http::TextResponse(500, error.text()); };
  {
    // The scope lets go of this handle before the file is opened again to be filled.
    Result<std::unique_ptr<visma::VismaDb>> made = visma::NewVismaDb(org_num_, path);
    if (!made) return fail(made.error());
  }
  {
    Result<std::unique_ptr<sqlite::Database>> db = sqlite::Database::Open(path);
    if (!db) return fail(db.error());
    Status done = Fill((*db)->Write(), state);
    if (!done) return fail(done.error());
    (*db)->Close();
  }
  // Read only after the database is closed, since SQLite may keep recent writes in a side file
  // while a connection is open.
  Result<std::string> bytes = file::ReadFile(path);
  if (!bytes) return fail(bytes.error());
  if (const Status removed = file::RemoveSQLiteDatabase(path); !removed) {
    return fail(removed.error());
  }
  return {.status = 200,
          .headers = {{"Content-Type", "application/octet-stream"}},
          .body = *std::move(bytes)};
}

}  // namespace ovra::standin
