/*
 * Tests the register on a real SQLite file in a temporary directory. Rows are inserted through a
 * second connection, after the register has made its tables, or before that to imitate a file with
 * an older table. Most searches go from typed terms through NewVismaCustomer to QueryCustomer, so
 * they cover the building of the query as well as the SQL.
 */
#include "services/visma/visma_db.h"

#include "org/companies/registry.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::visma {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Names = std::vector<std::string>;

// The values overlap on purpose: 34567 is the second customer's supplier number and also occurs
// within the first one's 912 345 678. Farm 12, holding 5 exists in two municipalities, and the
// third customer has 0 for both.
constexpr char kCustomers[] = R"(
    INSERT INTO customer (name, companyno, supplierno, localgovernmentno, zusrgnr, zusrbnr) VALUES
      ('Lia Skog AS', '912 345 678', 50001, 3420, 12, 5),
      ('Ødegård Åse Marie', '', 34567, 3420, 12, 6),
      ('Per O''Neill', '', 50003, 3420, 0, 0),
      ('Skogstad Per', '', 50004, 301, 12, 5))";

class VismaTest : public ::testing::Test {
 protected:
  void Execute(std::string_view sql) {
    ASSERT_OK_AND_ASSIGN(const auto db, sqlite::Database::Open(path_));
    ASSERT_OK(db->Write().ExecScript(sql));
  }

  std::unique_ptr<VismaDb> Open(const companies::Company& company = companies::Ulvmark()) {
    return NewVismaDb(company.orgnum(), path_).value();
  }

  // An error comes back as the only name, so that failing searches fit in the same table of cases
  // as the others.
  static Names Find(const VismaDb& db, const CustomerSearch& search) {
    const auto found = db.QueryCustomer(NewVismaCustomer(search).value());
    if (!found) return {found.error().text()};
    Names names;
    for (const VismaCustomer& customer : *found) names.push_back(customer.Name);
    return names;
  }

  const fixture::TempDir dir_;
  const std::string path_ = dir_.Path("customers.db");
};

TEST_F(VismaTest, SearchesByTheFirstThingGiven) {
  const auto db = Open();
  Execute(kCustomers);
  // "34567" finds one customer by organisation number and one by supplier number. "?" and the
  // missing holding become 0, which matches the customer stored with 0 and 0. The quote in
  // "o'neill" does no harm because patterns are bound as parameters and not pasted into the SQL.
  const std::pair<CustomerSearch, Names> cases[] = {
      {{.org_num = "912345678", .name = "Per"}, {"Lia Skog AS"}},
      {{.org_num = "NO 912 345"}, {"Lia Skog AS"}},
      {{.org_num = "34567"}, {"Lia Skog AS", "Ødegård Åse Marie"}},
      {{.org_num = "ukjent"}, {"invalid customer query orgnr: ukjent"}},
      {{.knr = "3420", .gnr = "12", .bnr = "5"}, {"Lia Skog AS"}},
      {{.knr = "0301", .gnr = "12", .bnr = "5"}, {"Skogstad Per"}},
      {{.knr = "3420", .gnr = "?"}, {"Per O'Neill"}},
      {{.name = "skog"}, {"Lia Skog AS", "Skogstad Per"}},
      {{.name = "kog"}, {}},
      {{.name = "per  skog"}, {"Skogstad Per"}},
      {{.name = "åse ødeGÅRD"}, {"Ødegård Åse Marie"}},
      {{.name = "o'neill"}, {"Per O'Neill"}},
      {{.first_name = "åse", .last_name = "ødegård"}, {"Ødegård Åse Marie"}},
      {{.first_name = "Per", .last_name = "O'N"}, {"Per O'Neill"}},
      {{.first_name = "Per"}, {"invalid customer query knr: 0, gnr: 0, bnr: 0"}},
  };
  for (const auto& [search, names] : cases) EXPECT_EQ(Find(*db, search), names);

  // "%5000%" matches 50001, 50003 and 50004, but not 34567.
  EXPECT_THAT(db->QueryCustomer({.SupplierNo = 5000}).value(), SizeIs(3));
  EXPECT_THAT(db->QueryCustomer(NewVismaCustomerFromGBNR({"3420", 12, 6, 1}).value()).value(),
              SizeIs(1));
  EXPECT_THAT(NewVismaCustomer({.knr = "Elverum"}), FailsWith("invalid syntax"));
}

TEST_F(VismaTest, KvistrasRegisterKnowsOnlyMunicipalities) {
  const auto db = Open(companies::Kvistra());
  Execute(kCustomers);
  // A farm number gives an empty answer, not an error. With the municipality alone, three of the
  // four customers match, as the last is in 301.
  EXPECT_THAT(Find(*db, {.knr = "3420", .gnr = "12"}), IsEmpty());
  EXPECT_THAT(Find(*db, {.knr = "3420"}), SizeIs(3));
}

TEST_F(VismaTest, ReadsAnOlderFileAndSkipsOnlyItsUnreadableRows) {
  // Runs before Open, so that the table without address2 is the one that Open finds. 'tolv' is
  // stored as text in the int column and makes the first row unreadable.
  Execute(R"(
      CREATE TABLE customer (telephone text, emailaddress text, bankaccount text, companyno text,
          zusrbnr int, zusrgnr int, districtno int, supplierno int, postcode text, postoffice text,
          address1 text, localgovernmentno int, name text);
      INSERT INTO customer (name, zusrgnr) VALUES ('Li Ola', 'tolv');
      INSERT INTO customer VALUES ('t', 'e', 'b', 'c', 1, 2, 3, 4, 'pc', 'po', 'a', 5, 'Li Kari'))");
  const fixture::LogCapture log;
  // The values follow the order of the members. The "" before 5 is Address2, which was added on
  // opening and reads as NULL.
  EXPECT_THAT(Open()->QueryCustomer({.Name = "Li"}).value(),
              ElementsAre(VismaCustomer{"t", "e", "b", "c", 1, 2, 3, 4, "pc", "po", "a", "", 5,
                                        "Li Kari"}));
  EXPECT_THAT(log.Text(), HasSubstr("Failed scanning: column zusrgnr"));
}

TEST_F(VismaTest, TellsItsVersionAndSizeAndAnswersAtMostAHundred) {
  const auto db = Open();
  EXPECT_EQ(db->Version(), 0);
  // The recursion adds rows while i is below 250, so it ends with 'Hansen 250' and gives more
  // matches than one answer may hold.
  Execute(R"(
      INSERT INTO version VALUES (20250315);
      WITH RECURSIVE n(i) AS (SELECT 1 UNION SELECT i + 1 FROM n WHERE i < 250)
      INSERT INTO customer (name) SELECT 'Hansen ' || i FROM n)");
  EXPECT_EQ(db->Version(), 20250315);
  EXPECT_EQ(db->QueryRowCount(), 250);
  EXPECT_THAT(Find(*db, {.name = "hansen"}), SizeIs(100));
}

TEST_F(VismaTest, FailsForOtherOrganisationsAndOnADamagedFile) {
  // The organisation is checked before the file is opened, so this leaves no file behind.
  EXPECT_THAT(NewVismaDb("999999999", path_), FailsWith("Visma integration: org 999999999"));

  dir_.Write("customers.db", std::string(4096, 'x'));
  // Opening succeeds even though the file holds no database, because failed schema statements are
  // merely logged.
  const auto db = Open();
  EXPECT_THAT(db->Version(), FailsWith("not a database"));
  EXPECT_THAT(db->QueryRowCount(), FailsWith("not a database"));
  EXPECT_THAT(db->QueryCustomer({.Name = "Li"}), FailsWith("not a database"));
}

}  // namespace
}  // namespace ovra::visma
