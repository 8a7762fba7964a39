// The screen that is a grid of cards. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/value/record.h"
#include "devadav/documents/intent.h"
#include "devadav/documents/list.h"

namespace ovra::appdoc {

using ButtonType = std::string;
// A button's type is plain text, so one that is neither of these is carried as it is.
inline constexpr char kRegularButton[] = "regular";
inline constexpr char kOutlineButton[] = "outline";

struct Button {
  std::string Name;
  std::string Icon;
  ButtonType Type;
  // Qualified because the member is named like its type. The key has no kOmitEmpty, so it is
  // written for a button without an intent too.
  Box<appdoc::Intent> Intent;
};
RECORD(Button, kExactKeys) = {
    FIELD(Name, "name"),
    FIELD(Icon, "icon"),
    FIELD(Type, "type"),
    FIELD(Intent, "intent"),
};

// Has no intent, so there is nothing for a tap to do; `ClickableCard` adds one, and an icon.
struct NonClickableCard {
  std::string Title;
  std::string SubTitle;
};
RECORD(NonClickableCard, kExactKeys) = {
    FIELD(Title, "title"),
    FIELD(SubTitle, "subTitle"),
};

struct ClickableCard {
  std::string Title;
  std::string SubTitle;
  std::string Icon;
  Box<appdoc::Intent> Intent;
};
RECORD(ClickableCard, kExactKeys) = {
    FIELD(Title, "title"),
    FIELD(SubTitle, "subTitle"),
    FIELD(Icon, "icon"),
    FIELD(Intent, "intent"),
};

struct CountListItem {
  std::string Title;
  std::string SubTitle;
  std::string Icon;
  // A count of 0 is written, whereas an empty badge colour is left out.
  int64_t Count = 0;
  std::string BadgeColor;
};
RECORD(CountListItem, kExactKeys) = {
    FIELD(Title, "title"),
    FIELD(SubTitle, "subTitle"),
    FIELD(Icon, "icon"),
    FIELD(Count, "count"),
    FIELD(BadgeColor, "badgeColor", kOmitEmpty),
};

struct KeyValueListItem {
  std::string Key;
  std::string Value;
};
RECORD(KeyValueListItem, kExactKeys) = {
    FIELD(Key, "key"),
    FIELD(Value, "value"),
};

// A struct for a single text, which lets it be one of the optional kinds of card below, like the
// others.
struct SectionHeader {
  std::string Title;
};
RECORD(SectionHeader, kExactKeys) = {
    FIELD(Title, "title"),
};

// Holds one card.
struct AdvancedGridSectionItem {
  // Written even when 0, beside whichever card the item holds.
  int32_t Weight = 0;
  // The kind of card is told by which of these is present, as the absent ones leave no key. The
  // type does not stop two from being set, so whoever fills an item must set one.
  std::optional<appdoc::Button> Button;
  std::optional<appdoc::NonClickableCard> NonClickableCard;
  std::optional<appdoc::ClickableCard> ClickableCard;
  std::optional<appdoc::CountListItem> CountListItem;
  std::optional<appdoc::KeyValueListItem> KeyValueListItem;
  std::optional<appdoc::SectionHeader> SectionHeader;
};
RECORD(AdvancedGridSectionItem, kExactKeys) = {
    FIELD(Weight, "weight"),
    FIELD(Button, "button", kOmitEmpty),
    FIELD(NonClickableCard, "nonClickableCard", kOmitEmpty),
    FIELD(ClickableCard, "clickableCard", kOmitEmpty),
    FIELD(CountListItem, "countListItem", kOmitEmpty),
    FIELD(KeyValueListItem, "keyValueListItem", kOmitEmpty),
    FIELD(SectionHeader, "sectionHeader", kOmitEmpty),
};

struct AdvancedGrid {
  int32_t MaxWeight = 0;
  bool BrandBackground = false;
  // The key is written even without items, and a List keeps an absent list apart from an empty
  // one.
  List<AdvancedGridSectionItem> Items;
};
RECORD(AdvancedGrid, kExactKeys) = {
    FIELD(MaxWeight, "maxWeight"),
    FIELD(BrandBackground, "brandBackground"),
    FIELD(Items, "items"),
};

}  // namespace ovra::appdoc
