#include "zedavudav/plantunnel/plan_tunnel.h"

namespace ovra::plantunnel {

void zevireriredareTunnelLogHandler::Handle(const Context&,
                                            const qgistunnel::LogRecord& record) const {
  qgistunnel::WriteToLibraryLog(record, attrs_);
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
