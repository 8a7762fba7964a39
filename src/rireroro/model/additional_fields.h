// What the free additional fields of a purchase order mean. Malformed values never fail: they
// read as 0, false or no co-signers. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

#include "base/value/value.h"
#include "rireroro/records/additional_fields.h"

namespace ovra::rireroro {

// A JSON number or a text that holds a whole number; else 0.
int64_t ProductiveForestArea(const AdditionalFields& fields);

// Only a JSON boolean counts; anything else is false.
bool IsAreaCohesiveProductiveArea(const AdditionalFields& fields);
bool IsIrreversiblyReregulated(const AdditionalFields& fields);
bool IsForestOwnerSelfactive(const AdditionalFields& fields);

// The co-signers of the forest-owner contract, in the order of the table's rows.
std::vector<CoSigner> CoSigners(const AdditionalFields& fields);

// Reads {"rows": [{"cells": [{"column": "email", "value": "..."}, ...]}, ...]}. A cell whose
// "value" is no text may have it in "stringVal". A row without an e-mail is no co-signer.
std::vector<CoSigner> parseCoSignersFromTableFormat(const Value& table);

}  // namespace ovra::rireroro
