#include "app/taskbar_progress.h"

namespace parcella {

void TaskbarFeed::RunStarts(std::int64_t total) {
  open_ = true;
  total_ = total;
  done_ = 0;
  state_ = TaskbarPort::State::Normal;
  port_.SetState(state_);
  port_.SetValue(0, total);
}

void TaskbarFeed::Position(std::int64_t done) {
  if (!open_) return;
  if (done == 0) {  // the engines' end of a complete run
    open_ = false;
    state_ = TaskbarPort::State::None;
    port_.SetState(state_);
    return;
  }
  done_ = done;
  port_.SetValue(done, total_);
}

void TaskbarFeed::CommandEnds(bool cancelled) {
  if (!open_) return;
  open_ = false;
  state_ = cancelled ? TaskbarPort::State::None : TaskbarPort::State::Error;
  port_.SetState(state_);
  // The error state shows the bar where the run stopped.
  if (!cancelled) port_.SetValue(done_, total_);
}

void TaskbarFeed::ButtonCreated() {
  port_.SetState(state_);
  if (state_ != TaskbarPort::State::None) port_.SetValue(done_, total_);
}

}  // namespace parcella
