// The cadastre route of the sync server's stand-in, "POST /matrikkel-query": it answers, as a JSON
// list, the property units that a test gave it and that the posted request picks out. A unit is
// picked out when every criterion given matches: municipality, farm and holding number, a prefix of
// the owner's first and last name, a part of the company name, or a point inside its square. A
// caller without the Basic credentials of credentials() (by default the in-memory trade client's
// login) gets 401, a body that is not a request 400. Threads may share it.
//
//   server.matrikkel().AddUnit({.knr = "3001", .gnr = 5, .bnr = 12, .title = "Lia"});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/http/message.h"
#include "base/task/guarded.h"
#include "base/value/value.h"
#include "testing/http/credentials.h"
#include "testing/http/server.h"

namespace ovra::standin {

struct MatrikkelUnit {
  std::string knr;
  int64_t gnr = 0;
  int64_t bnr = 0;
  std::string title;
  std::string first_name;
  std::string last_name;
  std::string company;
  double x = 0;  // The lower left corner of a square of 100 m, in EPSG:25833.
  double y = 0;
};

class MatrikkelQuery {
 public:
  void AddUnit(MatrikkelUnit unit);
  // Answers this status and body in place of the units; none ends that.
  void Fail(std::optional<http::Response> answer);

  http::Response Answer(const Call& call);
  BasicCredentials& credentials() { return credentials_; }

 private:
  struct State {
    std::vector<MatrikkelUnit> units;
    std::optional<http::Response> failure;
  };
  task::Guarded<State> state_;
  BasicCredentials credentials_{"planner@skog.no", ""};
};

}  // namespace ovra::standin
