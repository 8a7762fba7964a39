/*
 * Assembles the admin application's configuration from the settings and the built-in tables.
 * zedaVudavConfig() runs the helpers one after another, and the first error ends the build, so a
 * caller gets a complete record or none. The test-build flag chooses the servers, the vector tile
 * host, the templates and the mail receivers. Afterwards the record is searched: Get() picks an
 * edit configuration for a collection, whose two Contains methods then check single fields.
 */
#include "zedavudav/adminconfig/config.h"

#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "documents/reports/template_urls.h"
#include "org/companies/registry.h"
#include "sync/jobs/sync_filter.h"
#include "zedavudav/adminconfig/built_in.h"

namespace ovra::adminconfig {
namespace {

// The comparison is exact and the search linear, which suits lists of at most some dozens of
// names.
bool HasName(const std::vector<std::string>& names, const pb::PBField& field) {
  return std::ranges::find(names, field.name()) != names.end();
}

// The user's token goes to the map services as a bearer token, which the core fills in.
appconfig::OvraloggCustomHeaders BearerHeaders() {
  return {{"Authorization", {"Bearer {{oqtoken}}"}}, {"BearerSource", {"oq"}}};
}

// The result is keyed by host. If two settings name the same host, the later call replaces the
// earlier headers, so the vector tiles, which come last, keep their "Origin".
appconfig::OvraloggCustomHeadersServices RequestHeaders(bool is_test_build) {
  const settings::Maps& maps = GetSettings().Maps;
  appconfig::OvraloggCustomHeadersServices by_host;
  // A host that is not set gets no token.
  const auto add = [&](const Setting& host, appconfig::OvraloggCustomHeaders headers) {
    if (host.IsSet()) by_host[host.value()] = std::move(headers);
  };
  add(maps.RasterTilesHost, BearerHeaders());
  add(maps.MapCacheHost, BearerHeaders());
  add(maps.MapServicesTestHost, BearerHeaders());
  add(maps.MapServicesHost, BearerHeaders());

  appconfig::OvraloggCustomHeaders vector_tiles = BearerHeaders();
  const Setting& web_site = GetSettings().Servers.WebSite;
  // Only the vector tile host is sent an "Origin". Without a web site setting the header is left
  // out, not sent empty.
  if (web_site.IsSet()) vector_tiles["Origin"] = {web_site.value()};
  add(is_test_build ? maps.VectorTilesTestHost : maps.VectorTilesHost, std::move(vector_tiles));
  return by_host;
}

Result<appdoc::Config> ApplicationConfig(bool is_test_build) {
  const settings::Servers& servers = GetSettings().Servers;
  appdoc::Config config;
  config.AppName = "Zedavudav";
  ASSIGN_OR_RETURN(config.AuthServer, (is_test_build ? servers.AuthTest : servers.Auth).Require());
  config.Prod = !is_test_build;
  ASSIGN_OR_RETURN(config.SyncServer, (is_test_build ? servers.SyncTest : servers.Sync).Require());
  // Built from SyncServer, so it must come after the line that sets it.
  config.ArcGisTokens = text::Concat({config.SyncServer, "/generateArcGisTokens"});
  config.PrepMapTileCount = 100;
  config.RequestHeaders = RequestHeaders(is_test_build);
  config.FeatureFlags = {{"disable_reload_jobs"}};
  return config;
}

// In a test build every customer's billing reports go to the one test receiver.
ByOrgNum BillingReportReceivers(bool is_test_build) {
  const settings::Mail& mail = GetSettings().Mail;
  ByOrgNum receivers;
  for (const reports::ReportOrganisation& customer : reports::ReportOrganisations()) {
    std::string address = mail.BillingReportTestReceiver.value();
    // In a production build the test address is always replaced, if need be by an empty text, so a
    // customer without a receiver never falls back to the test receiver.
    if (!is_test_build) {
      const auto found = mail.BillingReportReceivers.find(customer.orgNum);
      address = found == mail.BillingReportReceivers.end() ? "" : found->second;
    }
    // A customer without an address gets no entry at all, so a lookup finds either a usable text
    // or nothing.
    if (!address.empty()) receivers[customer.orgNum] = std::move(address);
  }
  return receivers;
}

// ForestFundMails() fills in both placeholders; each occurs twice, as the link's target and as its
// text.
constexpr std::string_view kForestFundInvoiceMail =
    R"(<p>Hei,</p>
<p>Vedlagt er fakturaen for skogkulturarbeidet på eiendommen din, sammen med grunnlaget for den.</p>
<p>Skal fakturaen dekkes av skogfondskontoen, rapporterer du den i Landbruksdirektoratets digitale
skogfondsløsning: <a href="{{service}}">{{service}}</a>. Der ligger fakturaen ferdig utfylt, med kart
over arealet som er behandlet.</p>
<p>Merverdiavgiften kan også dekkes av skogfondet, men da uten skattefordel. Den må i så fall føres
på en egen linje nederst i skjemaet.</p>
<p>Vi anbefaler at du betaler hele fakturaen og deretter søker om refusjon fra skogfondskontoen.</p>
<p>Mer om skogfond finner du hos Landbruksdirektoratet: <a href="{{info}}">{{info}}</a>.</p>
<p>Takk for at du valgte Ulvmark!</p>
<p>Med vennlig hilsen<br>Ulvmark</p>
)";

Result<std::map<std::string, ZedaVudavConfigEmail>> ForestFundMails() {
  std::map<std::string, ZedaVudavConfigEmail> mails;
  const std::string& ulvmark = companies::Ulvmark().orgnum();
  // The organisation number is the key of the entry, so without it there is nothing to store. That
  // is an empty result, not an error.
  if (ulvmark.empty()) return mails;
  const settings::Documents& documents = GetSettings().Documents;
  // Rendered here once, so the stored template already has its addresses, and a rendering error
  // stops the whole configuration.
  ASSIGN_OR_RETURN(std::string body,
                   mustache::Render(kForestFundInvoiceMail,
                                    Value(ValueMap{{"service", documents.ForestFundService.value()},
                                                   {"info", documents.ForestFundInfo.value()}})));
  mails[ulvmark] = {.Subject = "Faktura fra Ulvmark", .Template = std::move(body)};
  return mails;
}

}  // namespace

bool EditConfig::OrderFieldContains(const pb::PBField& field) const {
  return HasName(OrderFields, field);
}

bool EditConfig::ActionFieldContains(const pb::PBField& field) const {
  return HasName(ActionFields, field);
}

// Both endings of one entry are tried before the next entry, so an earlier AppFeature wins over a
// later CollectionSuffix. The pointer leads into EditConfigs and is invalid once that vector is
// changed.
const EditConfig* ZedaVudavConfig::Get(std::string_view collection_name) const {
  for (const EditConfig& config : EditConfigs) {
    // Every text ends with the empty text, so without the check for empty an unset suffix would
    // match each collection.
    if (!config.CollectionSuffix.empty() && collection_name.ends_with(config.CollectionSuffix)) {
      return &config;
    }
    if (!config.AppFeature.empty() && collection_name.ends_with(config.AppFeature)) {
      return &config;
    }
  }
  log::Errorf("Missing ovra admin edit config for collection %v", collection_name);
  return nullptr;
}

Result<ZedaVudavConfig> zedaVudavConfig(bool is_test_build, std::string_view config_server_url) {
  ZedaVudavConfig config;
  ASSIGN_OR_RETURN(config.DevaDavConfig, ApplicationConfig(is_test_build));
  config.TableConfigs = BuiltInTables();
  config.EditConfigs = BuiltInEditConfigs();
  reports::TemplateURLs templates = reports::BuildTemplateURLs(config_server_url, is_test_build);
  config.EndReport = std::move(templates.endReport);
  config.BillingReport = std::move(templates.billingReport);
  config.BillingReportReceiverEmail = BillingReportReceivers(is_test_build);
  ASSIGN_OR_RETURN(config.SkogFondEmail, ForestFundMails());
  return config;
}

// Each call makes a filter of its own. The parameters remain because the factory's signature has
// them.
std::shared_ptr<syncdbs::ShouldSync> zedaVudavSyncFilter(
    cache::CacheRequestHandler& /*store*/,
    const orgconfig::ConfigSyncCollections& /*collections*/) {
  return std::make_shared<jobsync::SyncFilter>(std::set<std::string>(), jobsync::AllowAll);
}

}  // namespace ovra::adminconfig
