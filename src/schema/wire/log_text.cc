/*
 * Prints a message on one line from a cleaned copy, leaving the caller's message as it was. The
 * copy first loses its unknown fields, then a walk by reflection clears the secrets in it and in
 * the messages it holds.
 */
#include "schema/wire/log_text.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/text_format.h>

#include <vector>

namespace ovra::wire {
namespace {

using google::protobuf::FieldDescriptor;

// By this test "accessToken" is a secret and "tokenTypeHint" is not. Bytes fields do not count.
bool IsSecret(const FieldDescriptor& field) {
  const std::string& name = field.name();
  return field.type() == FieldDescriptor::TYPE_STRING &&
         (name == "password" || name == "token" || name.ends_with("Token"));
}

void BlankSecrets(Message& message) {
  const google::protobuf::Reflection& reflection = *message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection.ListFields(message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (IsSecret(*field)) reflection.ClearField(&message, field);
    if (field->type() != FieldDescriptor::TYPE_MESSAGE) continue;
    if (!field->is_repeated()) {
      // ListFields gave set fields alone, so this reaches an existing message and does not create
      // an empty one.
      BlankSecrets(*reflection.MutableMessage(&message, field));
      continue;
    }
    for (int i = 0; i < reflection.FieldSize(message, field); ++i) {
      BlankSecrets(*reflection.MutableRepeatedMessage(&message, field, i));
    }
  }
}

}  // namespace

std::string LogText(const Message& message) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.SetUseUtf8StringEscaping(true);
  std::string text;
  printer.PrintToString(*WithoutSecrets(message), &text);
  // Single-line mode ends the text with a space.
  if (text.ends_with(' ')) text.pop_back();
  return text;
}

std::unique_ptr<Message> WithoutSecrets(const Message& message) {
  std::unique_ptr<Message> copy(message.New());
  copy->CopyFrom(message);
  copy->DiscardUnknownFields();
  BlankSecrets(*copy);
  return copy;
}

}  // namespace ovra::wire
