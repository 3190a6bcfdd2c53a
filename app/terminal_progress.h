// Progress of a long split or merge as one line on a terminal, redrawn in
// place: percent, bytes done, speed and the time still to go. The Linux
// program uses it only when its standard error is a terminal, so scripts
// and logs see nothing of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/work/progress_view.h"
#include "ui/pacer.h"

namespace parcella {

// " 42 %   430,0 von 1024,0 MiB   215,3 MiB/s   noch 0:03" in German,
// " 42%   430.0 of 1024.0 MiB   215.3 MiB/s   0:03 left" in English; the
// speed and the time to go are left out until some time has passed.
std::string ProgressLine(std::int64_t done, std::int64_t total, double seconds);

class TerminalProgress final : public ProgressView {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Sink = std::function<void(std::string_view)>;

  // Runs below this size are over before a display would be any use.
  static constexpr std::int64_t kShowFrom = 4 * 1024 * 1024;
  // A terminal needs no more redraws than this.
  static constexpr std::chrono::milliseconds kRedrawEvery{100};

  explicit TerminalProgress(Sink sink, Clock clock = &std::chrono::steady_clock::now);

  void ClearList() override {}
  void AddToList(const std::wstring&) override {}
  void SetMax(std::int64_t total) override;
  void SetPosition(std::int64_t done) override;
  void Update() override {}
  void ProcessMessages() override {}

  // Ends a line that is still open, so that a message written next starts
  // on a line of its own. A run that completes ends its line itself.
  void Finish();

 private:
  void Draw(std::int64_t done);

  Sink sink_;
  Pacer pacer_;
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  std::int64_t drawn_done_ = -1;
  bool shown_ = false;  // this run gets a line
  bool open_ = false;   // a line is on the terminal and not yet ended
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point start_{};
};

}  // namespace parcella
