// The admin application's built-in configuration: what the application core starts with, the
// columns of the list and export tables, the fields that the details pages edit, and the report
// templates and mail settings of each customer.
//
// Nothing of it is fetched. zedaVudavConfig() builds it once at start-up from the settings; after
// that it is only read, and threads may share it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/value/record.h"
#include "devadav/documents/config.h"
#include "org/orgconfig/sync_collections.h"
#include "schema/messages/messages.h"
#include "services/oqemail/mail.h"
#include "sync/registry/options.h"
#include "zedavudav/tables/table_config.h"

namespace ovra::adminconfig {

using tables::TableConfig;
using tables::TableConfigField;

// What the sections of a details page ask of the filter that picks their action fields.
class FieldContains {
 public:
  virtual bool ActionFieldContains(const pb::PBField& field) const = 0;

 protected:
  ~FieldContains() = default;
};

// Which fields of a kind of record its details page shows, and how.
struct EditConfig final : FieldContains {
  std::string AppFeature;                 // Matched against the end of a collection's name.
  std::string CollectionSuffix;           // When not empty, matched before AppFeature.
  std::vector<std::string> OrderFields;   // Shown in the order sections; the order does not count.
  std::vector<std::string> ActionFields;  // Shown in the action sections.
  bool DefaultEditing = false;            // The record is edited in one default section.

  // Whether the field's name is one of these exactly, letter case included.
  bool OrderFieldContains(const pb::PBField& field) const;
  bool ActionFieldContains(const pb::PBField& field) const override;
};
RECORD(EditConfig) = {
    FIELD(AppFeature, "appFeature"),
    FIELD(CollectionSuffix, "collectionSuffix"),
    FIELD(OrderFields, "orderFields"),
    FIELD(ActionFields, "actionFields"),
    FIELD(DefaultEditing, "defaultEditing", kOmitEmpty),
};

// How one customer's invoice mails to forest owners are written. The template is HTML.
struct ZedaVudavConfigEmail {
  oqemail::MailReceivers To;
  oqemail::MailReceivers CC;
  oqemail::MailReceivers BCC;
  std::string Prefix;
  std::string Subject;
  std::string Template;
};
RECORD(ZedaVudavConfigEmail) = {
    FIELD(To, "to"),         FIELD(CC, "cc"),           FIELD(BCC, "bcc"),
    FIELD(Prefix, "prefix"), FIELD(Subject, "subject"), FIELD(Template, "template"),
};

// By organisation number.
using ByOrgNum = std::map<std::string, std::string>;

struct ZedaVudavConfig {
  appdoc::Config DevaDavConfig;           // What the application core starts with.
  std::vector<TableConfig> TableConfigs;  // The list pages' tables, then the exports.
  std::vector<EditConfig> EditConfigs;    // In the order in which Get() tries them.
  ByOrgNum EndReport;                     // The address of the template.
  ByOrgNum BillingReport;                 // The same addresses.
  ByOrgNum BillingReportReceiverEmail;    // Who receives the customer's billing reports.
  std::map<std::string, ZedaVudavConfigEmail> SkogFondEmail;  // By organisation number.

  // The first configuration whose CollectionSuffix, or else AppFeature, ends the name. Null, and
  // logged as an error, when there is none. Lives as long as this record.
  const EditConfig* Get(std::string_view collection_name) const;
};
RECORD(ZedaVudavConfig) = {
    FIELD(DevaDavConfig, "devaDavConfig"),
    FIELD(TableConfigs, "tableConfigs"),
    FIELD(EditConfigs, "editConfigs"),
    FIELD(EndReport, "endReport"),
    FIELD(BillingReport, "billingReport"),
    FIELD(BillingReportReceiverEmail, "billingReportReceiverEmail"),
    FIELD(SkogFondEmail, "skogfondEmail"),
};

// The configuration of a production build, or of a test build, which uses the test servers and
// templates and sends every billing report to the test receiver. Report templates are below
// `config_server_url`. Fails when the build's authentication or sync server is not set.
Result<ZedaVudavConfig> zedaVudavConfig(bool is_test_build, std::string_view config_server_url);

// The admin application syncs every collection of the sync configuration, whatever the user has
// activated; the arguments are not used. It serves as the core's sync-filter factory.
std::shared_ptr<syncdbs::ShouldSync> zedaVudavSyncFilter(
    cache::CacheRequestHandler& store, const orgconfig::ConfigSyncCollections& collections);

}  // namespace ovra::adminconfig
