// The raw-file path's two deliveries: the gzipped raw file to the field-box data server, and the
// end report to the volume-report service.
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/log/log.h"
#include "base/oqtime/layout.h"
#include "base/task/timer.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "rireroro/uploads/queue.h"
#include "services/fieldbox/server.h"

namespace ovra::uploads {
namespace {

struct ConnectedVolume {
  std::string tradeOrderLineId;
  double volume = 0;
};
RECORD(ConnectedVolume) = {
    FIELD(tradeOrderLineId, "tradeOrderLineId"),
    FIELD(volume, "volume"),
};

struct MismatchVolume {
  std::string assortment;
  double volume = 0;
};
RECORD(MismatchVolume) = {
    FIELD(assortment, "assortment"),
    FIELD(volume, "volume"),
};

// The end report. An empty list is written as null.
struct ForestVolumeOrder {
  std::string orgNum;
  std::string orderId;
  std::string email;
  int64_t boxNumber = 0;
  std::optional<std::vector<ConnectedVolume>> connectedVolumes;
  std::optional<std::vector<MismatchVolume>> mismatchVolumes;
};
RECORD(ForestVolumeOrder) = {
    FIELD(orgNum, "orgNum"),
    FIELD(orderId, "orderId"),
    FIELD(email, "email"),
    FIELD(boxNumber, "boxNumber"),
    FIELD(connectedVolumes, "connectedVolumes"),
    FIELD(mismatchVolumes, "mismatchVolumes"),
};

ForestVolumeOrder EndReport(const pb::PBAssortmentMatch& match, std::string email) {
  ForestVolumeOrder report{.orgNum = match.orgnum(),
                           .orderId = match.orderid(),
                           .email = std::move(email),
                           .boxNumber = match.boxnumber()};
  for (const pb::PBAssortmentVolume& volume : match.volumestoreport()) {
    if (volume.has_line() && !volume.line().id().empty()) {
      if (!report.connectedVolumes) report.connectedVolumes.emplace();
      report.connectedVolumes->push_back({volume.line().id(), volume.volume()});
    } else {
      if (!report.mismatchVolumes) report.mismatchVolumes.emplace();
      report.mismatchVolumes->push_back(
          {Sprintf("%v - %v", volume.assnum(), volume.assname()), volume.volume()});
    }
  }
  return report;
}

// Organisations without the trade system: the box server wants every party field filled.
void ensureValuesSetForContractorPro(fieldbox::FileMeta& meta) {
  for (std::string* text : {&meta.SellerPartyName, &meta.SellerPartyOrgNum, &meta.BuyerPartyName,
                            &meta.BuyerPartyOrgNum}) {
    if (text->empty()) *text = " ";
  }
  for (int64_t* number : {&meta.SellerPartyVsysNum, &meta.BuyerPartyVsysNum}) {
    if (*number == 0) *number = -1;
  }
  meta.EndpointUrl.clear();
}

// The meta as the log may show it: without the bearer, and without the names and the address of
// the people it is about.
fieldbox::FileMeta Shown(fieldbox::FileMeta meta) {
  for (std::string* hidden :
       {&meta.Token, &meta.SenderEmail, &meta.SellerPartyName, &meta.BuyerPartyName}) {
    hidden->clear();
  }
  return meta;
}

std::string UserName(const tradeclient::MobileClient& client) {
  const tradeclient::CredentialPtr credential = client.GetCredential();
  return credential ? credential->GetUsername() : "";
}

}  // namespace

Status Queue::_uploadToDm(const Context& ctx, const pb::PBAssortmentMatch& match) {
  const std::string& org = match.orgnum();
  if (match.gzippedrawdatafilepath().empty()) {
    log::Infof(
        "PRU %v has no raw data file path, ignoring this upload (probably old match entry from "
        "previous build)",
        match.filename());
    return {};
  }
  auto client = config_.settingsFetcher->GetClient(org);
  if (!client) return log::ErrWarnf("PRU Unable to get client for %v: %v", org, client.error());
  auto token = (*client)->GetToken(true);
  if (!token) return log::ErrWarnf("PRU Unable to get token for %v: %v", org, token.error());
  auto order = (*client)->GetContractorOrderWithHead(match.orderid(), std::nullopt);
  if (!order) return log::ErrWarnf("PRU Unable to get order for %v: %v", org, order.error());
  auto raw = file::ReadFile(match.gzippedrawdatafilepath());
  if (!raw) {
    return log::ErrWarnf("PRU Unable to read %v: %v", match.gzippedrawdatafilepath(), raw.error());
  }
  const std::string data = text::Base64Encode(*raw);
  const std::string preprocessing =
      config_.preprocessor ? config_.preprocessor->PreprocessOrder(match.orderid(), org)
                           : "disabled";
  const std::string endpoint_url = (*client)->GetEndpoint().EndpointURL;
  auto bearer = (*token)->GetTokenForURL(endpoint_url);
  if (!bearer) {
    return log::ErrWarnf("PRU Unable to get token string for %v: %v", org, bearer.error());
  }
  auto settings = config_.settingsFetcher->GetSettings(org);
  if (!settings)
    return log::ErrWarnf("PRU Unable to get settings for %v: %v", org, settings.error());
  if (!*settings) log::Warnf("PRU No settings for org %v", org);

  const rireroro::SDOrderHead& head = order->order.Order;
  fieldbox::File file{
      .Ssid = match.ssid(),
      .Path = file::BaseName(match.filename()),
      .ModDato = oqtime::Format(oqtime::TimeFromEpochD(match.filemodifiedonmachinepc()),
                                oqtime::kRfc3339, oqtime::Zone::Local()),
      .Format = "gzip b64",
      .Data = data,
      .Meta = {.OrderId = match.orderid(),
               .OrderNum = head.OrderNum,
               .SellerPartyVsysNum = head.SellerParty.VsysNum,
               .SellerPartyOrgNum = head.SellerParty.OrgNum,
               .SellerPartyName = head.SellerParty.Name,
               .BuyerPartyVsysNum = head.BuyerParty.VsysNum,
               .BuyerPartyOrgNum = head.BuyerParty.OrgNum,
               .BuyerPartyName = head.BuyerParty.Name,
               .SenderEmail = UserName(**client),
               .EndpointUrl = endpoint_url,
               .Token = *bearer,
               .OrgNum = org,
               .PreProcessor = preprocessing},
  };
  if (*settings) {
    file.Meta.Settings.assign((*settings)->settings().begin(), (*settings)->settings().end());
  }
  if (!companies::HasVsys(file.Meta.OrgNum)) ensureValuesSetForContractorPro(file.Meta);
  JSONDump(Shown(file.Meta), "PRU file meta");

  const task::Timer timer(Sprintf("PRU Upload file size %v", data.size()), false, *config_.clock);
  const fieldbox::Server server(config_.internet, config_.loginURL);
  const auto uploaded =
      server.UploadFile(ctx, fieldbox::Box{.Ssid = match.ssid(), .CpuId = match.cpuid()}, file);
  timer.Inform();
  if (!uploaded) {
    return log::ErrWarnf("PRU _uploadToDm - UploadFile FAILED for %v: %v", match.filename(),
                         uploaded.error());
  }
  return {};
}

bool Queue::flushVolumeReport(const Context& ctx, const pb::PBAssortmentMatch& match) {
  const std::string& url = config_.VolumeReportUploadUrl;
  if (url.empty()) {
    log::Debugf("PRU flushVolumeReport - Volume report upload url not (yet) set, returning true");
    return true;
  }
  auto client = config_.settingsFetcher->GetClient(match.orgnum());
  if (!client) {
    log::Errorf("PRU flushVolumeReport - Unable to get client for %v: %v", match.orgnum(),
                client.error());
    return false;
  }
  const Result<std::string> body = ToJson(EndReport(match, UserName(**client)));
  if (!body) {
    log::Errorf("PRU flushVolumeReport - Unable to encode volume report: %v", body.error());
    return false;
  }
  auto token = (*client)->GetToken(false);
  if (!token) {
    log::Errorf("PRU flushVolumeReport - Unable to get token: %v", token.error());
    return false;
  }
  auto bearer = (*token)->GetTokenForURL(url);
  if (!bearer) {
    log::Errorf("PRU flushVolumeReport - Unable to get token string: %v", bearer.error());
    return false;
  }
  http::Request request{.method = "POST", .url = url, .body = *body, .context = ctx};
  request.headers.Set("Authorization", "Bearer " + *bearer);
  const Result<http::Response> answer = config_.internet->Do(std::move(request));
  if (!answer) {
    log::Errorf("PRU flushVolumeReport - Unable to upload volume report: %v", answer.error());
    return false;
  }
  if (answer->status == 200) return true;
  log::Errorf("PRU flushVolumeReport FAILED - Status code: %v - %v", answer->status, answer->body);
  return false;
}

}  // namespace ovra::uploads
