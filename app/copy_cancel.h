// Escape while a copy runs: the question, and the answer that the copy
// engines look at after their next block (ProgressView::CancelRequested).
// The window holds one; it asks only while a copy pumps its messages.
#pragma once

#include "ui/dialog_service.h"

namespace parcella {

class CopyCancel {
 public:
  explicit CopyCancel(DialogService& dialogs) : dialogs_(dialogs) {}

  // A copy run begins: an answer given for an earlier one does not count.
  void RunStarts() noexcept { requested_ = false; }
  // Escape during a copy. Asks in a box titled "Bestätigen"; "Ja" stops the
  // copy after the block it is in, "Nein" lets it go on where it stopped.
  void Ask();
  bool requested() const noexcept { return requested_; }

 private:
  DialogService& dialogs_;
  bool requested_ = false;
  bool asking_ = false;
};

}  // namespace parcella
