#include "native_bridge/dispatch/request_log.h"

#include <algorithm>
#include <string>

#include "base/log/log.h"

namespace ovra::native_bridge {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// An operation whose line is not simply its name. One without a text has no line.
struct SpecialLine {
  std::string_view operation;
  std::string_view text;
  std::string_view field;  // Of the request; its value follows the text.
};

constexpr SpecialLine kSpecialLines[] = {
    {"SetTimeZoneFromUTCOffset", "SetTimeZoneFromUTCOffset ", "value"},
    {"Impersonate", "Impersonate impersonate=", "success"},
    {"SetCurrentZedaVudavOrganisation", "SetCurrentZedaVudavOrganisation orgNum=", "orgNum"},
    {"GetContractors", "GetContractors orgNum=", "orgNum"},
    {"OrgAdminSetCurrentOrgNum", "OrgAdminSetCurrentOrgNum orgNum=", "value"},
    {"SavePBOrganization", "SavePBOrganization orgNum=", "orgNum"},
    {"DeleteBox", "DeleteBox boxId=", "value"},
    {"DeleteTeamById", "DeleteTeamById teamId=", "value"},
    {"DeleteTeamMember", "DeleteTeamMember memberId=", "value"},
    {"NewFeature", "NewFeature collection=", "featureCollection"},
    {"FeatureForGlobalId", "FeatureForGlobalId globalId=", "globalId"},
    {"AliasForCollection", "AliasForCollection collection=", "value"},
    {"GetTable", "GetTableWithContext"},
    {"GetDevavuzBuild"},
    {"ZevireriredareShouldShow"},
    {"GetExportReportsTable"},
    {"GetExportReportsFile"},
    {"GetExportReportsPeriodOptions"},
};

std::string FieldText(const Message& request, std::string_view name) {
  const FieldDescriptor* field = request.GetDescriptor()->FindFieldByName(std::string(name));
  if (field == nullptr) return "";
  const auto& reflection = *request.GetReflection();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_BOOL:
      return Sprint(reflection.GetBool(request, field));
    case FieldDescriptor::CPPTYPE_INT64:
      return Sprint(reflection.GetInt64(request, field));
    default:
      return reflection.GetString(request, field);
  }
}

}  // namespace

void LogRequest(std::string_view operation, const Message& request) {
  const auto* line = std::ranges::find(kSpecialLines, operation, &SpecialLine::operation);
  if (line == std::end(kSpecialLines)) {
    log::Debug(operation);
  } else if (!line->text.empty()) {
    log::Debugf("%s%s", line->text, FieldText(request, line->field));
  }
}

}  // namespace ovra::native_bridge
