/*
 * Answers the three requests of the export-reports page: the periods to choose from, a file, and a
 * table. Each first gets the sync server's client for the current organisation, then branches on
 * the report type. Files are passed on as the server made them, under a name built here. Tables of
 * the server's reports go through FromSections(), while the end-report table is built from the
 * synced collections and takes the shape of the jobs table.
 */
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "org/orgconfig/sync_collections.h"
#include "schema/json/message_json.h"
#include "zedavudav/exports/exports.h"
#include "zedavudav/tables/response.h"

namespace ovra::exports {
namespace {

using Query = svc::ExportReportsQuery;

struct Period {
  Time start;
  Time end;
};

Period PeriodOf(const Query& query) {
  return {oqtime::FromUnix(query.startdateasepochseconds()),
          oqtime::FromUnix(query.enddateasepochseconds())};
}

syncreports::DateRangeParams DateRange(const Query& query, std::string format,
                                       bool with_global_ids) {
  // The server is asked for calendar dates, and the zone decides which date a moment falls on:
  // 22:30 UTC on 1 May is already 2 May in a zone two hours ahead.
  const Period period = PeriodOf(query);
  const oqtime::Zone zone = oqtime::DeviceLocation();
  syncreports::DateRangeParams params{.FromDate = oqtime::ToCivil(period.start, zone),
                                      .ToDate = oqtime::ToCivil(period.end, zone),
                                      .Format = std::move(format)};
  // Files are limited to the records that the request names; the tables ask for the period without
  // such a list.
  if (with_global_ids) {
    params.IncludeGlobalIds.assign(query.includeglobalids().begin(),
                                   query.includeglobalids().end());
  }
  return params;
}

// The period as part of a file name, with days in the same zone as DateRange() uses, so that name
// and content agree. 1 to 31 May 2024 gives "01.05.2024_31.05.2024".
std::string Dates(const Query& query) {
  const Period period = PeriodOf(query);
  const oqtime::Zone zone = oqtime::DeviceLocation();
  return oqtime::Format(period.start, "02.01.2006", zone) + "_" +
         oqtime::Format(period.end, "02.01.2006", zone);
}

std::string TypeName(Query::ExportReportsReportType type) {
  std::string name = Query::ExportReportsReportType_Name(type);
  return name.empty() ? std::to_string(static_cast<int>(type)) : name;
}

// Hands the result on unchanged, so it can wrap a call inside ASSIGN_OR_RETURN; a failure is
// logged on the way.
template <class T>
Result<T> Logged(Result<T> result, std::string_view what) {
  if (!result) log::Errorf("Error %v: %v", what, result.error());
  return result;
}

// `key` finds the configuration, while `missing_name` serves only the error text; for incidents
// the two differ, "Incident" and "Incidents". Null labels leave codes as they are.
Result<svc::TableResponse> FromSections(std::span<const tables::TableConfig> configs,
                                        std::string_view key, std::string_view missing_name,
                                        std::span<const syncreports::FeatureModel* const> sections,
                                        const CodeLabels* labels) {
  const tables::TableConfig* config = getExportReportsTableConfig(configs, key);
  if (config == nullptr) return Errorf("table config not found for %v", missing_name);
  return buildTableResponseFromSections(sections, labels, *config);
}

}  // namespace

Result<svc::ExportReportsPeriodOptionsResponse> GetExportReportsPeriodOptions(
    const appstate::Snapshot& app, ReportsClientHolder& reports,
    const svc::ExportReportsPeriodOptionsRequest& request) {
  JSONDump(request, "GetExportReportsPeriodOptions");
  ASSIGN_OR_RETURN(const auto client, reports.getSyncReportsClient(app));
  svc::ExportReportsPeriodOptionsResponse response;
  // Only the planting season has periods to choose from. Other types get an empty list rather than
  // an error, though they too fail above when no organisation is chosen.
  if (request.type() != Query::PlantingSeason) return response;
  ASSIGN_OR_RETURN(const syncreports::PlantingSeasonPeriodsResponse periods,
                   client->GetPlantingSeasonPeriods(Context()));
  for (const std::string& period : periods.Periods) response.add_periods(period);
  return response;
}

Result<svc::ExportReportsFileResponse> GetExportReportsFile(
    const appstate::Snapshot& app, ReportsClientHolder& reports,
    const svc::ExportReportsFileRequest& request) {
  JSONDump(request, "GetExportReportsFile");
  const Query& query = request.query();
  // Any file type but Excel is treated as HTML, and the response states the type that was used.
  const bool excel = request.type() == svc::Excel;
  const std::string format = excel ? syncreports::kExcel : syncreports::kHtml;
  const std::string_view extension = excel ? "xlsx" : "html";
  ASSIGN_OR_RETURN(const auto client, reports.getSyncReportsClient(app));

  svc::ExportReportsFileResponse response;
  response.set_type(excel ? svc::Excel : svc::Html);
  // Each case that breaks out of the switch has assigned this; the others return an error, so the
  // test after the switch sees a real result.
  Result<std::string> file;
  switch (query.type()) {
    case Query::Egenkontroll:
      file =
          Logged(client->DownloadEgenkontrollAllFields(Context(), DateRange(query, format, true)),
                 "downloading egenkontroll report");
      response.set_filename(Sprintf("Egenkontroll_%s.%s", Dates(query), extension));
      break;
    case Query::Incident:
      file = Logged(client->DownloadIncidents(Context(), DateRange(query, format, true)),
                    "downloading incidents report");
      response.set_filename(Sprintf("Hendelser_%s.%s", Dates(query), extension));
      break;
    case Query::PlantingSeason: {
      // Tested before the download, so the server is not asked for a format that this report
      // lacks.
      if (!excel) return Errorf("planterapport only supports Excel export");
      // The season is chosen by the name of its period, one of those that
      // GetExportReportsPeriodOptions() lists; the query's dates play no part.
      file = Logged(client->DownloadPlantingSeason(
                        Context(), {.Period = query.periodvalue(),
                                    .Format = format,
                                    .IncludeGlobalIds = {query.includeglobalids().begin(),
                                                         query.includeglobalids().end()}}),
                    "downloading planting season report");
      // The period's name is free text and may hold characters that file names may not:
      // "2024/2025" becomes "Planterapport_2024_2025.xlsx".
      response.set_filename(
          Sprintf("Planterapport_%s.xlsx", sanitizeExportReportFilenamePart(query.periodvalue())));
      break;
    }
    case Query::Sluttrapport:
      return Errorf("sluttrapport does not support HTML or Excel export");
    default:
      return Errorf("unknown report type: %v", TypeName(query.type()));
  }
  // The file name is already set by now, but on failure the whole response is dropped and the
  // caller gets the error alone.
  if (!file) return file.error();
  response.set_file(*std::move(file));
  return response;
}

Result<svc::TableResponse> GetExportReportsTable(const appstate::Snapshot& app,
                                                 ReportsClientHolder& reports,
                                                 std::span<const tables::TableConfig> configs,
                                                 contractornames::contractorNameCache& contractors,
                                                 const svc::ExportReportsTableRequest& request) {
  JSONDump(request, "GetExportReportsTable");
  const Query& query = request.query();
  // Used directly by the end reports only; the other dated reports take their dates through
  // DateRange().
  const Period period = PeriodOf(query);
  // The end reports make no use of the client, yet they too fail here when no organisation is
  // chosen.
  ASSIGN_OR_RETURN(const auto client, reports.getSyncReportsClient(app));
  switch (query.type()) {
    case Query::Egenkontroll: {
      log::Debugf("GetExportReportsTable: Egenkontroll");
      ASSIGN_OR_RETURN(const auto report,
                       Logged(client->GetEgenkontrollAllFields(
                                  Context(), DateRange(query, syncreports::kJson, false)),
                              "fetching egenkontroll report"));
      // The pointers lead into `report`, which lives until FromSections() has returned. Their
      // order is the order of the rows when the configuration does not sort by creation time.
      const std::array sections = {&report.Hogst, &report.Lass, &report.Egenkontroll};
      return FromSections(configs, "Egenkontroll", "Egenkontroll", sections, nullptr);
    }
    case Query::Incident: {
      log::Debugf("GetExportReportsTable: Incidents");
      ASSIGN_OR_RETURN(
          const auto report,
          Logged(client->GetIncidents(Context(), DateRange(query, syncreports::kJson, false)),
                 "fetching incidents report"));
      const std::array sections = {&report.Incidents};
      // The incident report brings its own code lists, from which severity and case type get their
      // labels; the other reports pass none.
      return FromSections(configs, "Incident", "Incidents", sections, &report.CodedValues);
    }
    case Query::PlantingSeason: {
      log::Debugf("GetExportReportsTable: PlantingSeason");
      ASSIGN_OR_RETURN(const auto report,
                       Logged(client->GetPlantingSeason(Context(), {.Period = query.periodvalue(),
                                                                    .Format = syncreports::kJson}),
                              "fetching planting season report"));
      const std::array sections = {&report.PlantingSeason};
      return FromSections(configs, "PlantingSeason", "PlantingSeason", sections, nullptr);
    }
    case Query::Sluttrapport: {
      log::Debugf("GetExportReportsTable: Sluttrapport");
      // This report is looked up under a key of its own, not under its type's name as the others
      // are.
      const tables::TableConfig* config =
          getExportReportsTableConfig(configs, "_Skogkultur_And_Sluttrapport_");
      if (config == nullptr) return Errorf("table config not found for Skogkultur");
      const auto collections =
          orgconfig::CollectionsForFeature(app.login().SyncConfig, tables::kJobsFeature);
      // The jobs are read from a single collection, so several would be ambiguous, and with none
      // the front() below would have nothing to refer to.
      if (collections.size() != 1) {
        return Errorf(
            "invalid config for Skogkultur, invalid collection setup (expected one collection)");
      }
      ASSIGN_OR_RETURN(const tables::allFeatures jobs,
                       getTableForSluttrapportDateRange(app, collections.front()->name(), *config,
                                                        period.start, period.end));
      // The jobs take the path of the ordinary jobs table, contractor names included, rather than
      // buildTableResponseFromSections().
      return tables::toTableResponseSilviCultureJobsContext(Context(), app, contractors, jobs);
    }
    default:
      return Errorf("unknown report type: %v", TypeName(query.type()));
  }
}

}  // namespace ovra::exports
