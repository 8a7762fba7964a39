// A stand-in for the platform's sensitive-species service, which builds for a user a ready sync
// database of the collection "SensitiveArter" and answers it as one file.
//
//   standin::SensitiveSpeciesService service;
//   appConfig.SensitiveArter = service.DownloadUrl();
//   service.server().Inject(standin::Fault::CutShort().On(kDownloadPath));
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "testing/http/server.h"

namespace ovra::standin {

// Both addresses answer 401 unless the request carries the Basic credentials below and an
// "oqauth" header equal to `oqauth`. Threads may share it.
class SensitiveSpeciesService {
 public:
  static constexpr std::string_view kUser = "kari@ulvmark.no";
  static constexpr std::string_view kPassword = "hemmelig-1";
  static constexpr std::string_view kDownloadPath = "/sensitivearter/download";
  static constexpr std::string_view kRebuildPath = "/sensitivearter/refresh";
  // The collection and the global ids of the observations in the database.
  static constexpr std::string_view kCollection = "SensitiveArter";
  static constexpr std::string_view kFirstObservation = "art-1";

  // `observations` points in a row eastward from (300000, 6700000), 100 m apart.
  explicit SensitiveSpeciesService(std::string oqauth, int observations = 3);

  std::string DownloadUrl() const { return server_.url() + std::string(kDownloadPath); }
  std::string RebuildUrl() const { return server_.url() + std::string(kRebuildPath); }

  // The database file that a download answers, as it is.
  const std::string& Database() const { return database_; }
  // Rebuild requests with good credentials.
  size_t Rebuilds() const { return rebuilds_; }

  // For the log of requests, and for faults.
  HttpServer& server() { return server_; }

 private:
  bool Authorized(const Call& call) const;

  const std::string oqauth_;
  const std::string database_;
  std::atomic<size_t> rebuilds_ = 0;
  HttpServer server_;
};

}  // namespace ovra::standin
