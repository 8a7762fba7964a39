#include "model/collection/local_definitions.h"

#include <map>
#include <utility>

#include "base/localconfig/localconfig.h"
#include "base/log/log.h"
#include "base/task/guarded.h"
#include "model/collection/from_layer_info.h"

namespace ovra::model {
namespace {

constexpr Duration kAnswerLifetime = 3s;

struct Answer {
  std::shared_ptr<const LocalDefinition> definition;  // Null when the server had none.
  Duration expires = Duration::min();
};

task::Guarded<std::map<std::string, Answer>>& AnswersByAddress() {
  static auto& answers = *new task::Guarded<std::map<std::string, Answer>>();
  return answers;
}

std::shared_ptr<const LocalDefinition> Fetch(const std::string& address) {
  std::optional<std::string> json = localconfig::FetchFromURL(address, "layer definition");
  if (!json) return nullptr;
  Result<LayerInfoPtr> info = ParseLayerInfo(*json);
  return std::make_shared<const LocalDefinition>(
      LocalDefinition{*std::move(json), std::move(info)});
}

}  // namespace

bool LocalConfigServerInUse() { return !localconfig::LocalConfigServerURL().empty(); }

std::shared_ptr<const LocalDefinition> LocalDefinitionFor(std::string_view collection_name,
                                                          const Clock& clock) {
  const std::string base = localconfig::LocalConfigServerURL();
  if (base.empty()) return nullptr;

  const std::string address = Sprintf("%v/layerdefinitions/%v.json", base, collection_name);
  Answer answer = (*AnswersByAddress().Lock())[address];
  if (clock.Monotonic() >= answer.expires) {
    // Not under the lock: a slow answer about one collection must not hold up the others.
    answer.definition = Fetch(address);
    answer.expires = clock.Monotonic() + kAnswerLifetime;
    (*AnswersByAddress().Lock())[address] = answer;
  }
  return answer.definition;
}

std::optional<std::string> ReadLayerDefFromLocal(std::string_view collection_name) {
  const auto definition = LocalDefinitionFor(collection_name);
  if (!definition) return std::nullopt;
  return definition->json;
}

LayerInfoPtr ReadLayerInfoFromLocal(std::string_view collection_name) {
  const auto definition = LocalDefinitionFor(collection_name);
  if (!definition) return nullptr;
  if (!definition->info) {
    log::Warnf("ReadLayerInfoFromLocal '%v': Unable to unmarshal %v into FeatureLayerInfo: %v",
               collection_name, definition->json, definition->info.error());
    return nullptr;
  }
  return *definition->info;
}

CollectionPtr ReadCollectionFromLocal(std::string_view collection_name) {
  const LayerInfoPtr info = ReadLayerInfoFromLocal(collection_name);
  if (!info) return nullptr;
  const Result<CollectionPtr> col =
      NewCollectionFromFeatureLayerInfo(*info, std::string(collection_name), oqtime::EpochMs());
  if (!col) log::Warnf("Unable to convert %v info to col: %v", collection_name, col.error());
  return col.value_or(nullptr);
}

}  // namespace ovra::model
