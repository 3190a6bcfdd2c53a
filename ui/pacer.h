// How often a progress display redraws: at most once per interval, however
// often the copy reports. The copy still looks at the message queue after
// every block; only the drawing waits.
#pragma once

#include <chrono>
#include <functional>

namespace parcella {

class Pacer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit Pacer(std::chrono::milliseconds interval, Clock clock = &std::chrono::steady_clock::now)
      : interval_(interval), clock_(std::move(clock)) {}

  // True, and the interval starts again, when a drawing is due: the first
  // one after Restart, one `interval` after the last, or one that `now`
  // forces (a run's first or last state).
  bool Due(bool now = false) {
    const auto time = clock_();
    if (!now && drawn_ && time - last_ < interval_) return false;
    drawn_ = true;
    last_ = time;
    return true;
  }
  // The next drawing is due at once.
  void Restart() noexcept { drawn_ = false; }
  std::chrono::steady_clock::time_point Now() const { return clock_(); }

 private:
  std::chrono::milliseconds interval_;
  Clock clock_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace parcella
