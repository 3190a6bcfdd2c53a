// One start of the program's portable half without a window: a settings
// folder, a temporary folder and a folder for the user's files, with a
// host that counts refusals and ends.
#pragma once

#include <string>
#include <vector>

#include "app/main_form.h"
#include "support/test_files.h"

namespace parcella::testing {

class FakeHost final : public AppHost {
 public:
  void SignalFailure(const std::wstring& reason) override {
    ++signals;
    reasons.push_back(reason);
  }
  void ShowRefusal(const std::wstring& text) override { refusals.push_back(text); }
  void ReportLeftBehind(const std::wstring& text) override { left_behind.push_back(text); }
  void ReportRebuilt(const std::wstring& text) override { rebuilt.push_back(text); }
  void Terminate() override { ++terminations; }
  int signals = 0;
  int terminations = 0;
  std::vector<std::wstring> refusals;
  std::vector<std::wstring> reasons;
  std::vector<std::wstring> left_behind;
  std::vector<std::wstring> rebuilt;
};

struct Start {
  ScratchFolder settings, temp, files;
  std::wstring ini = settings / L"Parcella.ini";
  PlainHolders holders;
  RecordingView view;
  FakeHost host;
  ParcellaMainForm form{ini, temp.path(), holders, view, host, SystemFileSystem()};

  void Settings(const std::string& body) { WriteBytes(ini, "[Einstellungen]\n" + body); }
  std::string IniText() {
    std::string text = ReadBytes(ini);
    std::erase(text, '\r');
    return text;
  }
};

}  // namespace parcella::testing
