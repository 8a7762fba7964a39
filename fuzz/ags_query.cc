// The local feature server's queries, as the host's map view sends them: the request target, with
// the query's parameters and its where-clause, answered over a small layer of trees.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "base/http/message.h"
#include "model/stored/db_query.h"
#include "store/ags/feature_server.h"
#include "store/queries/as_feature_database.h"
#include "testing/layer_database/layer_database.h"

namespace {

using namespace ovra;

// Provides a single layer, "Trees", and an error for any other name, so queries can reach both
// outcomes.
class Trees final : public model::DbProvider {
 public:
  Trees() {
    constexpr double kX = 260'000;
    constexpr double kY = 6'650'000;
    // Two trees lie about 141 m apart and the third 50 km east, so an extent can take some and
    // leave others. "b" has no age and "c" neither kind nor age, which lets clauses meet absent
    // values.
    layer_.Add("a", {{"kind", "Gran"}, {"owner", "Åse"}, {"age", 40}}, geometry::Point{kX, kY});
    layer_.Add("b", {{"kind", "Furu"}, {"owner", "Per"}}, geometry::Point{kX + 100, kY + 100});
    layer_.Add("c", {{"owner", "Per"}}, geometry::Point{kX + 50'000, kY});
  }

  Result<std::shared_ptr<model::FeatureDatabase>> DatabaseForCollection(
      std::string_view name) const override {
    if (name != "Trees") return Errorf("db for '%v' not found", name);
    return store::AsFeatureDatabase(layer_.shared());
  }

 private:
  fixture::LayerDatabase layer_{fixture::CollectionOf(fixture::DrawableLayer("Point", "Trees")),
                                TextList{"owner"}};
};

const ags::FeatureServer& Server() {
  // Built at the first input and never deleted; all later inputs share it.
  static auto* const server = [] {
    auto* made = new ags::FeatureServer(std::make_shared<Trees>(), "map-client", 0);
    made->AddIncludeField("Trees", "_globalId");
    return made;
  }();
  return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  // The slash is put in front here, so an input starts after it and an empty one asks for "/".
  std::ignore = Server().ServeHTTP({.url = "/" + std::string(target)});
  // The same bytes also go straight to the clause parser, without having to form a query parameter
  // first.
  std::ignore = model::WhereFromString(target);
  return 0;
}
