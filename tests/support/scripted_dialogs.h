// A dialog service for headless tests: it records every message box and
// answers questions from a script. Any other dialog fails the test unless
// a test's own fake overrides it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/dialog_service.h"

namespace parcella::testing {

struct ShownBox {
  std::wstring text;
  MsgKind kind;
  MsgButtons buttons;
  int help_context;
};

class RecordingDialogs : public DialogService {
 public:
  // OK boxes answer mrOk; a question takes the next of `answers`, and one
  // that nobody expected fails the test and counts as No.
  int MessageDlg(const std::wstring& text, MsgKind kind, MsgButtons buttons, int context) override {
    shown.push_back({text, kind, buttons, context});
    if (on_message) on_message(text);
    if (buttons == MsgButtons::Ok) return mrOk;
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question";
      return mrNo;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool ExecuteOpenDialog(OpenDialogState&) override {
    ADD_FAILURE() << "unexpected open dialog";
    return false;
  }
  bool ExecuteSaveDialog(SaveDialogRequest&) override {
    ADD_FAILURE() << "unexpected save dialog";
    return false;
  }
  bool BrowseForFolder(const std::wstring&, std::wstring&) override {
    ADD_FAILURE() << "unexpected folder browser";
    return false;
  }
  std::optional<int> ExecuteTaskDialog(const TaskDialogRequest&) override {
    ADD_FAILURE() << "unexpected task dialog";
    return std::nullopt;
  }
  // Takes the next of `numbers` (nothing: cancelled); none left fails.
  std::optional<int> AskNumber(const NumberRequest& request) override {
    asked_numbers.push_back(request);
    if (numbers.empty()) {
      ADD_FAILURE() << "unexpected number dialog";
      return std::nullopt;
    }
    const std::optional<int> number = numbers.front();
    numbers.pop_front();
    return number;
  }
  void ShowErrorReport(const std::exception&) override { ADD_FAILURE() << "unexpected error report"; }
  void ShowHelp(const std::wstring&, int) override { ADD_FAILURE() << "unexpected help"; }

  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> texts;
    for (const ShownBox& box : shown) texts.push_back(box.text);
    return texts;
  }

  std::deque<int> answers;
  std::deque<std::optional<int>> numbers;
  std::vector<NumberRequest> asked_numbers;
  std::function<void(const std::wstring&)> on_message;
  std::vector<ShownBox> shown;
};

}  // namespace parcella::testing
