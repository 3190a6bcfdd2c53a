// The menu of the small button beside the size field: sizes for common
// limits, the split into N segments and the amount of recovery data. Plain
// code, so what the menu offers and checks is tested on any platform; the
// window only shows the items and hands the chosen id back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/resource.h"
#include "texts/texts.h"

namespace parcella {

// A size as the user would type it: the number and the unit index
// (0 KByte, 1 MByte).
struct SizePreset {
  Tx name;
  std::int32_t size;
  std::int32_t unit;
};

// Mail limits count the encoded message: Base64 makes 4 bytes of 3 and
// breaks its lines every 76 characters, so an attachment grows by about
// 37 %. 7000 KByte become 9.81 MB, 17 MByte 24.4 MB, each with room for
// the mail's own text under 10 and 25 MB. A CD-R of 80 minutes holds
// 737,280,000 bytes; 700 MByte (734,003,200) leave room for its file
// system. 2047 MByte is the largest segment the program makes; a FAT32
// stick takes files up to 4 GB.
inline constexpr SizePreset kSizePresets[] = {
    {Tx::PresetMail10, 7000, 0},
    {Tx::PresetMail25, 17, 1},
    {Tx::PresetCd, 700, 1},
    {Tx::PresetLargest, 2047, 1},
};

// The recovery amounts the menu offers besides the default rule: none and
// one to this many segments' worth.
inline constexpr int kMenuRecoveryMax = 3;

// The split into N segments asks for N in this range.
inline constexpr int kMinParts = 1;
inline constexpr int kMaxParts = 99;

struct SizeMenuItem {
  int id = 0;  // 0: a separator
  std::wstring text;
  bool checked = false;
};

// The menu as it is to be shown for the size field's number `size`, the
// unit index `unit` and the recovery setting `recovery` (nothing: the
// default rule). A preset is checked when number and unit match it; a
// recovery amount the menu does not offer gets an item of its own.
std::vector<SizeMenuItem> SizeMenuItems(std::int32_t size, std::int32_t unit, std::optional<std::int32_t> recovery);

// What choosing the item `id` means.
struct SizeMenuChoice {
  enum class Kind { None, Preset, Parts, Recovery };
  Kind kind = Kind::None;
  const SizePreset* preset = nullptr;     // Kind::Preset
  std::optional<std::int32_t> recovery;   // Kind::Recovery; nothing: the default rule
};
// `current` is the recovery setting now, which the item of a value only
// the settings file holds keeps. An id the menu does not have is Kind::None.
SizeMenuChoice SizeMenuChoiceFor(int id, std::optional<std::int32_t> current);

}  // namespace parcella
