#include "native_bridge/dispatch/dispatcher.h"

#include <stdexcept>

#include "base/text/strings.h"
#include "native_bridge/dispatch/request_log.h"
#include "schema/wire/wire.h"

namespace ovra::native_bridge {
namespace {

using google::protobuf::Message;

Result<std::unique_ptr<Message>> DecodeRequest(const Message& prototype, std::string_view bytes) {
  std::unique_ptr<Message> request(prototype.New());
  const auto* type = prototype.GetDescriptor();
  if (type != svc::EmptyRequest::descriptor()) {
    RETURN_IF_ERROR(wire::Decode(bytes, *request), "failed to unmarshal *%s",
                    text::TrimPrefix(type->full_name(), "main."));
  }
  return request;
}

}  // namespace

Dispatcher::Dispatcher() {
  const auto* service = svc::EmptyRequest::descriptor()->file()->FindServiceByName("Service");
  auto* messages = google::protobuf::MessageFactory::generated_factory();
  for (int i = 0; i < service->method_count(); ++i) {
    const auto* method = service->method(i);
    operations_[method->name()] = {
        .request_prototype = messages->GetPrototype(method->input_type()),
        .reply_type = method->output_type(),
    };
  }
}

Result<std::optional<Reply>> Dispatcher::Do(const Context& ctx, std::string_view method,
                                            std::string_view request) const {
  const auto found = operations_.find(method);
  if (found == operations_.end()) return Errorf("unknown method %v", method);
  const Operation& operation = found->second;

  ASSIGN_OR_RETURN(const auto decoded, DecodeRequest(*operation.request_prototype, request));
  RETURN_IF_ERROR(ctx.Err());
  if (!operation.handler) return Errorf("operation %v is not available", method);

  LogRequest(method, *decoded);
  return operation.handler(ctx, *decoded);
}

void Dispatcher::SetHandler(std::string_view name, const Descriptor* request_type,
                            const Descriptor* reply_type, Handler handler) {
  const auto found = operations_.find(name);
  if (found == operations_.end() ||
      found->second.request_prototype->GetDescriptor() != request_type ||
      found->second.reply_type != reply_type) {
    throw std::logic_error(Sprintf("the service declares no %s(%s) that returns %s", name,
                                   request_type->full_name(), reply_type->full_name()));
  }
  found->second.handler = std::move(handler);
}

}  // namespace ovra::native_bridge
