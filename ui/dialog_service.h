// How the windows ask and inform the user: modal boxes and dialogs only.
// The commands talk to this interface; the Win32 build shows real dialogs,
// the tests answer from a script.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace parcella {

enum class MsgKind { Error, Information, Confirmation };  // "Fehler", "Informationen", "Bestätigen"
enum class MsgButtons { Ok, YesNo };                        // "OK" / "&Ja", "&Nein"

// Answers of boxes and dialogs.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// The main window's one open dialog: what a command sets stays for the next.
// The filter list is the window's: 1 "Alles" (*.*), 2 "Segemente" (*.0??).
struct OpenDialogState {
  std::wstring title;
  int filter_index = 1;
  std::wstring initial_dir;  // empty: the dialog's own choice
  std::wstring file_name;    // the chosen file's full path after Execute
};

// A save dialog, made for one use. The filter is "name|pattern" pairs
// joined by "|"; the default extension is added to a name typed without
// one. An existing file is chosen without a question.
struct SaveDialogRequest {
  std::wstring filter;
  std::wstring default_extension;  // without the dot
  std::wstring initial_dir;
  std::wstring file_name;  // proposed; the chosen file's full path after Execute
};

struct TaskButton {
  std::wstring caption;
  int modal_result = mrNone;
};

struct TaskDialogRequest {
  std::wstring title;    // the main instruction
  std::wstring caption;  // the window title
  std::wstring text;
  std::vector<TaskButton> buttons;  // in screen order
};

// A small modal dialog that asks for one whole number: the prompt, a
// field with up and down arrows, "OK" and "Abbrechen".
struct NumberRequest {
  std::wstring caption;  // the window title
  std::wstring prompt;   // the label above the field
  int minimum = 1;
  int maximum = 1;
  int initial = 1;
};

class DialogService {
 public:
  virtual ~DialogService() = default;

  // A modal box, centred; "\r" breaks the line. help_context 0 = none,
  // otherwise F1 in the box opens that help topic. Returns mrOk, mrYes or
  // mrNo (closing a Yes/No box otherwise counts as mrNo).
  virtual int MessageDlg(const std::wstring& text, MsgKind kind, MsgButtons buttons,
                         int help_context) = 0;

  // Shows the open dialog with the state's title, filter entry and initial
  // folder; true and state.file_name set when a file was chosen. The
  // dialog keeps the folder it was left in for the next showing.
  virtual bool ExecuteOpenDialog(OpenDialogState& state) = 0;

  // Shows the save dialog; true and request.file_name set when the user
  // chose a file, false when cancelled.
  virtual bool ExecuteSaveDialog(SaveDialogRequest& request) = 0;

  // The folder browser titled "Zielverzeichnis wählen" with the confirm
  // button "Übernehmen", starting at `start` (may be empty). True and
  // `chosen` set (the folder's path as the system gives it) when confirmed.
  virtual bool BrowseForFolder(const std::wstring& start, std::wstring& chosen) = 0;

  // The pressed button's modal result (mrCancel for Escape or the close
  // box), or nothing when the dialog could not be shown.
  virtual std::optional<int> ExecuteTaskDialog(const TaskDialogRequest& request) = 0;

  // Asks for a number from request.minimum to request.maximum; nothing
  // when the user cancels. "OK" with a text outside that range or no number
  // at all says so and leaves the dialog open.
  virtual std::optional<int> AskNumber(const NumberRequest& request) = 0;

  // The default error report: the error's text, "." added when its last
  // character sorts above ".", caption "Parcella", an error icon and "OK".
  virtual void ShowErrorReport(const std::exception& error) = 0;

  // Opens topic `context` of the compiled help file `help_file`.
  virtual void ShowHelp(const std::wstring& help_file, int context) = 0;
};

// The default error report's text for a message.
std::wstring ErrorReportText(std::wstring text);

}  // namespace parcella
