// The forest fund's one-digit codes for the texts that the silviculture forms store, the species
// groups that split plant counts into spruce, pine and broadleaf, and the request fields that may
// be zero or empty. The tables are constant data; any thread may read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovra::skogfond {

// Each code is a text "1" to "9", typed after the request field that carries it.
using Arbeidskraft = std::string;
using Bonitet = std::string;
using Groftetype = std::string;
using MetodeMarkberedning = std::string;
using MarkslagType = std::string;
using PlantingEtterMarkberedning = std::string;
using TetthetEtterSupplering = std::string;
using TiltakSkogskade = std::string;
using TorvmarksType = std::string;
using Treslag = std::string;
using Hovedkode = std::string;
using Hoh = std::string;

// "7" (mixed) when both texts are given; otherwise the first looked up without regard to case.
// The second text is never looked up itself.
std::optional<Treslag> TreslagCodeFromString(std::string_view tree_kind,
                                             std::string_view tree_kind_2);

// Exact comparison; empty when the text is not a key.
MarkslagType MarkslagCodeFromString(std::string_view markslag);
// Without regard to case; empty when the text is not a key.
Bonitet BonitetCodeFromString(std::string_view bonitet);
// Exact comparison; empty when the text is not a key.
MetodeMarkberedning MetodeMarkberedningCodeFromString(std::string_view method);

// The code lists that are written directly or copied, for reference.
PlantingEtterMarkberedning PlantingEtterMarkberedningCode(std::string_view text);
TetthetEtterSupplering TetthetEtterSuppleringCode(std::string_view text);
Arbeidskraft ArbeidskraftCode(std::string_view text);
Groftetype GroftetypeCode(std::string_view text);
TorvmarksType TorvmarksTypeCode(std::string_view text);
TiltakSkogskade TiltakSkogskadeCode(std::string_view text);

// Species groups, compared exactly.
bool IsSpruce(std::string_view tree_kind);     // antall_gran
bool IsPine(std::string_view tree_kind);       // antall_furu
bool IsBroadleaf(std::string_view tree_kind);  // antall_lauv

// Request fields whose value may be zero or empty.
bool MayBeEmpty(std::string_view request_key);

}  // namespace ovra::skogfond
