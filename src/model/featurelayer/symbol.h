// How a layer is drawn: ArcGIS symbols and the renderer that chooses among them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::featurelayer {

struct Symbol {
  std::string Type;
  std::vector<double> Color;
  std::string Style;
  double Size = 0;
  Box<Symbol> Outline;
  double Width = 0;
  double Height = 0;
  std::string URL;
  std::string ImageData;
  std::string ContentType;
  double Angle = 0;
  double XOffset = 0;
  double YOffset = 0;
  Box<Symbol> Inner;       // What a CIM symbol reference refers to.
  ValueList SymbolLayers;  // Free JSON. ToJsonValue() of a CIMSymbolLayer makes one.
};
RECORD(Symbol) = {
    FIELD(Type, "type", kOmitEmpty),
    FIELD(Color, "color", kOmitEmpty),
    FIELD(Style, "style", kOmitEmpty),
    FIELD(Size, "size", kOmitEmpty),
    FIELD(Outline, "outline", kOmitEmpty),
    FIELD(Width, "width", kOmitEmpty),
    FIELD(Height, "height", kOmitEmpty),
    FIELD(URL, "url", kOmitEmpty),
    FIELD(ImageData, "imageData", kOmitEmpty),
    FIELD(ContentType, "contentType", kOmitEmpty),
    FIELD(Angle, "angle", kOmitEmpty),
    FIELD(XOffset, "xoffset", kOmitEmpty),
    FIELD(YOffset, "yoffset", kOmitEmpty),
    FIELD(Inner, "symbol", kOmitEmpty),
    FIELD(SymbolLayers, "symbolLayers", kOmitEmpty),
};

struct CIMSymbolEffect {
  std::string Type;
  std::vector<double> DashTemplate;
  std::string LineEnding;
  double OffsetAlongLine = 0;
};
RECORD(CIMSymbolEffect) = {
    FIELD(Type, "type", kOmitEmpty),
    FIELD(DashTemplate, "dashTemplate", kOmitEmpty),
    FIELD(LineEnding, "lineEnding", kOmitEmpty),
    FIELD(OffsetAlongLine, "offsetAlongLine", kOmitEmpty),
};

struct CIMSymbolLayer {
  std::string Type;
  bool Enable = false;
  double Width = 0;
  std::vector<double> Color;
  std::vector<CIMSymbolEffect> Effects;
};
RECORD(CIMSymbolLayer) = {
    FIELD(Type, "type", kOmitEmpty),       FIELD(Enable, "enable", kOmitEmpty),
    FIELD(Width, "width", kOmitEmpty),     FIELD(Color, "color", kOmitEmpty),
    FIELD(Effects, "effects", kOmitEmpty),
};

// One entry of a unique-value renderer.
struct UniqueValueInfos {
  std::string Label;
  ovra::Value Value;  // The attribute value that it stands for, usually a text or a number.
  featurelayer::Symbol Symbol;
  std::optional<featurelayer::Symbol> CimSymbol;  // A richer symbol that takes its place.
  std::string Description;

  // The JSON text of CimSymbol if there is one, else of Symbol; "" if it cannot be written.
  std::string SymbolJson() const;
};
RECORD(UniqueValueInfos) = {
    FIELD(Label, "label"),
    FIELD(Value, "value"),
    FIELD(Symbol, "symbol"),
    FIELD(CimSymbol, "cimSymbol", kOmitEmpty),
    FIELD(Description, "description"),
};

struct Renderer {
  std::string Type;
  std::string Field1;  // The only one of the three that takes part in styling.
  std::string Field2;
  std::string Field3;
  std::string DefaultLabel;
  std::optional<featurelayer::Symbol> DefaultSymbol;
  std::optional<featurelayer::Symbol> Symbol;
  std::string FieldDelimiter;
  std::vector<featurelayer::UniqueValueInfos> UniqueValueInfos;
};
RECORD(Renderer) = {
    FIELD(Type, "type"),
    FIELD(Field1, "field1", kOmitEmpty),
    FIELD(Field2, "field2", kOmitEmpty),
    FIELD(Field3, "field3", kOmitEmpty),
    FIELD(DefaultLabel, "defaultLabel", kOmitEmpty),
    FIELD(DefaultSymbol, "defaultSymbol", kOmitEmpty),
    FIELD(Symbol, "symbol", kOmitEmpty),
    FIELD(FieldDelimiter, "fieldDelimiter", kOmitEmpty),
    FIELD(UniqueValueInfos, "uniqueValueInfos", kOmitEmpty),
};

// Puts each entry's CimSymbol in the place of its Symbol, which is where a map looks.
void PreferCimSymbols(Renderer& renderer);

struct DrawingInfo {
  featurelayer::Renderer Renderer;
  std::vector<ValueMap> LabelingInfo;
  int64_t Transparency = 0;
};
RECORD(DrawingInfo) = {
    FIELD(Renderer, "renderer"),
    FIELD(LabelingInfo, "labelingInfo"),
    FIELD(Transparency, "transparency"),
};

}  // namespace ovra::featurelayer
