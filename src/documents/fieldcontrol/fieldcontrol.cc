#include "documents/fieldcontrol/fieldcontrol.h"

#include "base/format/format.h"

namespace ovra::fieldcontrol {
namespace {

// The two supported forms, by the whole name's length: two characters of company prefix, the
// planning mark, the torso and the four characters of "Geom".
struct Form {
  size_t length;
  std::string_view torso;
};
constexpr Form kForms[] = {{15, "Planting"}, {19, "Ungskogpleie"}};

constexpr size_t kPrefixLength = 2;
constexpr size_t kTorsoStart = 3;
constexpr size_t kEndingLength = 4;

}  // namespace

std::optional<Setup> SetupForSkogkulturGeom(std::string_view global_id,
                                            std::string_view collection_name, bool ongoing) {
  if (collection_name.size() < kTorsoStart + kEndingLength) return std::nullopt;
  const std::string_view prefix = collection_name.substr(0, kPrefixLength);
  const std::string_view torso =
      collection_name.substr(kTorsoStart, collection_name.size() - kTorsoStart - kEndingLength);
  bool supported = false;
  for (const Form& form : kForms) {
    supported |= collection_name.size() == form.length && torso == form.torso;
  }
  if (!supported) return std::nullopt;

  const std::string_view state = ongoing ? "Ongoing" : "Completed";
  // Ulvmark keeps the control of its plantings in the end-report collection.
  const std::string collection = prefix == "UM" && torso == "Planting"
                                     ? Sprintf("%v%v%v", prefix, "Sluttrapport", torso)
                                     : Sprintf("%v%v%v", prefix, "POvrakontroll", torso);
  return Setup{.ReportCollection = collection,
               .ReportGlobalID = Sprintf("%v_%v_%v", global_id, torso, state),
               .TemplateName = Sprintf("Ovrakontroll%v", state)};
}

}  // namespace ovra::fieldcontrol
