/*
 * Borrows the rewriter held by the login's feature server to find symbols for features that did
 * not come through a map query. Both apply functions hand their point features to
 * raravadadedSymbolsForPointFeatures, which resolves the user's organisations and lets the
 * rewriter choose, and then copy the JSON back. An empty map is the answer to every obstacle, so a
 * feature without an entry is left as it was.
 */
#include "devadav/joblayer/feature_symbols.h"

#include <memory>
#include <string>
#include <vector>

#include "auth/user/user.h"
#include "base/log/log.h"
#include "devadav/joblayer/measures.h"
#include "model/collection/value_texts.h"
#include "org/companies/registry.h"

namespace ovra::joblayer {
namespace {

// Null without a server, and also when the server's response rewriter is of another class or
// unset. The shared pointer keeps the rewriter alive while the caller uses it.
std::shared_ptr<const raravadadedMapRewriter> InstalledRewriter(const appstate::Login& login) {
  if (!login.FeatureServer) return nullptr;
  return std::dynamic_pointer_cast<const raravadadedMapRewriter>(
      login.FeatureServer->ResponseRewriter());
}

}  // namespace

SymbolsByGlobalId raravadadedSymbolsForPointFeatures(const appstate::Snapshot& app,
                                                     std::string_view collection,
                                                     std::span<const model::PointFeature> points) {
  const auto rewriter = InstalledRewriter(app.login());
  // These tests come before the user is resolved, so that other collections and empty lists cost
  // no lookup that may go to the web.
  if (!collection.ends_with(kJobsSuffix) || points.empty() || !rewriter) return {};

  const Result<pb::PBUser> me = auth::GetMe(app.auth(), cache::kCacheThenWeb);
  if (!me) {
    log::Warnf("RAravadaded symbol rewrite: unable to resolve user: %v", me.error());
    return {};
  }
  const std::vector<std::string> org_nums = auth::OrgNumsOf(*me);
  return rewriter->SymbolJSONForFeatures(collection, points, org_nums,
                                         companies::isCollectionOwner(org_nums, collection));
}

void applyRaravadadedIdentifySymbols(const appstate::Snapshot& app, std::string_view collection,
                                     std::span<identify::StyledFeature> features) {
  if (!collection.ends_with(kJobsSuffix)) return;
  model::PointFeatures points;
  for (const identify::StyledFeature& styled : features) {
    if (const auto* point = styled.Feature.As<model::PointFeature>()) points.push_back(*point);
  }
  const SymbolsByGlobalId symbols = raravadadedSymbolsForPointFeatures(app, collection, points);
  // Matches by global id and not by position, since `points` leaves out features of other geometry
  // and can be shorter than `features`.
  for (identify::StyledFeature& styled : features) {
    const auto symbol = symbols.find(GlobalIdOf(styled.Feature.GetAttributes()));
    if (symbol != symbols.end()) styled.EsriSymbol = symbol->second;
  }
}

void applyRaravadadedPBFeatureSymbol(const appstate::Snapshot& app, std::string_view collection,
                                     const model::Collection& col, pb::PBFeature& feature) {
  if (!collection.ends_with(kJobsSuffix)) return;
  const model::PointFeature job = {.Attributes = model::FeatureAttributes(col, feature.values())};
  const SymbolsByGlobalId symbols = raravadadedSymbolsForPointFeatures(app, collection, {&job, 1});
  // One job went in, so the map holds at most one entry and the first is that job's.
  if (!symbols.empty()) feature.set_esrisymboljson(symbols.begin()->second);
}

}  // namespace ovra::joblayer
