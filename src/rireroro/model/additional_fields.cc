/*
 * Turns the loosely typed fields of an order into numbers, flags and co-signers. The readers look
 * a key up through Field and then test the value's type, so a missing key and a value of the wrong
 * type end in the same default. Co-signers come from a nested table, walked row by row, with
 * ReadCell filling one signer from the cells of its row.
 */
#include "rireroro/model/additional_fields.h"

#include <string>
#include <string_view>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"

namespace ovra::rireroro {
namespace {

// The pointer refers into `fields`, so it holds only while that map lives and is not changed.
const Value* Field(const AdditionalFields& fields, std::string_view key) {
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : &it->second;
}

// Logs "SD <key> <value>" when the flag is set as a boolean, else "SD NO <key>".
bool Flag(const AdditionalFields& fields, std::string_view key) {
  const Value* value = Field(fields, key);
  // The texts "true" and the number 1 are not booleans, so they are logged and answered as if the
  // key were absent.
  if (value != nullptr && value->IfBool() != nullptr) {
    log::Debugf("SD %v %v", key, *value->IfBool());
    return *value->IfBool();
  }
  log::Debugf("SD NO %v", key);
  return false;
}

// A cell's text member, or empty.
std::string_view TextOf(const Value& cell, std::string_view key) {
  const Value* value = cell.Find(key);
  return value != nullptr && value->IfText() != nullptr ? std::string_view(*value->IfText())
                                                        : std::string_view();
}

// Cells may come in any order. A later cell for the same column replaces the earlier one, and an
// unknown column changes nothing.
void ReadCell(const Value& cell, CoSigner& signer) {
  if (cell.IfMap() == nullptr) return;
  const std::string_view column = TextOf(cell, "column");
  const Value* value = cell.Find("value");
  // An empty text in "value" still counts as text, so "stringVal" is read only when "value" is
  // missing or of another type.
  const std::string_view text = value != nullptr && value->IfText() != nullptr
                                    ? std::string_view(*value->IfText())
                                    : TextOf(cell, "stringVal");
  // Trimming comes before storing so that an e-mail of blanks alone ends up empty and its row is
  // dropped.
  const std::string trimmed(text::TrimSpace(text));
  if (column == "email") {
    signer.Email = trimmed;
  } else if (column == "name") {
    signer.Name = trimmed;
  } else if (column == "phone") {
    signer.Phone = trimmed;
  }
}

}  // namespace

int64_t ProductiveForestArea(const AdditionalFields& fields) {
  if (const Value* value = Field(fields, kProductiveForestAreaKey)) {
    // Going through text lets 12 and "12" share one path; 12.5 and " 12" do not parse and give 0.
    if (auto number = text::ParseInt(value->String())) {
      log::Debugf("SD productiveForestArea %v", *number);
      return *number;
    }
  }
  log::Debugf("SD NO productiveForestArea");
  return 0;
}

bool IsAreaCohesiveProductiveArea(const AdditionalFields& fields) {
  return Flag(fields, kIsAreaCohesiveProductiveAreaKey);
}

bool IsIrreversiblyReregulated(const AdditionalFields& fields) {
  return Flag(fields, kIrreversiblyReregulatedKey);
}

bool IsForestOwnerSelfactive(const AdditionalFields& fields) {
  return Flag(fields, kIsForestOwnerSelfactiveKey);
}

std::vector<CoSigner> CoSigners(const AdditionalFields& fields) {
  const Value* table = Field(fields, kCoSignersKey);
  if (table == nullptr) return {};
  return parseCoSignersFromTableFormat(*table);
}

std::vector<CoSigner> parseCoSignersFromTableFormat(const Value& table) {
  std::vector<CoSigner> signers;
  const Value* rows = table.Find("rows");
  if (rows == nullptr || rows->IfList() == nullptr) return signers;
  for (const Value& row : *rows->IfList()) {
    const Value* cells = row.Find("cells");
    // A malformed row is passed over without ending the walk, so the rows after it still count.
    if (cells == nullptr || cells->IfList() == nullptr) continue;
    CoSigner signer;
    for (const Value& cell : *cells->IfList()) ReadCell(cell, signer);
    // Checked only after the whole row is read, since the e-mail may be in its last cell.
    if (!signer.Email.empty()) signers.push_back(std::move(signer));
  }
  return signers;
}

}  // namespace ovra::rireroro
