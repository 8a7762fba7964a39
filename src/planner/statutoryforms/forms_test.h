// The set-up that the tests of the public forms share: a planner with an orders collection whose
// files go to a bucket, the blank forms in the store of static files, a stored purchase order, its
// map images and the user's signature.
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <string_view>

#include "base/image/codec.h"
#include "base/settings/settings.h"
#include "planner/localorders/store.h"
#include "planner/mapimages/signature.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "testing/pdfforms/pdfforms.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/static_files/static_files.h"

namespace ovra::planner {

inline constexpr char kHead[] = "head-1";

// Random bytes, for every input that comes from outside.
inline constexpr std::string_view kRandom = "\x0a\xff\xd8\x89PNG\x13\x37 ti tilfeldige byte \x01";

class FormsTest : public ::testing::Test {
 protected:
  FormsTest() {
    fixture::UseOrders(app_);
    app_.app().servers().storage();
    app_.Update([](PlannerState& state) {
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      for (pb::ConfigSyncCollection& collection : *config->mutable_sync()->mutable_collections()) {
        if (collection.name() == fixture::kOrders) collection.set_attachmentsbucket("ordre-filer");
      }
      state.orgConfig = std::move(config);
    });
    app_.Put(fixture::kOrders, kHead);
  }

  PlannerEnv& env() { return app_.env(); }
  PlannerStatePtr state() { return app_.state(); }

  void StoreOrder(std::string_view json) {
    ASSERT_EQ(localorders::PersistPurchaseOrderLocally(env(), state(), kHead, json).Failure, "");
  }

  // A map image of the order: a JPEG of that size.
  void AttachMapImage(std::string_view name, int width, int height) {
    pb::PBGeoJpg image;
    image.set_bytes(
        image::EncodeJpeg(image::Image(width, height, {.r = 40, .g = 140, .b = 60, .a = 255}))
            .value());
    image.set_comment("Hogstfelt");
    AttachRaw(name, wire::Encode(image).value());
  }
  void AttachRaw(std::string_view name, std::string data) {
    ASSERT_OK(syncattachments::CreateAttachment(*state()->syncDbs, fixture::kOrders, kHead, name,
                                                std::move(data)));
  }

  // A signature of dark blue strokes on a transparent ground.
  void StoreSignature() {
    image::Image png(400, 120);
    for (int x = 20; x < 380; ++x) {
      for (int dy = -3; dy <= 3; ++dy) png.Set(x, 60 + (x % 40) - 20 + dy, {.b = 120, .a = 255});
    }
    ASSERT_TRUE(SetSignature(env(), state(), image::EncodePng(png).value()).Success);
  }

  fixture::PlannerApp app_;
  standin::StaticFiles files_;
  ScopedSettings settings_{[this](Settings& s) { files_.Configure(s); }};
};

}  // namespace ovra::planner
