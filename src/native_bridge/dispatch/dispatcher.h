// From an operation's name and request bytes to its handler, and from its answer to the reply.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error/error.h"
#include "base/task/context.h"
#include "native_bridge/boundary/reply.h"
#include "schema/messages/messages.h"
#include "schema/wire/pieces.h"

namespace ovra::native_bridge {

// The table of operations. It has a row for each one that the service in zedavudav_grpc.proto
// declares, and Serve gives a row its handler:
//
//   dispatcher.Serve("GetDevavuzBuild", GetDevavuzBuild);
//   dispatcher.Serve("GetUser", service, &Zedavudav::GetUser);
//
// A handler takes the request message, or nothing where that is an EmptyRequest. One that can be
// cancelled while it runs takes a `const Context&` before the request. It answers the reply message
// or a Result of it, and a Result of an optional if it may succeed without any reply. In place of
// the message it may answer its encoding, as wire::Encoded of the message's type.
//
// Fill the table on one thread. After that any number of threads may call Do.
class Dispatcher {
 public:
  Dispatcher();

  // A name or a message type that differs from the service's is a bug, and throws logic_error.
  template <class Function>
  void Serve(std::string_view name, Function handler) {
    Bind(name, std::function(std::move(handler)));
  }

  // The same for a method of `owner`, which the table keeps alive.
  template <class Owner, class Class, class Answer, class... Args>
  void Serve(std::string_view name, std::shared_ptr<Owner> owner,
             Answer (Class::*method)(Args...)) {
    Serve(name,
          [=](Args... args) -> Answer { return (*owner.*method)(std::forward<Args>(args)...); });
  }
  template <class Owner, class Class, class Answer, class... Args>
  void Serve(std::string_view name, std::shared_ptr<Owner> owner,
             Answer (Class::*method)(Args...) const) {
    Serve(name,
          [=](Args... args) -> Answer { return (*owner.*method)(std::forward<Args>(args)...); });
  }

  // Decodes the request, refuses it if `ctx` has ended, and answers the handler's reply or its
  // error unchanged. An operation without a handler fails as not available.
  Result<std::optional<Reply>> Do(const Context& ctx, std::string_view method,
                                  std::string_view request) const;

 private:
  using Message = google::protobuf::Message;
  using Descriptor = google::protobuf::Descriptor;
  using Answered = Result<std::optional<Reply>>;
  using Handler = std::function<Answered(const Context&, Message& request)>;

  struct Operation {
    const Message* request_prototype;
    const Descriptor* reply_type;
    Handler handler;
  };

  // The reply message in a handler's answer.
  template <class Answer>
  static const Descriptor* ReplyType() {
    if constexpr (std::is_base_of_v<Message, Answer>) {
      return Answer::descriptor();
    } else if constexpr (requires { typename Answer::MessageType; }) {
      return Answer::MessageType::descriptor();
    } else {
      return ReplyType<typename Answer::value_type>();
    }
  }

  // The reply in a handler's answer. A message that the handler owns no more is moved into the
  // reply; one that it answers by reference is not copied, and must stay unchanged until it is
  // encoded.
  template <class Answer>
  static Answered ReplyOf(Answer&& answer) {
    using Type = std::remove_cvref_t<Answer>;
    if constexpr (std::is_base_of_v<Message, Type>) {
      if constexpr (std::is_lvalue_reference_v<Answer>) {
        return Reply(std::shared_ptr<const Message>(std::shared_ptr<const Message>(), &answer));
      } else {
        return Reply(std::make_shared<const Type>(std::move(answer)));
      }
    } else if constexpr (requires { typename Type::MessageType; }) {
      return Reply(std::forward<Answer>(answer).pieces);
    } else {
      if constexpr (requires { answer.error(); }) {
        if (!answer) return answer.error();
      } else if (!answer) {
        return std::nullopt;
      }
      return ReplyOf(*std::forward<Answer>(answer));
    }
  }

  // The shorter forms of handler are reduced to the first.
  template <class Answer, class Request>
  void Bind(std::string_view name, std::function<Answer(const Context&, Request)> handler) {
    using Type = std::remove_cvref_t<Request>;
    SetHandler(name, Type::descriptor(), ReplyType<std::remove_cvref_t<Answer>>(),
               [handler = std::move(handler)](const Context& ctx, Message& request) {
                 return ReplyOf(handler(ctx, std::forward<Request>(static_cast<Type&>(request))));
               });
  }
  template <class Answer, class Request>
  void Bind(std::string_view name, std::function<Answer(Request)> handler) {
    Serve(name, [handler = std::move(handler)](const Context&, Request request) -> Answer {
      return handler(std::forward<Request>(request));
    });
  }
  template <class Answer>
  void Bind(std::string_view name, std::function<Answer()> handler) {
    Serve(name, [handler = std::move(handler)](const Context&, const svc::EmptyRequest&) -> Answer {
      return handler();
    });
  }

  void SetHandler(std::string_view name, const Descriptor* request_type,
                  const Descriptor* reply_type, Handler handler);

  std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace ovra::native_bridge
