#include "base/log/log.h"
#include "zedavudav/plantunnel/plan_tunnel.h"

namespace ovra::plantunnel {
namespace {

// The tunnel's levels are debug -4, info 0, warn 4 and error 8, with room between them.
log::Level LevelOf(int level) {
  if (level < qgistunnel::kLevelInfo) return log::Level::kDebug;
  if (level < qgistunnel::kLevelWarn) return log::Level::kInfo;
  if (level < qgistunnel::kLevelError) return log::Level::kWarn;
  return log::Level::kError;
}

}  // namespace

void zevireriredareTunnelLogHandler::Handle(const Context&,
                                            const qgistunnel::LogRecord& record) const {
  std::string text = record.Message;
  for (const auto* attrs : {&attrs_, &record.Attrs}) {
    for (const qgistunnel::LogAttr& attr : *attrs) text += Sprintf(" %s=%s", attr.Key, attr.Value);
  }
  log::Write(LevelOf(record.Level), text);
}

std::shared_ptr<const qgistunnel::LogHandler> zevireriredareTunnelLogHandler::WithAttrs(
    std::vector<qgistunnel::LogAttr> attrs) const {
  std::vector<qgistunnel::LogAttr> all = attrs_;
  all.insert(all.end(), std::make_move_iterator(attrs.begin()),
             std::make_move_iterator(attrs.end()));
  return std::make_shared<zevireriredareTunnelLogHandler>(std::move(all));
}

std::shared_ptr<const qgistunnel::LogHandler> zevireriredareTunnelLogHandler::WithGroup(
    std::string_view) const {
  return std::make_shared<zevireriredareTunnelLogHandler>(attrs_);
}

}  // namespace ovra::plantunnel
