// Everything that a deployment supplies: addresses, organisation numbers, receivers, credentials.
//
//   ASSIGN_OR_RETURN(std::string base, GetSettings().Servers.Config.Require());
//
// The defaults are settings/default.json, compiled in. A new setting is a member and a FIELD() in
// its section here, a key in that file, and a row in docs/settings.md; a test checks all three.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/settings/setting.h"
#include "base/value/record.h"

namespace ovra {
namespace settings {

// The base addresses of the operator's own servers.
struct Servers {
  Setting Config;
  Setting OqAuthPrefix;
  Setting OqAuthKey;
  Setting Auth;
  Setting AuthTest;
  Setting Sync;
  Setting SyncTest;
  Setting WebSite;
};
RECORD(Servers) = {
    FIELD(Config, "config"),     FIELD(OqAuthPrefix, "oqAuthPrefix"), FIELD(OqAuthKey, "oqAuthKey"),
    FIELD(Auth, "auth"),         FIELD(AuthTest, "authTest"),         FIELD(Sync, "sync"),
    FIELD(SyncTest, "syncTest"), FIELD(WebSite, "webSite"),
};

// The caching proxy and its tunnel.
struct Proxy {
  std::vector<std::string> PlainHttpHostPrefixes;
  Setting PlanProxy;      // "host:port"
  Setting PlanProxyTest;  // "host:port"
  int PlanTunnelPort = 0;
  int PlanTunnelMaxConnections = 0;
  int PlanTunnelIdleMinutes = 0;
  int MaxAnswerBytes = 0;
  int MaxUnpackRatio = 0;
  int MaxUnpackingBytes = 0;
};
RECORD(Proxy) = {
    FIELD(PlainHttpHostPrefixes, "plainHttpHostPrefixes"),
    FIELD(PlanProxy, "planProxy"),
    FIELD(PlanProxyTest, "planProxyTest"),
    FIELD(PlanTunnelPort, "planTunnelPort"),
    FIELD(PlanTunnelMaxConnections, "planTunnelMaxConnections"),
    FIELD(PlanTunnelIdleMinutes, "planTunnelIdleMinutes"),
    FIELD(MaxAnswerBytes, "maxAnswerBytes"),
    FIELD(MaxUnpackRatio, "maxUnpackRatio"),
    FIELD(MaxUnpackingBytes, "maxUnpackingBytes"),
};

// Map, tile, search and elevation services.
struct Maps {
  // The outside service of the admin map's aerial and topographic base maps.
  Setting BaseMapService;
  Setting Elevation;
  Setting ForestPlanWms;
  // Hosts, without a scheme, to which the admin application sends the user's token.
  Setting RasterTilesHost;
  Setting MapCacheHost;
  Setting MapServicesHost;
  Setting MapServicesTestHost;
  Setting VectorTilesHost;
  Setting VectorTilesTestHost;
  // Scheme and host of the preview images of map layers.
  Setting MapThumbnails;
};
RECORD(Maps) = {
    FIELD(BaseMapService, "baseMapService"),
    FIELD(Elevation, "elevation"),
    FIELD(ForestPlanWms, "forestPlanWms"),
    FIELD(RasterTilesHost, "rasterTilesHost"),
    FIELD(MapCacheHost, "mapCacheHost"),
    FIELD(MapServicesHost, "mapServicesHost"),
    FIELD(MapServicesTestHost, "mapServicesTestHost"),
    FIELD(VectorTilesHost, "vectorTilesHost"),
    FIELD(VectorTilesTestHost, "vectorTilesTestHost"),
    FIELD(MapThumbnails, "mapThumbnails"),
};

// Public registers: businesses, municipalities, properties.
struct Registers {
  Setting AreaStatistics;
  Setting Cadastre;
  // The map-data account on whose behalf the cadastre's owner search is asked.
  Setting CadastreAccount;
  Setting Companies;
  Setting FarmMap;
  Setting MunicipalitiesHost;
};
RECORD(Registers) = {
    FIELD(AreaStatistics, "areaStatistics"),
    FIELD(Cadastre, "cadastre"),
    FIELD(CadastreAccount, "cadastreAccount"),
    FIELD(Companies, "companies"),
    FIELD(FarmMap, "farmMap"),
    FIELD(MunicipalitiesHost, "municipalitiesHost"),
};

// Cloud storage of attachments, dumps and support uploads.
struct Storage {
  Setting Endpoint;
  Setting CredentialsFile;
  Setting MetadataServer;
};
RECORD(Storage) = {
    FIELD(Endpoint, "endpoint"),
    FIELD(CredentialsFile, "credentialsFile"),
    FIELD(MetadataServer, "metadataServer"),
};

// The account and the From address with which one organisation sends mail.
struct MailSender {
  Setting Key;
  Setting Name;
  Setting Email;
};
RECORD(MailSender) = {
    FIELD(Key, "key"),
    FIELD(Name, "name"),
    FIELD(Email, "email"),
};

// The mail service, senders and receivers.
struct Mail {
  Setting Api;
  std::map<std::string, MailSender> Senders;                  // By organisation number.
  std::map<std::string, std::string> BillingReportReceivers;  // By organisation number.
  Setting BillingReportTestReceiver;
  // The customer office that seller-details mails go to, by organisation number.
  std::map<std::string, std::string> SellerDetailsReceivers;
  // The sender of report and forest-fund mails for an organisation without a sender of its own.
  Setting DefaultSenderOrgNum;
  // The one receiver of forest-fund mails in test builds.
  Setting TestReceiverEmail;
  Setting TestReceiverName;
};
RECORD(Mail) = {
    FIELD(Api, "api"),
    FIELD(Senders, "senders"),
    FIELD(BillingReportReceivers, "billingReportReceivers"),
    FIELD(BillingReportTestReceiver, "billingReportTestReceiver"),
    FIELD(SellerDetailsReceivers, "sellerDetailsReceivers"),
    FIELD(DefaultSenderOrgNum, "defaultSenderOrgNum"),
    FIELD(TestReceiverEmail, "testReceiverEmail"),
    FIELD(TestReceiverName, "testReceiverName"),
};

// Report templates, PDF services, e-signing and the forest fund.
struct Documents {
  Setting PdfGenerator;
  Setting PdfGeneratorTest;
  // Organisation numbers of customers whose report folder the company registry names.
  std::vector<std::string> RegistryNamedReportOrganisations;
  Setting ForestFundService;
  Setting ForestFundInfo;
  Setting PdfToText;  // Where a PDF is turned into text, ending in "/pdf2txt".
  // The store of static files that holds the blank public forms under "forms/": scheme and host,
  // no trailing slash.
  Setting StaticFiles;
  // The e-signing service: scheme and host, no trailing slash.
  Setting Esigning;
  // Signatures from these domains count as the buyer's, from the neutral one as nobody's, when no
  // recipient of the envelope has a role.
  std::vector<std::string> EsigningBuyerMailDomains;
  Setting EsigningNeutralMailDomain;
};
RECORD(Documents) = {
    FIELD(PdfGenerator, "pdfGenerator"),
    FIELD(PdfGeneratorTest, "pdfGeneratorTest"),
    FIELD(RegistryNamedReportOrganisations, "registryNamedReportOrganisations"),
    FIELD(ForestFundService, "forestFundService"),
    FIELD(ForestFundInfo, "forestFundInfo"),
    FIELD(PdfToText, "pdfToText"),
    FIELD(StaticFiles, "staticFiles"),
    FIELD(Esigning, "esigning"),
    FIELD(EsigningBuyerMailDomains, "esigningBuyerMailDomains"),
    FIELD(EsigningNeutralMailDomain, "esigningNeutralMailDomain"),
};

// The timber-trade system and production data.
struct TimberTrade {
  Setting FakeVhEndpointUrl;
  Setting BoxRootToken;
  Setting Domain;
  // The organisation whose assortment matches are worded as new volume.
  Setting NewVolumeOrgNum;
  // The production-data service of organisations without the trade system, and its test twin.
  Setting ProductionData;
  Setting ProductionDataTest;
};
RECORD(TimberTrade) = {
    FIELD(FakeVhEndpointUrl, "fakeVhEndpointURL"),
    FIELD(BoxRootToken, "boxRootToken"),
    FIELD(Domain, "domain"),
    FIELD(NewVolumeOrgNum, "newVolumeOrgNum"),
    FIELD(ProductionData, "productionData"),
    FIELD(ProductionDataTest, "productionDataTest"),
};

// A deployment's part of one row of the company registry. Read it through org/companies.
struct Company {
  std::string OrgNum;
  std::string Prefix;
  std::string Name;
  std::string ConfigName;
  std::string ReportFolder;
  std::string LogoUrl;
  std::string Address;
  std::string PostalCode;
  std::string PostalPlace;
  std::string Phone;
  std::string Email;
  std::string BankAccount;
  std::string Homepage;
  std::string LegalName;
  std::string PrintedName;
  std::string LogoMarkUrl;
  std::string LogoWordmarkUrl;
  std::string CertificationMarkUrl;
};
RECORD(Company) = {
    FIELD(OrgNum, "orgNum", kOmitEmpty),
    FIELD(Prefix, "prefix", kOmitEmpty),
    FIELD(Name, "name", kOmitEmpty),
    FIELD(ConfigName, "configName", kOmitEmpty),
    FIELD(ReportFolder, "reportFolder", kOmitEmpty),
    FIELD(LogoUrl, "logoUrl", kOmitEmpty),
    FIELD(Address, "address", kOmitEmpty),
    FIELD(PostalCode, "postalCode", kOmitEmpty),
    FIELD(PostalPlace, "postalPlace", kOmitEmpty),
    FIELD(Phone, "phone", kOmitEmpty),
    FIELD(Email, "email", kOmitEmpty),
    FIELD(BankAccount, "bankAccount", kOmitEmpty),
    FIELD(Homepage, "homepage", kOmitEmpty),
    FIELD(LegalName, "legalName", kOmitEmpty),
    FIELD(PrintedName, "printedName", kOmitEmpty),
    FIELD(LogoMarkUrl, "logoMarkUrl", kOmitEmpty),
    FIELD(LogoWordmarkUrl, "logoWordmarkUrl", kOmitEmpty),
    FIELD(CertificationMarkUrl, "certificationMarkUrl", kOmitEmpty),
};

// Organisations that have rules of their own.
struct Organisations {
  std::map<std::string, Company> Companies;  // By the row's key.
  Setting BuiltInForestOwnerOrgId;
  // The company whose contracts never list the contract index; not a registry row.
  Setting LauvheiOrgNum;
};
RECORD(Organisations) = {
    FIELD(Companies, "companies"),
    FIELD(BuiltInForestOwnerOrgId, "builtInForestOwnerOrgId"),
    FIELD(LauvheiOrgNum, "lauvheiOrgNum"),
};

// The application core and the admin service.
struct App {
  Setting HostLogFile;
  Setting ContractorPlaceholderPhone;
  int LoopbackServerConnections = 0;
};
RECORD(App) = {
    FIELD(HostLogFile, "hostLogFile"),
    FIELD(ContractorPlaceholderPhone, "contractorPlaceholderPhone"),
    FIELD(LoopbackServerConnections, "loopbackServerConnections"),
};

// The planner.
struct Planner {
  Setting WebMapUrl;
  // Who signs in place of the real parties when contracts are sent from a test build.
  Setting StagingContactPhone;
  Setting StagingContactEmail;
  Setting StagingContactName;
  // The organisation whose order map of everything opens on its own 6 km square.
  Setting DefaultExtentOrgNum;
  // The shapefile conversion service, when the application configuration names none.
  Setting GdalServer;
  // The public sites that the TLS report probes beside the sync server.
  Setting TlsReferenceSite;
  Setting TlsReferenceApiSite;
};
RECORD(Planner) = {
    FIELD(WebMapUrl, "webMapUrl"),
    FIELD(StagingContactPhone, "stagingContactPhone"),
    FIELD(StagingContactEmail, "stagingContactEmail"),
    FIELD(StagingContactName, "stagingContactName"),
    FIELD(DefaultExtentOrgNum, "defaultExtentOrgNum"),
    FIELD(GdalServer, "gdalServer"),
    FIELD(TlsReferenceSite, "tlsReferenceSite"),
    FIELD(TlsReferenceApiSite, "tlsReferenceApiSite"),
};

}  // namespace settings

struct Settings {
  settings::Servers Servers;
  settings::Proxy Proxy;
  settings::Maps Maps;
  settings::Registers Registers;
  settings::Storage Storage;
  settings::Mail Mail;
  settings::Documents Documents;
  settings::TimberTrade TimberTrade;
  settings::Organisations Organisations;
  settings::App App;
  settings::Planner Planner;
};
RECORD(Settings) = {
    FIELD(Servers, "servers"),
    FIELD(Proxy, "proxy"),
    FIELD(Maps, "maps"),
    FIELD(Registers, "registers"),
    FIELD(Storage, "storage"),
    FIELD(Mail, "mail"),
    FIELD(Documents, "documents"),
    FIELD(TimberTrade, "timberTrade"),
    FIELD(Organisations, "organisations"),
    FIELD(App, "app"),
    FIELD(Planner, "planner"),
};

// The environment variable that names the deployment's settings file.
inline constexpr std::string_view kSettingsFileVariable = "OVRAGIS_SETTINGS_FILE";

// The current settings: the defaults until LoadSettings() has run. Any thread may call this, and
// the record stays valid and unchanged for the life of the process.
const Settings& GetSettings();

// For start-up: lays the file that kSettingsFileVariable names, if any, over the settings. When it
// cannot be read they stay as they are. An unknown key is warned of and skipped.
Status LoadSettings();

// For tests and the demo: changes the settings while it lives. Scopes nest.
//
//   ScopedSettings settings([&](Settings& s) { s.Servers.Config = server.url(); });
class ScopedSettings {
 public:
  explicit ScopedSettings(const std::function<void(Settings&)>& change);
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;
  ~ScopedSettings();

 private:
  const Settings* previous_;
};

}  // namespace ovra
