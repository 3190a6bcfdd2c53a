// Stand-ins for the main window in tests of the commands: a view that
// records what the commands show, and a host for runs that must not be
// unattended.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/copy_cancel.h"
#include "app/main_commands.h"
#include "app/main_form.h"

namespace parcella::testing {

class RecordingMainView final : public MainView {
 public:
  void ClearList() override { list.clear(); }
  void AddToList(const std::wstring& name) override { list.push_back(name); }
  void SetMax(std::int64_t) override {
    if (cancel) cancel->RunStarts();
  }
  void SetPosition(std::int64_t done) override {
    position = done;
    positioned = true;
  }
  void Update() override {}
  // A block is a pump after a new position: a run that waits for its
  // workers (hashing, on a machine under load) pumps without one.
  void ProcessMessages() override {
    if (!std::exchange(positioned, false)) return;
    ++blocks;
    if (on_block) std::exchange(on_block, nullptr)();
    if (on_each_block) on_each_block(blocks);
  }
  bool CancelRequested() override { return cancel && cancel->requested(); }
  void FocusControl(FocusTarget target) override { focus.push_back(target); }
  void SetCaption(const std::wstring& caption) override { captions.push_back(caption); }
  void SetListItems(const std::vector<std::wstring>& items) override { list = items; }
  void EnableBatchButton() override { batch_enabled = true; }
  void Beep() override { ++beeps; }
  void CloseWindow() override { ++closes; }

  std::vector<std::wstring> list{L"old item"};
  std::vector<FocusTarget> focus;
  std::vector<std::wstring> captions;
  std::function<void()> on_block;  // runs once, inside the next block's event pump
  std::function<void(int)> on_each_block;  // inside every block's pump, with the block's number
  CopyCancel* cancel = nullptr;  // Escape's answer, as the window keeps it
  int blocks = 0;
  std::int64_t position = -1;
  bool positioned = false;  // SetPosition since the last pump
  bool batch_enabled = false;
  int beeps = 0;
  int closes = 0;
};

// The host of an interactive run: an unattended failure or end is a fault.
class NoHost final : public AppHost {
 public:
  void SignalFailure(const std::wstring&) override { ADD_FAILURE() << "no unattended run here"; }
  void ShowRefusal(const std::wstring&) override { ADD_FAILURE() << "no unattended run here"; }
  void ReportLeftBehind(const std::wstring&) override { ADD_FAILURE() << "no unattended run here"; }
  void ReportRebuilt(const std::wstring&) override { ADD_FAILURE() << "no unattended run here"; }
  void Terminate() override { ADD_FAILURE() << "no unattended run here"; }
};

}  // namespace parcella::testing
