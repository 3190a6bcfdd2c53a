// The copy's progress on the program's taskbar button. The window feeds
// what its progress bar shows into a TaskbarFeed, which turns it into the
// few calls the taskbar knows; the port is the system's taskbar, or
// nothing where there is none.
#pragma once

#include <cstdint>

namespace parcella {

class TaskbarPort {
 public:
  enum class State { None, Normal, Error };
  virtual ~TaskbarPort() = default;
  virtual void SetState(State state) = 0;
  virtual void SetValue(std::int64_t done, std::int64_t total) = 0;
};

class TaskbarFeed {
 public:
  explicit TaskbarFeed(TaskbarPort& port) : port_(port) {}

  // A copy run begins (the view's SetMax): the normal state from 0.
  void RunStarts(std::int64_t total);
  // The view's SetPosition. The engines report 0 only when a run is
  // complete: the button then shows no progress.
  void Position(std::int64_t done);
  // A command has returned. A run it left open ended early: by a cancel
  // (no progress) or by a failure (the error state, until the next run).
  void CommandEnds(bool cancelled);
  // The taskbar button has been (re)created: it knows nothing yet.
  void ButtonCreated();

 private:
  TaskbarPort& port_;
  TaskbarPort::State state_ = TaskbarPort::State::None;
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  bool open_ = false;
};

}  // namespace parcella
