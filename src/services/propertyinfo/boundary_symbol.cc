/*
 * Builds the line symbol for property boundaries on first use and hands out that same object from
 * then on. Each stroke is converted to a JSON value, and two of them are stacked into one symbol.
 */
#include "services/propertyinfo/boundary_symbol.h"

#include "base/value/json_util.h"

namespace ovra::propertyinfo {
namespace {

Value Stroke(std::vector<double> color, std::vector<featurelayer::CIMSymbolEffect> effects) {
  return ToJsonValue(featurelayer::CIMSymbolLayer{.Type = "CIMSolidStroke",
                                                  .Enable = true,
                                                  .Width = 2,
                                                  .Color = std::move(color),
                                                  .Effects = std::move(effects)})
      .value();
}

featurelayer::Symbol DashedLine() {
  const featurelayer::CIMSymbolEffect dashes{
      .Type = "CIMGeometricEffectDashes", .DashTemplate = {8, 8}, .LineEnding = "HalfPattern"};
  // The first layer is drawn on top, so the dashes must come first: the solid red then shows
  // through their gaps, and in the other order it would cover them.
  return {.Type = "CIMLineSymbol",
          .SymbolLayers = {Stroke({0, 0, 255, 255}, {dashes}), Stroke({255, 0, 0, 255}, {})}};
}

}  // namespace

const featurelayer::Symbol& PropertyBoundarySymbol() {
  // Initialised once even if threads race for it, and not deleted, so the reference stays valid
  // until the process ends.
  static const auto* const symbol = new featurelayer::Symbol(DashedLine());
  return *symbol;
}

}  // namespace ovra::propertyinfo
