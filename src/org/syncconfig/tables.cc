#include "org/syncconfig/tables.h"

namespace ovra::syncconfig {
namespace {

pb::ConfigSyncFilter ToMessage(const Filter& filter) {
  pb::ConfigSyncFilter message;
  message.set_useparentglobalid(filter.by_parent);
  message.set_syncwithoutactivejob(filter.without_active_job);
  for (const Equals& equals : filter.ors) {
    pb::ConfigSyncFilterValue& value = *message.add_ors();
    value.set_attributename(equals.attribute);
    value.set_stringvalue(equals.value);
  }
  return message;
}

pb::ConfigSyncCollection ToMessage(const Row& row, bool is_test) {
  pb::ConfigSyncCollection message;
  message.set_name(row.name);
  message.set_alias(row.alias);
  message.set_appfeature(row.feature);
  if (!row.bucket.empty()) message.set_attachmentsbucket(row.bucket + (is_test ? "-test" : ""));
  message.set_batchsize(row.batch);
  message.set_disablepush((row.flags & kNoPush) != 0);
  message.set_disablepull((row.flags & kNoPull) != 0);
  message.set_disablemap((row.flags & kNoMap) != 0);
  message.set_sendallglobalidstoserver((row.flags & kSendAllIds) != 0);
  message.mutable_indexfields()->Add(row.index.begin(), row.index.end());
  message.mutable_ftsfields()->Add(row.full_text.begin(), row.full_text.end());
  message.set_initialdump(row.initial_dump);
  if (row.filter) *message.mutable_syncfilter() = ToMessage(*row.filter);
  for (const Child& child : row.children) {
    pb::ConfigSyncCollectionChild& relation = *message.add_children();
    relation.set_collectionname(child.collection);
    relation.set_referencefield(child.reference_field);
    relation.set_parentreffield(child.parent_ref_field);
  }
  return message;
}

}  // namespace

void AppendRows(const Table& table, bool is_test, std::vector<pb::ConfigSyncCollection>& to) {
  for (const Row& row : table) to.push_back(ToMessage(row, is_test));
}

}  // namespace ovra::syncconfig
