// A stand-in for an organisation's accounting-register service. A GET with any of the query
// headers ("Orgnum", "Knr", "Gnr", "Bnr", "Firstname", "Lastname", "Name") answers the customers
// that match each one given as a JSON list; one without them is the download, a real register file
// of the accounting client's schema that holds the customers, padded with made-up ones up to a
// count, and a version. A caller must send "BearerSource: noop" and the Basic credentials of
// credentials(), by default the in-memory trade client's login (else 401).
//
//   standin::VismaService visma("100000010");
//   visma.Add({.CompanyNo = "912345678", .Name = "Lia Skog AS"});
//   app_config.Visma = visma.url();
//
// Faults come from server(): a status, a stall, a cut. Threads may share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/task/guarded.h"
#include "services/visma/customer.h"
#include "testing/http/credentials.h"
#include "testing/http/server.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::standin {

class VismaService {
 public:
  // What the download is made of the next time, when it is not a register.
  enum class Download { kRegister, kShort, kNotARegister };

  // `org_num` must be one that keeps its customers in the accounting system.
  explicit VismaService(std::string org_num);

  std::string url() const { return server_.url() + "/customers"; }
  HttpServer& server() { return server_; }
  BasicCredentials& credentials() { return credentials_; }

  void Add(visma::VismaCustomer customer);
  // The download holds at least this many customers (100 unless set), and this version.
  void SetRegister(int64_t customers, int64_t version);
  void SetDownload(Download kind);
  // The "Test" header of each request, in order: "" where there was none.
  std::vector<std::string> TestHeaders() const;
  size_t Downloads() const;

 public:
  struct State {
    std::vector<visma::VismaCustomer> customers;
    int64_t count = 100;
    int64_t version = 1;
    Download download = Download::kRegister;
    std::vector<std::string> tests;
    size_t downloads = 0;
  };

 private:
  http::Response Answer(const Call& call);
  http::Response Query(const Call& call, const std::vector<visma::VismaCustomer>& customers) const;
  http::Response RegisterFile(const State& state) const;

  const std::string org_num_;
  const fixture::TempDir dir_;
  task::Guarded<State> state_;
  BasicCredentials credentials_{"planner@skog.no", ""};
  HttpServer server_;
};

}  // namespace ovra::standin
