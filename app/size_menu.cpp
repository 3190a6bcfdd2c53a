/*
 * Builds the size button's menu as a list of items and turns a chosen id back into its meaning.
 * Both directions compute ids from the same bases, so a change to the numbering in one must be
 * made in the other. Nothing is kept between the calls; the caller passes the recovery setting to
 * each.
 */
#include "app/size_menu.h"

#include <iterator>

#include "app/run_texts.h"

namespace parcella {
namespace {

std::wstring Recovery(const std::wstring& amount) { return Format(Tx::MenuRecovery, {amount}); }

std::wstring Segments(std::int32_t n) { return SegmentCountText(static_cast<std::size_t>(n)); }

std::wstring UnitName(std::int32_t unit) { return unit == 0 ? L"KByte" : L"MByte"; }

// An empty setting counts as offered because the automatic item stands for it.
bool Offered(std::optional<std::int32_t> recovery) {
  return !recovery || (*recovery >= 0 && *recovery <= kMenuRecoveryMax);
}

}  // namespace

std::vector<SizeMenuItem> SizeMenuItems(std::int32_t size, std::int32_t unit, std::optional<std::int32_t> recovery) {
  std::vector<SizeMenuItem> items;
  for (std::size_t i = 0; i < std::size(kSizePresets); ++i) {
    const SizePreset& preset = kSizePresets[i];
    // The tab puts the size into the menu's right column.
    items.push_back({IDM_PRESET_FIRST + static_cast<int>(i),
                     Text(preset.name) + L"\t" + std::to_wstring(preset.size) + L" " + UnitName(preset.unit),
                     preset.size == size && preset.unit == unit});
  }
  items.push_back({});
  items.push_back({IDM_PARTS, Text(Tx::MenuParts), false});
  items.push_back({});
  items.push_back({IDM_RECOVERY_AUTO, Recovery(Text(Tx::RecoveryAutomatic)), !recovery});
  // An empty optional never equals 0, so this and the automatic item are not both checked.
  items.push_back({IDM_RECOVERY_NONE, Recovery(Text(Tx::RecoveryNone)), recovery == 0});
  for (std::int32_t n = 1; n <= kMenuRecoveryMax; ++n) {
    items.push_back({IDM_RECOVERY_FIRST + n - 1, Recovery(Segments(n)), recovery == n});
  }
  // With a setting of 5 no item above is checked, so this one shows it; an empty setting never
  // gets here, which makes the dereference valid.
  if (!Offered(recovery)) {
    items.push_back({IDM_RECOVERY_OTHER, Recovery(Format(Tx::RecoveryFromFile, {Segments(*recovery)})), true});
  }
  return items;
}

SizeMenuChoice SizeMenuChoiceFor(int id, std::optional<std::int32_t> current) {
  SizeMenuChoice choice;
  const int preset = id - IDM_PRESET_FIRST;
  if (preset >= 0 && preset < static_cast<int>(std::size(kSizePresets))) {
    choice.kind = SizeMenuChoice::Kind::Preset;
    // Points into the constant table, so it stays valid after the call.
    choice.preset = &kSizePresets[preset];
  } else if (id == IDM_PARTS) {
    choice.kind = SizeMenuChoice::Kind::Parts;
  } else if (id == IDM_RECOVERY_AUTO) {
    // The recovery field stays empty, which selects the default rule.
    choice.kind = SizeMenuChoice::Kind::Recovery;
  } else if (id == IDM_RECOVERY_NONE) {
    choice.kind = SizeMenuChoice::Kind::Recovery;
    choice.recovery = 0;
  } else if (id >= IDM_RECOVERY_FIRST && id < IDM_RECOVERY_FIRST + kMenuRecoveryMax) {
    choice.kind = SizeMenuChoice::Kind::Recovery;
    // Undoes the n - 1 of the menu: the third amount has offset 2 and gives 3.
    choice.recovery = id - IDM_RECOVERY_FIRST + 1;
  } else if (id == IDM_RECOVERY_OTHER && !Offered(current)) {
    choice.kind = SizeMenuChoice::Kind::Recovery;
    choice.recovery = current;
  }
  return choice;
}

}  // namespace parcella
