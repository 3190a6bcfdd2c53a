// The arithmetic of the progress bar, plain code with no Windows header, so
// it can be checked on any platform; the bar itself is progress_bar_win.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace parcella {

// A progress bar's range and position for 64-bit counts: both are shifted
// right until the total fits the bar's 32-bit range. The position is held
// to 0..total. A total of 0 or less shows an empty bar on the range 0..1.
struct BarState {
  std::int32_t max = 1;
  std::int32_t position = 0;
};

constexpr BarState ToBar(std::int64_t done, std::int64_t total) {
  if (total <= 0) return BarState{};
  int shift = 0;
  while ((total >> shift) > std::numeric_limits<std::int32_t>::max()) ++shift;
  const std::int64_t held = std::clamp<std::int64_t>(done, 0, total);
  return BarState{static_cast<std::int32_t>(total >> shift),
                  static_cast<std::int32_t>(held >> shift)};
}

}  // namespace parcella
