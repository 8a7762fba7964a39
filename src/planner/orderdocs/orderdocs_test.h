// The set-up that the tests of the order's documents share: a planner with an orders collection,
// a stored purchase order, the in-memory trade client with the order's service and contractor
// orders, the report templates on the configuration server, the PDF generator and the store of
// static files for the appendices.
#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/image/codec.h"
#include "base/settings/settings.h"
#include "planner/localorders/store.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"
#include "testing/static_files/static_files.h"

namespace ovra::planner {

inline constexpr char kHead[] = "head-1";
inline constexpr char kServiceOrder[] = "so-77";
inline constexpr char kContractorOrder[] = "co-78";

// The additional fields are there but empty, so a test that needs some stores its own JSON through
// StoreOrder.
inline constexpr char kOrderJson[] = R"({"head": {
  "PurchaseHeadId": "head-1", "OrderNum": 4711, "SellerName": "Åse Øvstebø"},
  "additionalFields": {}})";

// Random bytes, for every input that comes from outside.
inline constexpr std::string_view kRandom = "\x0a\xff\xd8\x89PNG\x13\x37 tilfeldige byte \x01";

class OrderDocsTest : public ::testing::Test {
 protected:
  // UseOrders comes first, since the loop below looks for the orders collection in the
  // configuration and would otherwise find nothing to give a bucket.
  OrderDocsTest() {
    fixture::UseOrders(app_);
    app_.app().servers().storage();
    app_.Update([&](PlannerState& state) {
      // The configuration is copied, changed and then put back as a whole, because the state
      // shares it through a pointer to const.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      for (pb::ConfigSyncCollection& collection : *config->mutable_sync()->mutable_collections()) {
        if (collection.name() == fixture::kOrders) collection.set_attachmentsbucket("ordre-filer");
      }
      // The collection names differ from their app features, as "UMMiljo" does from "Miljø", so
      // code that mixes up the two finds no template.
      for (const auto& [name, feature] :
           {std::pair{"UMMiljo", "Miljø"}, std::pair{"UMForeVar", "ForeVar"},
            std::pair{"UMOvrakontrollDrift", "OvrakontrollDrift"},
            std::pair{"UMOvrakontrollAvsluttet", "OvrakontrollAvsluttet"}}) {
        pb::ConfigSyncCollection* added = config->mutable_sync()->add_collections();
        added->set_name(name);
        added->set_appfeature(feature);
      }
      state.orgConfig = std::move(config);
      appconfig::Config app = state.appConfig != nullptr ? *state.appConfig : appconfig::Config();
      app.PdfGenerator = pdf_.url();
      state.appConfig = std::make_shared<const appconfig::Config>(std::move(app));
      state.sdClient = trade_;
      state.email = "planlegger@ulvmark.no";
    });
    app_.Put(fixture::kOrders, kHead);
    // Both the service order and the contractor order are set, as newestWorkOrderPDF takes either
    // one missing to mean that nothing is there. A test of an order without them has to put
    // another bundle.
    trade_->PutBundle(kHead, {.ContractorOrderID = kContractorOrder,
                              .ServiceOrderID = kServiceOrder,
                              .PurchaseOrderHeadId = kHead});
    StoreOrder(kOrderJson);
  }

  PlannerEnv& env() { return app_.env(); }
  // Asks the app on each call, so a test that has changed the state through Update should call
  // this again and not keep an earlier pointer.
  PlannerStatePtr state() { return app_.state(); }

  // The order is stored under kHead whatever id the JSON holds. A failed ASSERT leaves only this
  // function: the constructor or test that called it goes on.
  void StoreOrder(std::string_view json) {
    ASSERT_EQ(localorders::PersistPurchaseOrderLocally(env(), state(), kHead, json).Failure, "");
  }

  // The collection's report template, served by the configuration server.
  void ServeTemplate(std::string_view collection, std::string body) {
    // For "UMMiljo" the path is "rapporter/UMMiljo.html", both where the body is put and at the
    // end of the report's URL.
    const std::string path = Sprintf("rapporter/%s.html", collection);
    app_.app().servers().config().Put(path, std::move(body));
    const std::string url = app_.app().servers().config().url() + "/" + path;
    app_.Update([&](PlannerState& s) {
      pb::Config config = *s.orgConfig;
      // The report is added and does not replace one, so a second call for the same collection
      // leaves two entries with the same URL.
      pb::ConfigReport* report = config.add_reports();
      report->set_collection(std::string(collection));
      report->set_template_(url);
      s.orgConfig = std::make_shared<const pb::Config>(std::move(config));
    });
  }

  void UseAppendices() {
    app_.Update([&](PlannerState& s) {
      // Relies on the constructor having set appConfig, which is dereferenced here without a
      // check.
      appconfig::Config app = *s.appConfig;
      app.ReportAppendixURL = files_.url() + "/vedlegg";
      s.appConfig = std::make_shared<const appconfig::Config>(std::move(app));
    });
  }

  // A map image of the order.
  void AttachMapImage(std::string_view name) {
    pb::PBGeoJpg image;
    image.set_bytes(
        image::EncodeJpeg(image::Image(64, 48, {.r = 40, .g = 140, .b = 60, .a = 255})).value());
    // The corners follow from the image size and the increments: 64 pixels of 2 give 250000 + 128,
    // and 48 pixels of -2 give 6800000 - 96. Change them together.
    image.set_xpixelincrement(2);
    image.set_ypixelincrement(-2);
    image.set_xtopleft(250000);
    image.set_ytopleft(6800000);
    image.set_xbottomright(250128);
    image.set_ybottomright(6799904);
    // Uses the plain CreateAttachment, not the variant that syncs as well.
    ASSERT_OK(syncattachments::CreateAttachment(*state()->syncDbs, fixture::kOrders, kHead, name,
                                                wire::Encode(image).value()));
  }

  // A file put on the service order by someone else.
  void PutServiceOrderFile(std::string_view file_id, std::string_view name,
                           std::string_view created, std::string data = "%PDF-1.4 older") {
    // The id is given apart from the name, so a test can have several files of one name. Created
    // is the text that WhenWorkOrderUploaded hands back.
    trade_->PutFile({.FileID = std::string(file_id),
                     .OrderID = kServiceOrder,
                     .Filename = std::string(name),
                     .Created = std::string(created)},
                    std::move(data));
  }

  std::vector<std::string> ServiceOrderFileNames() const {
    std::vector<std::string> names;
    for (const rireroro::SDAttachmentInfo& info : trade_->Files(kServiceOrder)) {
      names.push_back(info.Filename);
    }
    return names;
  }

  // Declared before app_, so the generator is there before the app and is destroyed after it.
  standin::PdfGenerator pdf_;
  fixture::PlannerApp app_;
  // The planner state holds this same object as its trade client, so files put here are seen by
  // the planner, and the planner's uploads can be read back here.
  const std::shared_ptr<standin::InMemoryPlannerClient> trade_ =
      std::make_shared<standin::InMemoryPlannerClient>();
  standin::StaticFiles files_;
};

}  // namespace ovra::planner
