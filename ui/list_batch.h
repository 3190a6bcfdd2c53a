// The names a copy adds to the window's list, handed over in batches. Under
// Wine every item added to a shown list box redraws its scroll bars at once,
// a round trip to the display each: a split into 94 segments of a file that
// copies in a second spent most of a second on its list. The first name
// after a Restart and then the held names at most once per interval are
// due; whoever shows them takes them all at once.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "ui/pacer.h"

namespace parcella {

class ListBatch {
 public:
  explicit ListBatch(std::chrono::milliseconds interval, Pacer::Clock clock = &std::chrono::steady_clock::now)
      : pacer_(interval, std::move(clock)) {}

  void Hold(std::wstring name) { held_.push_back(std::move(name)); }
  // True, and the interval starts again, when names are held and their
  // time has come.
  bool Due() { return !held_.empty() && pacer_.Due(); }
  // The held names in the order they came; none are held afterwards.
  std::vector<std::wstring> Take() { return std::exchange(held_, {}); }
  // Forgets the held names (the list was emptied or replaced); the next
  // name is due at once.
  void Restart() {
    held_.clear();
    pacer_.Restart();
  }

 private:
  Pacer pacer_;
  std::vector<std::wstring> held_;
};

}  // namespace parcella
