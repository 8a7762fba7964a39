/*
 * Tests Client against the HTTP server of standin::Registers, which can be told to answer with a
 * fault. The fixture points the settings at that server, so client_ finds it without a base URL.
 * Request counts show what was remembered: a repeated lookup that adds no request was answered
 * from memory.
 */
#include "services/brreg/client.h"

#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/registers/registers.h"

namespace ovra::brreg {
namespace {

using standin::Fault;
using ::testing::ElementsAre;
using ::testing::EndsWith;

class BrregTest : public ::testing::Test {
 protected:
  Result<Enhet> Lookup(const std::string& org_num) { return client_.LookupEnhet({}, org_num); }
  standin::HttpServer& server() { return registers_.server(); }

  standin::Registers registers_;
  // Declared after registers_, which the lambda uses, and before client_: members are made in this
  // order and destroyed in the reverse.
  const ScopedSettings settings_{[this](Settings& s) { registers_.Configure(s); }};
  Client client_;
};

TEST_F(BrregTest, AsksOnceForEachUnitAndEachUnknownNumber) {
  registers_.AddCompany("912345678", "SKOG OG MARK AS");
  for (int round = 0; round < 2; ++round) {
    ASSERT_OK_AND_ASSIGN(const Enhet unit, Lookup("912345678"));
    EXPECT_EQ(unit.Name, "SKOG OG MARK AS");
    EXPECT_EQ(unit.Form.Kode, "AS");
    EXPECT_THAT(unit.Forretningsadresse.Adresse, ElementsAre("Skogveien 1"));
    EXPECT_TRUE(Lookup("999999999").error().Is(kNotRegistered));
  }
  // Four lookups make two requests: the second round is answered from memory, for the unknown
  // number too.
  EXPECT_EQ(server().RequestCount(), 2);
}

TEST_F(BrregTest, RefusesMalformedNumbersWithoutAsking) {
  for (const char* number : {"", "12345678", "1234567890", "123 456 789", "../123456"}) {
    const Result<Enhet> unit = Lookup(number);
    ASSERT_THAT(unit, FailsWith("is not a nine-digit org number"));
    EXPECT_TRUE(unit.error().Is(kNotRegistered));
  }
  EXPECT_EQ(server().RequestCount(), 0);
}

TEST_F(BrregTest, RemembersOnlyTheFailuresThatMeanNotRegistered) {
  const struct {
    Fault fault;
    std::string error;
    bool not_registered;
  } cases[] = {
      {Fault::WithStatus(400), "brreg: no registered unit: 900000000 (status 400)", true},
      {Fault::WithStatus(410), "(status 410)", true},
      {Fault::WithStatus(200, R"({"navn": ""})"), "(200 with no navn)", true},
      {Fault::WithStatus(500, " busy\n"), "for 900000003: unexpected status 500: busy", false},
      {Fault::WithStatus(200, "<html>"), "for 900000004: decode: ", false},
      {Fault::CutShort(), "for 900000005: read body: ", false},
  };
  // Each case gets a number of its own, 900000000 to 900000005, so that no answer remembered from
  // an earlier case gets in the way.
  for (int number = 900000000; const auto& [fault, error, not_registered] : cases) {
    const std::string org_num = std::to_string(number++);
    registers_.AddCompany(org_num, "SKOG AS");
    server().Inject(fault.Once());
    const Result<Enhet> first = Lookup(org_num);
    ASSERT_THAT(first, FailsWith(error));
    EXPECT_EQ(first.error().Is(kNotRegistered), not_registered) << error;
    // The fault is used up by now, so a new request would find the company. The second lookup
    // fails only where the first failure was remembered.
    EXPECT_EQ(Lookup(org_num).has_value(), !not_registered) << error;
  }
}

TEST_F(BrregTest, QuotesALongBodyUpToAWholeCharacter) {
  server().Inject(Fault::WithStatus(503, "x" + text::Repeat("ø", 2000)));
  // The limit is 2048 bytes. After the x, 1023 two-byte letters make 2047, and one more would make
  // 2049.
  EXPECT_THAT(Lookup("912345678").error().text(), EndsWith(": x" + text::Repeat("ø", 1023)));
}

TEST_F(BrregTest, TakesABaseUrlAndFillsInAMissingNumber) {
  server().Route("GET /other/enheter/912345678", http::JsonResponse(200, R"({"navn": "LI DA"})"));
  Client client(nullptr, server().url() + "/other//");
  ASSERT_OK_AND_ASSIGN(const Enhet unit, client.LookupEnhet({}, "912345678"));
  EXPECT_EQ(unit.OrgNum, "912345678");
}

}  // namespace
}  // namespace ovra::brreg
