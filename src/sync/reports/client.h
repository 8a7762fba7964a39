// Asks the sync server for one organisation's reports: as tables to show, or as documents to save.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/http/internet_client.h"
#include "base/http/token_source.h"
#include "sync/reports/reports.h"

namespace ovra::syncreports {

// Nothing is cached or retried. Threads may share it.
class Client {
 public:
  // A query in `base_url` is kept. Without `auth`, requests name neither user nor organisation.
  Client(std::string base_url, std::shared_ptr<http::InternetClient> client,
         std::shared_ptr<http::TokenSource> auth, std::string org_num)
      : base_url_(std::move(base_url)),
        client_(std::move(client)),
        auth_(std::move(auth)),
        org_num_(std::move(org_num)) {}

  const std::string& orgNum() const { return org_num_; }

  // These refuse the formats kHtml and kExcel, and an answer without the report's table.
  Result<EgenkontrollAllFieldsResponse> GetEgenkontrollAllFields(
      const Context& ctx, const EgenkontrollAllFieldsParams& params) const;
  Result<IncidentsResponse> GetIncidents(const Context& ctx, const IncidentsParams& params) const;
  Result<PlantingSeasonResponse> GetPlantingSeason(const Context& ctx,
                                                   const PlantingSeasonParams& params) const;
  Result<PlantingSeasonPeriodsResponse> GetPlantingSeasonPeriods(const Context& ctx) const;

  // These take only kHtml and kExcel, and the last only kExcel. An empty answer is no document.
  Result<std::string> DownloadEgenkontrollAllFields(
      const Context& ctx, const EgenkontrollAllFieldsParams& params) const;
  Result<std::string> DownloadIncidents(const Context& ctx, const IncidentsParams& params) const;
  Result<std::string> DownloadPlantingSeason(const Context& ctx,
                                             const PlantingSeasonParams& params) const;

 private:
  // `parts` are the answer's keys of which it must hold at least one.
  template <class Table>
  Result<Table> GetTable(const Context& ctx, std::string_view path, const http::Query& query,
                         std::initializer_list<std::string_view> parts) const;
  Result<std::string> Download(const Context& ctx, std::string_view path,
                               const http::Query& query) const;
  Result<std::string> Fetch(const Context& ctx, std::string_view path,
                            const http::Query& query) const;
  Result<http::Response> Send(http::Request request) const;

  const std::string base_url_;
  const std::shared_ptr<http::InternetClient> client_;
  const std::shared_ptr<http::TokenSource> auth_;
  const std::string org_num_;
};

}  // namespace ovra::syncreports
