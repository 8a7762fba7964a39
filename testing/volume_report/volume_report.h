// A stand-in for the volume-report service, which takes the end report of a production file: a
// POST of JSON at "/report" whose bearer must be a live access token of the trade system's
// stand-in (else 401). It keeps each accepted report and answers 200, or the status it is told.
//
//   standin::VolumeReport reports(trade);
//   queue_config.VolumeReportUploadUrl = reports.url();
//   reports.AnswerStatus(201);  // Any status; the body says what it was.
//
// Threads may share it. Faults come from http().
#pragma once

#include <string>
#include <vector>

#include "base/task/guarded.h"
#include "base/value/value.h"
#include "testing/http/server.h"
#include "testing/timber_trade/timber_trade.h"

namespace ovra::standin {

class VolumeReport {
 public:
  explicit VolumeReport(const TimberTrade& trade);

  std::string url() const { return server_.url() + "/report"; }
  HttpServer& http() { return server_; }

  // From now on every report is answered with this status; 200 keeps it.
  void AnswerStatus(int status);
  // The reports kept, decoded, in the order they came.
  std::vector<Value> Reports() const;

 private:
  struct State {
    int status = 200;
    std::vector<Value> reports;
  };

  http::Response Take(const Call& call);

  const TimberTrade& trade_;
  task::Guarded<State> state_;
  HttpServer server_;
};

}  // namespace ovra::standin
