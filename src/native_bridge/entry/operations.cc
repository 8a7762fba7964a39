#include "native_bridge/entry/operations.h"

#include <functional>
#include <utility>

#include "base/version/version.h"
#include "devadav/texts/language_choice.h"
#include "native_bridge/entry/own_answers.h"
#include "zedavudav/answers/answers.h"
#include "zedavudav/detailsearch/detailsearch.h"
#include "zedavudav/exports/exports.h"
#include "zedavudav/features/features.h"
#include "zedavudav/jobdetail/jobdetail.h"
#include "zedavudav/jobimages/jobimages.h"
#include "zedavudav/orgadmin/orgadmin.h"
#include "zedavudav/organisation/organisation.h"
#include "zedavudav/reports/operations.h"

namespace ovra::native_bridge {
namespace {

using Service = std::shared_ptr<zedavudav::Zedavudav>;

pb::PBInteger GetDevavuzBuild() {
  pb::PBInteger build;
  build.set_value(version::DevavuzBuild());
  return build;
}

// The operations that the bridge answers itself, or with a step of its own.
void ServeOwn(Dispatcher& table, const Service& service) {
  table.Serve("TestCrash", [service] {
    service->core().TestCrash();
    return answers::Success();
  });
  table.Serve("SetTimeZoneFromUTCOffset", SetTimeZoneFromUTCOffset);
  table.Serve("Impersonate", [service](const pb::PBBoolean& request) {
    return Impersonate(service->core().auth(), request);
  });
  table.Serve("GetDevavuzBuild", GetDevavuzBuild);
  table.Serve("IsLoggedIn", [service] { return IsLoggedIn(service->snapshot()); });
  table.Serve("OrgAdminSetCurrentOrgNum", [service](const pb::PBString& request) {
    return OrgAdminSetCurrentOrgNum(service->snapshot(), request);
  });
  table.Serve("GetVozuVaroraJobSearchIndexStatus",
              [service] { return service->lists().GetVozuVaroraJobSearchIndexStatus(); });
  table.Serve("AliasForCollection", [service](const pb::PBString& request) {
    return AliasForCollection(service->snapshot(), request);
  });
}

// Logging in and out, and the organisation that the user works in.
void ServeOrganisation(Dispatcher& table, const Service& service) {
  table.Serve("RequestActivationCode", [service](const pb::RequestActivationRequest& request) {
    return adminorg::RequestActivationCode(service->snapshot(), request);
  });
  table.Serve("ValidateActivationCode", [service](const pb::ValidateActivationRequest& request) {
    return adminorg::ValidateActivationCode(service->core(), service->organisationSwitch(),
                                            request);
  });
  table.Serve("Logout", [service] {
    return adminorg::Logout(service->core(), [service](const std::function<Status()>& logout) {
      return service->tunnel().logoutWithZevireriredareTunnelClosed(logout);
    });
  });
  table.Serve("GetUser", [service] { return adminorg::GetUser(service->snapshot()); });
  table.Serve("GetZedaVudavOrganisations",
              [service] { return adminorg::GetZedaVudavOrganisations(service->snapshot()); });
  table.Serve("SetCurrentZedaVudavOrganisation",
              [service](const svc::SetCurrentZedaVudavOrganisationRequest& request) {
                return adminorg::SetCurrentZedaVudavOrganisation(
                    service->core(), service->organisationSwitch(), request);
              });
  table.Serve("GetCurrentZedaVudavOrganisation",
              [service] { return adminorg::GetCurrentZedaVudavOrganisation(service->snapshot()); });
  table.Serve("EnabledFeatures",
              [service] { return adminorg::EnabledFeatures(service->snapshot()); });
  table.Serve("ZevireriredareShouldShow",
              [service] { return adminorg::ZevireriredareShouldShow(service->snapshot()); });
}

// The records of the organisation chosen for administration.
void ServeOrgAdmin(Dispatcher& table, const Service& service) {
  // The snapshot that holds the authentication object lives until the operation has returned.
  table.Serve("OrgAdminShouldShow",
              [service] { return orgadmin::OrgAdminShouldShow(service->snapshot().auth()); });
  table.Serve("OrgAdminGetCurrentOrgNum",
              [service] { return orgadmin::OrgAdminGetCurrentOrgNum(service->snapshot().auth()); });
  table.Serve("OrgAdminOrgs_PBOrganizations", [service] {
    return orgadmin::OrgAdminOrgs_PBOrganizations(service->snapshot().auth());
  });
  table.Serve("SavePBOrganization", [service](const pb::PBOrganization& request) {
    return orgadmin::SavePBOrganization(service->snapshot(), request);
  });

  table.Serve("GetPBBoxes", [service] { return orgadmin::GetPBBoxes(service->snapshot().auth()); });
  table.Serve("SavePBBox", [service](const pb::PBBox& request) {
    return orgadmin::SavePBBox(service->snapshot(), request);
  });
  table.Serve("DeleteBox", [service](const svc::Integer& request) {
    return orgadmin::DeleteBox(service->snapshot(), request);
  });
  table.Serve("GetPBMachineTeams",
              [service] { return orgadmin::GetPBMachineTeams(service->snapshot().auth()); });
  table.Serve("SavePBMachineTeam", [service](const pb::PBMachineTeam& request) {
    return orgadmin::SavePBMachineTeam(service->snapshot().auth(), request);
  });
  table.Serve("DeleteTeamById", [service](const svc::Integer& request) {
    return orgadmin::DeleteTeamById(service->snapshot(), request);
  });
  table.Serve("GetPBContractorTeamMembers", [service] {
    return orgadmin::GetPBContractorTeamMembers(service->snapshot().auth());
  });
  table.Serve("SavePBTeamMember", [service](const pb::PBContractorTeamMember& request) {
    return orgadmin::SavePBTeamMember(service->snapshot(), request);
  });
  table.Serve("DeleteTeamMember", [service](const svc::Integer& request) {
    return orgadmin::DeleteTeamMember(service->snapshot(), request);
  });

  table.Serve("GetRireRoroClients",
              [service] { return orgadmin::GetRireRoroClients(service->snapshot().auth()); });
  table.Serve("GetContractors", orgadmin::GetContractors);
  table.Serve("AddContractor", [service](const pb::AddContractorRequest& request) {
    return orgadmin::AddContractor(service->snapshot().auth(), request);
  });
  table.Serve("OrgsMissingOrgAdmin", [service] {
    return orgadmin::OrgsMissingOrgAdmin(service->snapshot(), service->lists().tables(),
                                         orgadmin::BusinessRegister());
  });
}

// The tunnel through which desktop tools reach the forest-management plans.
void ServePlanTunnel(Dispatcher& table, const Service& service) {
  table.Serve("OpenZevireriredareTunnel", [service] {
    const appstate::Snapshot app = service->snapshot();
    return service->tunnel().OpenZevireriredareTunnel(&app.env());
  });
  table.Serve("CloseZevireriredareTunnel",
              [service] { return service->tunnel().CloseZevireriredareTunnel(); });
  table.Serve("GetZevireriredareTunnelStatus",
              [service] { return service->tunnel().GetZevireriredareTunnelStatus(); });
}

// The admin map and identify on it.
void ServeMap(Dispatcher& table, const Service& service) {
  table.Serve("GetMapModel", [service](const svc::MapModelRequest& request) {
    return service->map().GetMapModel(service->snapshot(), service->planner().get(),
                                      service->isTestBuild(), request);
  });
  table.Serve("IdentifyMap", [service](const svc::MapIdentifyRequest& request) {
    return service->map().IdentifyMap(service->snapshot(),
                                      service->config().DevaDavConfig.ArcGisTokens, request);
  });
}

void ServeDetailsSearch(Dispatcher& table, const Service& service) {
  table.Serve("DetailsSearch", [service](const svc::DetailsSearchRequest& request) {
    return detailsearch::DetailsSearch(service->snapshot(), service->lists().tables(), request);
  });
}

void ServeListPages(Dispatcher& table, const Service& service) {
  // Only this operation sees its request's cancellation while it runs.
  table.Serve("GetTable", [service](const Context& ctx, const svc::TableRequest& request) {
    return service->lists().GetEncodedTableWithContext(ctx, service->snapshot(), request);
  });
}

void ServePriorities(Dispatcher& table, const Service& service) {
  table.Serve("GetJobTypes", [service](const svc::GetJobTypesRequest& request) {
    return service->priorities().GetJobTypes(service->snapshot(), service->orgPrefix(), request);
  });
  table.Serve("GetPrio", [service](const svc::GetPrioRequest& request) {
    return service->priorities().GetPrio(service->snapshot(), request);
  });
  table.Serve("GetPrioTable", [service](const svc::GetPrioTableRequest& request) {
    return service->priorities().GetPrioTable(service->snapshot(), request);
  });
  table.Serve("SetPrio", [service](const svc::SetPrioRequest& request) {
    return service->priorities().SetPrio(service->snapshot(), request);
  });
  table.Serve("EnableMapPrio", [service](const svc::EnableMapPrioRequest& request) {
    return service->priorities().EnableMapPrio(service->snapshot(), request);
  });
}

// Single features of the admin map and the details pages.
void ServeFeatures(Dispatcher& table, const Service& service) {
  table.Serve("Collections", [service] { return features::Collections(service->snapshot()); });
  table.Serve("NewFeature", [service](const svc::NewFeatureRequestJobId& request) {
    return features::NewFeature(service->snapshot(), service->lists(), service->editState(),
                                request);
  });
  table.Serve("PersistFeature", [service](const svc::PersistFeatureRequest& request) {
    return features::PersistFeature(service->planner().get(), request);
  });
  table.Serve("PersistHull", [service](const svc::PersistHullRequest& request) {
    return features::PersistHull(service->snapshot(), service->lists(), request);
  });
  table.Serve("FeatureForGlobalId", [service](const svc::FeatureForGlobalIdRequest& request) {
    return features::FeatureForGlobalId(service->snapshot(), request);
  });
  table.Serve("SavePBSlimFeature_PBSlimFeature",
              [service](const svc::SavePBSlimFeatureRequest& request) {
                return features::SavePBSlimFeature_PBSlimFeature(service->snapshot(), request);
              });
}

// A job's summary, its deletion and its invoice lines.
void ServeJobDetail(Dispatcher& table, const Service& service) {
  table.Serve("JobDetail", [service](const svc::JobId& request) {
    return jobdetail::JobDetail(service->snapshot(), request);
  });
  table.Serve("DeleteJob", [service](const svc::JobId& request) {
    return jobdetail::DeleteJob(service->planner().get(), service->lists(), request);
  });
  table.Serve("InvoiceLines", [service](const svc::JobId& request) {
    return jobdetail::InvoiceLines(service->snapshot(), request);
  });
  table.Serve("DeleteInvoiceLine", [service](const svc::DeleteInvoiceLineRequest& request) {
    return jobdetail::DeleteInvoiceLine(service->snapshot(), service->lists(), request);
  });
}

// The details pages on which a job, a measure, a plant storage or an invoice line is edited.
void ServeDetails(Dispatcher& table, const Service& service) {
  table.Serve("DetailsPage", [service](const svc::DetailsPageRequest& request) {
    return service->details().DetailsPage(service->detailsEnv(), request);
  });
  table.Serve("DetailsPageOngoing", [service](const svc::DetailsPageRequest& request) {
    return service->details().DetailsPageOngoing(service->detailsEnv(), request);
  });
  table.Serve("DetailsValueChanged", [service](const svc::DetailsValueChangeRequest& request) {
    return service->details().DetailsValueChanged(service->detailsEnv(), request);
  });
  table.Serve("DetailsValueDone", [service](const svc::DetailsPageRequest& request) {
    return service->details().DetailsValueDone(service->detailsEnv(), request);
  });
  table.Serve("GetDetailsFile", [service](const svc::DetailsGetFileRequest& request) {
    return service->details().GetDetailsFile(service->detailsEnv(), request);
  });
}

// The export-reports page.
void ServeExports(Dispatcher& table, const Service& service) {
  table.Serve("GetExportReportsTable", [service](const svc::ExportReportsTableRequest& request) {
    return exports::GetExportReportsTable(service->snapshot(), service->reportsClient(),
                                          service->config().TableConfigs,
                                          service->lists().contractors(), request);
  });
  table.Serve("GetExportReportsFile", [service](const svc::ExportReportsFileRequest& request) {
    return exports::GetExportReportsFile(service->snapshot(), service->reportsClient(), request);
  });
  table.Serve("GetExportReportsPeriodOptions",
              [service](const svc::ExportReportsPeriodOptionsRequest& request) {
                return exports::GetExportReportsPeriodOptions(service->snapshot(),
                                                              service->reportsClient(), request);
              });
}

// The planner's state as it is now; null without a planner.
planner::PlannerStatePtr PlannerState(const Service& service) {
  return service->planner() ? service->planner()->state() : nullptr;
}

// A job's stored work order and contract, and the photos of its reports.
void ServeJobImages(Dispatcher& table, const Service& service) {
  const auto with_planner = [service]() -> Result<planner::PlannerStatePtr> {
    planner::PlannerStatePtr state = PlannerState(service);
    if (!state) return Errorf("configClient is required");
    return state;
  };
  table.Serve("GetWorkOrder", [service](const svc::JobId& request) {
    return jobimages::GetWorkOrder(service->snapshot(), request);
  });
  table.Serve(
      "GetWorkOrderLanguages",
      [with_planner](const svc::JobId& request) -> Result<svc::GetWorkOrderLanguagesResponse> {
        ASSIGN_OR_RETURN(const auto state, with_planner());
        return jobimages::GetWorkOrderLanguages(state, request);
      });
  table.Serve("GetContract",
              [with_planner](const svc::JobId& request) -> Result<svc::GetAttachmentResponse> {
                ASSIGN_OR_RETURN(const auto state, with_planner());
                return jobimages::GetContract(state, request);
              });
  table.Serve("GetImageList",
              [service, with_planner](
                  const svc::GetImageListRequest& request) -> Result<svc::GetImagesResponse> {
                ASSIGN_OR_RETURN(const auto state, with_planner());
                return jobimages::GetImageList(service->snapshot(), state, request);
              });
  table.Serve("SaveImage", [service](const svc::SaveImageRequest& request) {
    return jobimages::SaveImage(service->snapshot(), request);
  });
  table.Serve("RemoveImage", [service](const svc::ImageRequest& request) {
    return jobimages::RemoveImage(service->snapshot(), request);
  });
  table.Serve(
      "CopyImage",
      [service, with_planner](const svc::CopyImageRequest& request) -> Result<svc::EmptyResponse> {
        ASSIGN_OR_RETURN(const auto state, with_planner());
        return jobimages::CopyImage(service->snapshot(), state, request);
      });
  table.Serve(
      "ExportGeoZip",
      [with_planner](const svc::ImageRequest& request) -> Result<svc::GetAttachmentResponse> {
        ASSIGN_OR_RETURN(const auto state, with_planner());
        return jobimages::ExportGeoZip(state, request);
      });
}

// Making, fetching and mailing a job's report documents.
void ServeReports(Dispatcher& table, const Service& service) {
  const auto env = [service] {
    const appstate::Snapshot app = service->snapshot();
    return reports::ReportEnv{.app = app,
                              .config = service->config(),
                              .mailer = service->mailer(),
                              .planner = service->planner().get(),
                              .language = apptexts::GetLanguage(app.store())};
  };
  table.Serve("CreateReport", [env](const svc::CreateReportRequest& request) {
    return reports::CreateReport(env(), request);
  });
  table.Serve("GetReport", [env](const svc::ReportRequest& request) {
    return reports::GetReport(env(), request);
  });
  table.Serve("EmailReport", [env](const svc::ReportRequest& request) {
    return reports::EmailReport(env(), request);
  });
}

}  // namespace

Dispatcher MakeDispatcher(std::shared_ptr<zedavudav::Zedavudav> service) {
  Dispatcher table;
  ServeOwn(table, service);
  ServeOrganisation(table, service);
  ServeOrgAdmin(table, service);
  ServePlanTunnel(table, service);
  ServeListPages(table, service);
  ServePriorities(table, service);
  ServeDetailsSearch(table, service);
  ServeMap(table, service);
  ServeFeatures(table, service);
  ServeJobDetail(table, service);
  ServeDetails(table, service);
  ServeExports(table, service);
  ServeJobImages(table, service);
  ServeReports(table, service);
  return table;
}

}  // namespace ovra::native_bridge
