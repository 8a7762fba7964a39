// A production file as the field-box data server stores it: one row for each box and path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "schema/json/message_json.h"
#include "schema/messages/messages.h"

namespace ovra::fieldbox {

using SettingsSlice = std::vector<pb::PBSetting>;

// The value of the first setting with that id, else its default, else false.
bool GetBool(const SettingsSlice& settings, std::string_view id);

// Gives the first setting with that id a value, or adds a setting.
void SetBool(SettingsSlice& settings, std::string_view id, bool value);

// The order that the file belongs to. It holds a token: do not log it.
struct FileMeta {
  std::string OrderId;
  int64_t OrderNum = 0;
  int64_t SellerPartyVsysNum = 0;
  std::string SellerPartyOrgNum;
  std::string SellerPartyName;
  int64_t BuyerPartyVsysNum = 0;
  std::string BuyerPartyOrgNum;
  std::string BuyerPartyName;
  std::string SenderEmail;
  std::string EndpointUrl;
  std::string Token;
  std::string OrgNum;
  std::string PreProcessor;
  SettingsSlice Settings;
};
RECORD(FileMeta) = {
    FIELD(OrderId, "orderId"),
    FIELD(OrderNum, "orderNum"),
    FIELD(SellerPartyVsysNum, "sellerPartyVsysNum"),
    FIELD(SellerPartyOrgNum, "sellerPartyOrgNum"),
    FIELD(SellerPartyName, "sellerPartyName"),
    FIELD(BuyerPartyVsysNum, "buyerPartyVsysNum"),
    FIELD(BuyerPartyOrgNum, "buyerPartyOrgNum"),
    FIELD(BuyerPartyName, "buyerPartyName"),
    FIELD(SenderEmail, "senderEmail"),
    FIELD(EndpointUrl, "endpointUrl"),
    FIELD(Token, "token"),
    FIELD(OrgNum, "orgNum"),
    FIELD(PreProcessor, "preProcessor"),
    FIELD(Settings, "settings", kOmitEmpty),
};

struct File {
  std::string Ssid;
  std::string Path;
  std::string ModDato;  // When it was last changed.
  std::string Format;   // Of Data, such as "gzip b64".
  std::string Data;
  FileMeta Meta;
};
RECORD(File) = {
    FIELD(Ssid, "ssid"),     FIELD(Path, "path"), FIELD(ModDato, "mod_dato"),
    FIELD(Format, "format"), FIELD(Data, "data"), FIELD(Meta, "meta"),
};

}  // namespace ovra::fieldbox
