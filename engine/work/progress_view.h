// Where the copy engines report to. The main window implements it; the
// engines call it on their own thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace parcella {

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void ClearList() = 0;                          // empty the list of created segments
  virtual void AddToList(const std::wstring& name) = 0;  // one created segment's file name
  virtual void SetMax(std::int64_t total) = 0;           // bytes this run will copy
  virtual void SetPosition(std::int64_t done) = 0;       // bytes copied so far; 0 at the end
  virtual void Update() = 0;                             // repaint at once
  virtual void ProcessMessages() = 0;                    // handle pending events, then return
  // Asked after every block, right after ProcessMessages: true stops the
  // run there. The engine then removes what this run has written, as after
  // an input/output error, and leaves with OperationCancelled.
  virtual bool CancelRequested() { return false; }
};

// How a run that the view asked to stop ends. Not an error: the callers
// say that the user cancelled, not that something failed.
class OperationCancelled final : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// A view that shows nothing, for runs without a window.
class SilentProgress final : public ProgressView {
 public:
  void ClearList() override {}
  void AddToList(const std::wstring&) override {}
  void SetMax(std::int64_t) override {}
  void SetPosition(std::int64_t) override {}
  void Update() override {}
  void ProcessMessages() override {}
};

}  // namespace parcella
