// The Windows program: one main window, interactive, or unattended when
// the Explorer passes a path on the command line.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_window_win.h"
#include "shell/dirscan.h"
#include "shell/version.h"
#include "texts/language.h"
#include "ui/error_report_win.h"

namespace {

// Everything after the program's own name, joined into one path: an
// unquoted path with blanks arrives in pieces.
std::wstring CommandLinePath() {
  std::vector<std::wstring> arguments = parcella::SplitCommandLine(::GetCommandLineW());
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return parcella::JoinArguments(arguments);
}

}  // namespace

// Exit status: 0 done, 1 the unattended mode refused its input, 2 an error
// was reported, 3 its copy was cancelled, 4 its merge restored the file but
// files of the set stayed behind.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  // German for a German user, English for everyone else; the about dialog
  // decides the same way.
  parcella::SetTextLanguage(parcella::TextLanguageFor(parcella::UiLanguage()));
  parcella::Dirscan dirs;
  try {
    dirs = parcella::Dirscan::Scan();
  } catch (...) {
    parcella::ShowCurrentErrorReport(nullptr);
    return 2;
  }

  try {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
    ::InitCommonControlsEx(&controls);

    parcella::MainWindow window(dirs.ini_file_name, dirs.temp_dir);
    window.Create(instance);
    window.Start(CommandLinePath());
    window.Show(show_command);
    window.RunMessageLoop();
    return window.ExitStatus();
  } catch (...) {
    parcella::ShowCurrentErrorReport(nullptr);
    return 2;
  }
}
