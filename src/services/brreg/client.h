// Looks organisations up in the entity register of the Brønnøysund Register Centre.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/task/context.h"
#include "base/task/guarded.h"
#include "base/value/record.h"

namespace ovra::brreg {

// The number is malformed or the register has no unit under it, as opposed to "could not ask".
inline constexpr Sentinel kNotRegistered{"brreg: no registered unit"};

struct Organisasjonsform {
  std::string Kode;  // "AS", "ENK" and so on.
};
RECORD(Organisasjonsform) = {FIELD(Kode, "kode")};

struct Forretningsadresse {
  std::vector<std::string> Adresse;
  std::string Postnummer;
  std::string Poststed;
};
RECORD(Forretningsadresse) = {
    FIELD(Adresse, "adresse"),
    FIELD(Postnummer, "postnummer"),
    FIELD(Poststed, "poststed"),
};

// A registered unit.
struct Enhet {
  std::string OrgNum;
  std::string Name;
  Organisasjonsform Form;
  brreg::Forretningsadresse Forretningsadresse;
};
RECORD(Enhet) = {
    FIELD(OrgNum, "organisasjonsnummer"),
    FIELD(Name, "navn"),
    FIELD(Form, "organisasjonsform"),
    FIELD(Forretningsadresse, "forretningsadresse"),
};

// Remembers every unit, and every number that is not registered, for as long as it lives. Threads
// may share it.
class Client {
 public:
  // Without `http`, a client of its own with a limit of 10 seconds on each exchange. An empty
  // `base_url` means the setting registers.companies, read for each request.
  explicit Client(std::shared_ptr<http::InternetClient> http = nullptr, std::string base_url = "");

  // Fails with kNotRegistered, or with an error that is worth another try.
  Result<Enhet> LookupEnhet(const Context& ctx, const std::string& org_num);

 private:
  Result<std::string> BaseUrl() const;
  Result<Enhet> Fetch(const Context& ctx, const std::string& org_num) const;

  const std::shared_ptr<http::InternetClient> http_;
  const std::string base_url_;
  task::Guarded<std::map<std::string, std::optional<Enhet>>> known_;
};

}  // namespace ovra::brreg
