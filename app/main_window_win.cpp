#include "app/main_window_win.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "about/info_dialog_win.h"
#include "app/command_line.h"
#include "app/main_layout.h"
#include "engine/io/text.h"
#include "texts/texts.h"
#include "resources/resource.h"
#include "shell/dirscan.h"
#include "shell/installer_win.h"
#include "ui/button_image_win.h"
#include "ui/dropped_files_win.h"
#include "ui/flag_scope.h"
#include "ui/help_topics.h"
#include "ui/message_loop_win.h"
#include "ui/text_win.h"
#include "win32/error_win.h"
#include "win32/handles_win.h"

namespace parcella {
namespace {

// A fixed dialog frame with a close box only.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// Centred on its screen; balloons go after two seconds. Enter off a button
// presses "Beenden"; Alt with a letter presses the first button in the tab
// order that underlines it: "&Info" before "&Installieren". A remembered
// focus that has been disabled meanwhile gives way to "Splitten".
constexpr DialogFrame kFrame{L"TParcellaMainForm",
                             kStyle,
                             kExStyle,
                             kMainClientWidth,
                             kMainClientHeight,
                             IDI_PARCELLA,
                             IDC_BEENDENBUTTON,
                             IDC_SPLITBUT,
                             2000,
                             Placement::OnScreen,
                             true};

constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_NOTIFY;
constexpr DWORD kGroup = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;

constexpr Box At(int id) { return *MainClientBox(id); }

// "Splitten" first in the tab order, the list last. The group boxes only
// frame; they take no focus. One table per language, made once.
std::vector<ControlItem> MakeControls(TextLanguage language) {
  const auto T = [language](Tx key) { return TextPointer(language, key); };
  return {
    {IDC_GROUPBOX1, WC_BUTTONW, L"", kGroup, 0, At(IDC_GROUPBOX1), 0, 0, nullptr},
    {IDC_SPLITBUT, WC_BUTTONW, T(Tx::CaptionSplit), kButton, 0, At(IDC_SPLITBUT), IDI_IMAGE_SPLIT, kHelpSplit,
     T(Tx::HintSplit)},
    {IDC_MERGEBUT, WC_BUTTONW, T(Tx::CaptionMerge), kButton, 0, At(IDC_MERGEBUT), IDI_IMAGE_MERGE, kHelpMerge,
     T(Tx::HintMerge)},
    {IDC_EINHEIT, WC_BUTTONW, T(Tx::CaptionUnit), kGroup, 0, At(IDC_EINHEIT), 0, kHelpSize, T(Tx::HintUnit)},
    {IDC_EINHEIT_KBYTE, WC_BUTTONW, L"KByte",
     WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON | BS_NOTIFY, 0, At(IDC_EINHEIT_KBYTE), 0,
     kHelpSize, T(Tx::HintUnit)},
    {IDC_EINHEIT_MBYTE, WC_BUTTONW, L"MByte", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | BS_NOTIFY, 0,
     At(IDC_EINHEIT_MBYTE), 0, kHelpSize, T(Tx::HintUnit)},
    // Opens the size field's menu; after "Einheit" in the tab order. An
    // arrow beside the caption says that it opens a menu.
    {IDC_SIZEMENU, WC_BUTTONW, T(Tx::CaptionOptions), kButton, 0, At(IDC_SIZEMENU), 0, kHelpSize,
     T(Tx::HintOptions)},
    {IDC_BITBTN1, WC_BUTTONW, T(Tx::CaptionHelp), kButton, 0, At(IDC_BITBTN1), IDI_IMAGE_HELP, 0, T(Tx::HintHelp)},
    {IDC_GELPBUT, WC_BUTTONW, T(Tx::CaptionAbout), kButton, 0, At(IDC_GELPBUT), IDI_IMAGE_INFO, 0,
     T(Tx::HintAbout)},
    {IDC_LABEL1, WC_STATICW, T(Tx::CaptionSegmentSize),
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0, At(IDC_LABEL1), 0, kHelpSize,
     T(Tx::HintSize)},
    {IDC_SEGMENTSIZE, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_RIGHT | ES_AUTOHSCROLL,
     WS_EX_CLIENTEDGE, At(IDC_SEGMENTSIZE), 0, kHelpSize, T(Tx::HintSize)},
    {IDC_BITBTN2, WC_BUTTONW, T(Tx::CaptionTarget), kButton, 0, At(IDC_BITBTN2), IDI_IMAGE_TARGET, kHelpTarget,
     T(Tx::HintTarget)},
    // The window's default button: Enter on a control that is no button.
    {IDC_BEENDENBUTTON, WC_BUTTONW, T(Tx::CaptionExit), (kButton & ~static_cast<DWORD>(BS_PUSHBUTTON)) | BS_DEFPUSHBUTTON, 0,
     At(IDC_BEENDENBUTTON), IDI_IMAGE_EXIT, 0, T(Tx::HintExit)},
    // Disabled until a split has run to its end.
    {IDC_BATCHFILEBUTTON, WC_BUTTONW, T(Tx::CaptionBatch), kButton | WS_DISABLED, 0, At(IDC_BATCHFILEBUTTON),
     IDI_IMAGE_BATCH, kHelpBatch, T(Tx::HintBatch)},
    {IDC_INSTALLBUTTON, WC_BUTTONW, T(Tx::CaptionInstall), kButton, 0, At(IDC_INSTALLBUTTON), IDI_IMAGE_INSTALL,
     kHelpInstall, T(Tx::HintInstall)},
    {IDC_LISTE, WC_LISTBOXW, L"",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
     WS_EX_CLIENTEDGE, At(IDC_LISTE), 0, 0, T(Tx::HintList)},
    {IDC_PROGRESS, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, At(IDC_PROGRESS), 0, 0, nullptr},
  };
}



// The standard error handle, when the program has one (started from a
// console or with redirected output).
void WriteToStandardError(std::string_view line) noexcept {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The label sizes itself to its text in the font at hand, as far as the
// group box leaves room to its right and the size field below it.
Box FitLabel(HWND label, HFONT font, Box box, int dpi) {
  const std::optional<SIZE> text = TextSize(label, font);
  if (!text) return box;
  const Box group = *MainClientBox(IDC_GROUPBOX1, dpi);
  const Box field = *MainClientBox(IDC_SEGMENTSIZE, dpi);
  const int right = group.x + group.width - ScaleForDpi(3, dpi);
  box.width = std::clamp(static_cast<int>(text->cx), box.width, std::max(box.width, right - box.x));
  box.height = std::clamp(static_cast<int>(text->cy), box.height, std::max(box.height, field.y - box.y));
  return box;
}

// A popup menu of `items`: id 0 is a separator, a tab starts the right
// column, and a checked item shows the radio mark of a choice among
// several.
unique_hmenu PopupMenuOf(const std::vector<SizeMenuItem>& items) {
  unique_hmenu menu(::CreatePopupMenu());
  if (!menu) ThrowLastError("CreatePopupMenu");
  UINT position = 0;
  for (const SizeMenuItem& item : items) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    if (item.id == 0) {
      info.fMask = MIIM_FTYPE;
      info.fType = MFT_SEPARATOR;
    } else {
      info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE;
      info.fType = MFT_STRING | MFT_RADIOCHECK;
      info.fState = item.checked ? MFS_CHECKED : MFS_UNCHECKED;
      info.wID = static_cast<UINT>(item.id);
      info.dwTypeData = const_cast<wchar_t*>(item.text.c_str());
    }
    if (!::InsertMenuItemW(menu.get(), position++, TRUE, &info)) ThrowLastError("InsertMenuItemW");
  }
  return menu;
}

// A generous guess of the height of a popup menu of `items` at `dpi`: the
// menu font's line with the usual padding per item, a few pixels per
// separator. It only decides whether the menu opens below or above.
int MenuHeightGuess(const std::vector<SizeMenuItem>& items, UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  const int scale = static_cast<int>(dpi);
  int line = ScaleForDpi(13, scale);
  if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    line = std::max(line, static_cast<int>(std::abs(metrics.lfMenuFont.lfHeight)));
  }
  int height = ScaleForDpi(6, scale);
  for (const SizeMenuItem& item : items) height += item.id == 0 ? ScaleForDpi(9, scale) : line + ScaleForDpi(8, scale);
  return height;
}

// The buttons whose click runs a command as it is.
constexpr ClickHandler<MainCommands> kCommandButtons[] = {
    {IDC_BITBTN2, &MainCommands::BitBtn2Click},
    {IDC_SPLITBUT, &MainCommands::Splitbutclick},
    {IDC_MERGEBUT, &MainCommands::Mergebutclick},
    {IDC_BATCHFILEBUTTON, &MainCommands::BatchfileButtonClick},
    {IDC_BITBTN1, &MainCommands::Gelpbutclick},
};

}  // namespace

MainWindow::MainWindow(std::wstring ini_file_name, std::wstring temp_dir)
    : DialogWindow(kFrame, ControlsIn<MakeControls>(CurrentTextLanguage()), nullptr),
      form_(std::move(ini_file_name), std::move(temp_dir), *this, *this, *this, SystemFileSystem()),
      commands_(form_, *this, *this, dialogs_, ExecutablePath(), SystemFileSystem()) {
  dialogs_.SetHelpFile(commands_.help_file());
}

void MainWindow::Create(HINSTANCE instance) {
  CreateWindowAndControls(instance, kMainCaption);
  ::DragAcceptFiles(hwnd(), TRUE);
  // The taskbar tells when the button exists; an elevated program must let
  // that message in from the shell.
  taskbar_button_created_ = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  if (taskbar_button_created_ != 0) {
    ::ChangeWindowMessageFilterEx(hwnd(), taskbar_button_created_, MSGFLT_ALLOW, nullptr);
  }
}

void MainWindow::OnControlsCreated() {
  // The frames go to the bottom and clip what lies above them, so they
  // can never paint over the controls they hold. The tab order does not
  // change: they take no focus.
  for (const int frame : {IDC_EINHEIT, IDC_GROUPBOX1}) {
    const HWND group = Child(frame);
    ::SetWindowLongPtrW(group, GWL_STYLE, ::GetWindowLongPtrW(group, GWL_STYLE) | WS_CLIPSIBLINGS);
    ::SetWindowPos(group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  size_field_.Attach(Child(IDC_SEGMENTSIZE));
  list_.Attach(Child(IDC_LISTE));
  units_.Attach({Child(IDC_EINHEIT_KBYTE), Child(IDC_EINHEIT_MBYTE)});
  progress_.Attach(Child(IDC_PROGRESS));
  SetUnitIndex(1);
  ShowProgress();
}

Box MainWindow::FitControl(const ControlItem& item, HWND control, HFONT font, Box box, int dpi) {
  return item.id == IDC_LABEL1 ? FitLabel(control, font, box, dpi) : box;
}

// The window's icons drawn for the resolution, and the list's scroll
// width in the new font.
void MainWindow::OnDpiApplied(UINT dpi) {
  LoadIcons(dpi);
  list_.ApplyDpi(dpi);
  unique_himagelist arrow = AttachDropDownArrow(Child(IDC_SIZEMENU), dpi);
  if (arrow) menu_arrow_ = std::move(arrow);
}

void MainWindow::LoadIcons(UINT dpi) {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(hwnd(), GWLP_HINSTANCE));
  const auto load = [&](int metric) {
    const int side = ::GetSystemMetricsForDpi(metric, dpi);
    return unique_hicon(static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_PARCELLA), IMAGE_ICON, side, side, 0)));
  };
  unique_hicon big = load(SM_CXICON);
  unique_hicon small = load(SM_CXSMICON);
  if (big) ::SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  if (small) ::SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  if (big) icon_big_ = std::move(big);
  if (small) icon_small_ = std::move(small);
}

void MainWindow::Start(const std::wstring& command_line) {
  RunCommand([&] {
    try {
      form_.FormCreate(command_line);
    } catch (const OperationCancelled&) {
      // Escape and "Ja": the engine has removed what it wrote. Say so, and
      // end with an exit status of its own.
      cancelled_ = true;
      dialogs_.MessageDlg(ActionFor(command_line) == UnattendedAction::Merge ? Text(Tx::MergeCancelled) : Text(Tx::SplitCancelled),
                          MsgKind::Information, MsgButtons::Ok, 0);
      Terminate();
    }
  });
}

void MainWindow::Show(int show_command) {
  ::ShowWindow(hwnd(), show_command);
  ::UpdateWindow(hwnd());
  if (::GetActiveWindow() == hwnd()) RestoreFocus(remembered_focus());
}

void MainWindow::RunMessageLoop() {
  RunMessages([this](MSG& message) { return PreTranslate(message); }, nullptr, QueueWait::ForMore, false);
}

int MainWindow::ExitStatus() const noexcept {
  if (failed_) return 2;
  if (cancelled_) return 3;
  if (refused_) return 1;
  if (left_behind_) return kLeftBehindStatus;
  return 0;
}

template <typename Command>
void MainWindow::RunCommand(Command&& command) noexcept {
  ++running_;
  Guarded(std::forward<Command>(command));
  --running_;
  if (running_ != 0) return;
  // A run that failed or was cancelled left names it had added unshown.
  list_.ShowHeld();
  // A run the command left open failed or was cancelled.
  taskbar_feed_.CommandEnds(cancel_.requested());
  if (std::exchange(close_pending_, false)) ::PostMessageW(hwnd(), WM_CLOSE, 0, 0);
}

// For a command the commands themselves do not turn away while a copy
// runs: it refuses with the beep, as the others do.
template <typename Command>
void MainWindow::RunUnlessRunning(Command&& command) noexcept {
  if (Running()) {
    Beep();
    return;
  }
  RunCommand(std::forward<Command>(command));
}

void MainWindow::OnCommandError(const std::exception& error) noexcept {
  failed_ = true;
  dialogs_.ShowErrorReport(error);
}

void MainWindow::OnUncaughtException() noexcept {
  failed_ = true;
  ShowCurrentErrorReport(::IsWindowVisible(hwnd()) ? hwnd() : nullptr);
}

// ---- ProgressView ----

void MainWindow::ClearList() { list_.Clear(); }

void MainWindow::AddToList(const std::wstring& name) { list_.Add(name); }

void MainWindow::SetMax(std::int64_t total) {
  cancel_.RunStarts();
  taskbar_feed_.RunStarts(total);
  paint_pacer_.Restart();
  progress_total_ = total;
  ShowProgress();
  // The unattended mode's copy runs before the window is shown; shown now,
  // it can be cancelled.
  if (!::IsWindowVisible(hwnd())) {
    ::ShowWindow(hwnd(), SW_SHOWDEFAULT);
    ::UpdateWindow(hwnd());
  }
}

void MainWindow::SetPosition(std::int64_t done) {
  // 0 ends a run: every name it added is shown.
  if (done == 0) list_.ShowHeld();
  progress_done_ = done;
  // The first and the last state are always shown.
  paint_due_ = paint_pacer_.Due(done == 0 || done >= progress_total_);
  if (!paint_due_) return;
  ShowProgress();
  taskbar_feed_.Position(done);
}

void MainWindow::ShowProgress() { progress_.Show(progress_done_, progress_total_); }

// A copy changes the bar and the list only; the pump paints the rest. Under
// Wine a redraw of the whole window with all its children asks the server
// about every control and cost a split of 1 GiB 0.2 s.
void MainWindow::Update() {
  if (!paint_due_) return;
  list_.ShowHeldIfDue();
  progress_.Paint();
  ::UpdateWindow(list_.hwnd());
}

// Runs while a command copies, after every block: clicks, keys and painting
// go on, the commands turn away a second copy themselves, and Escape asks
// whether to stop the copy.
void MainWindow::ProcessMessages() {
  const FlagScope pumping(pumping_);
  PumpPending();
}

bool MainWindow::CancelRequested() { return cancel_.requested(); }

// ---- MainView ----

void MainWindow::FocusControl(FocusTarget target) {
  HWND control = nullptr;
  if (target == FocusTarget::Size) {
    control = size_field_.hwnd();
    size_field_.SelectAll();
  } else {
    control = units_.Current();
  }
  RememberFocus(control);
  RestoreFocus(control);
}

// Focusing the unit choice to ask for a unit must not choose KByte by
// itself, as Windows would on its own.
void MainWindow::RestoreFocus(HWND control) { units_.FocusKeepingChoice(control); }

void MainWindow::SetCaption(const std::wstring& caption) { ::SetWindowTextW(hwnd(), caption.c_str()); }

void MainWindow::SetListItems(const std::vector<std::wstring>& items) { list_.SetItems(items); }

void MainWindow::EnableBatchButton() { ::EnableWindow(Child(IDC_BATCHFILEBUTTON), TRUE); }

void MainWindow::Beep() { ::MessageBeep(MB_OK); }

void MainWindow::CloseWindow() { ::PostMessageW(hwnd(), WM_CLOSE, 0, 0); }

// ---- SettingsHolders ----

std::wstring MainWindow::SizeText() const { return size_field_.Text(); }

void MainWindow::SetSizeText(const std::wstring& text) { size_field_.SetText(text); }

// 0 KByte, 1 MByte, -1 neither.
std::int32_t MainWindow::UnitIndex() const { return units_.Index(); }

void MainWindow::SetUnitIndex(std::int32_t index) { units_.Select(index); }

// ---- AppHost ----

// The refusal is the system sound; the reason goes only to a console
// that may be attached, for scripts.
void MainWindow::SignalFailure(const std::wstring& reason) {
  refused_ = true;
  ::PlaySoundW(L"AppGPFault", nullptr, SND_ALIAS);
  std::wstring line = Format(Tx::RefusedLine, {reason});
  std::replace(line.begin(), line.end(), L'\r', L' ');
  WriteToStandardError(ToUtf8(line) + "\n");
}

// The unattended run's window is not shown yet; the box stands alone.
void MainWindow::ShowRefusal(const std::wstring& text) {
  dialogs_.MessageDlg(text, MsgKind::Error, MsgButtons::Ok, 0);
}

void MainWindow::ReportLeftBehind(const std::wstring& text) {
  left_behind_ = true;
  dialogs_.MessageDlg(text, MsgKind::Error, MsgButtons::Ok, 0);
}

// A line for whoever started the run, as a refusal's reason; the run needs
// no answer, so it shows no box.
void MainWindow::ReportRebuilt(const std::wstring& text) {
  std::wstring line = L"Parcella: " + text;
  std::replace(line.begin(), line.end(), L'\r', L' ');
  WriteToStandardError(ToUtf8(line) + "\n");
}

// The close goes through the message loop, so the window is shown for a
// moment before the program ends.
void MainWindow::Terminate() { ::PostMessageW(hwnd(), WM_CLOSE, 0, 0); }

// ---- Keys and messages ----

// Escape during a copy asks whether to stop it; in the size field it gives
// the field back the value it last took.
void MainWindow::OnEscape(HWND focus) {
  if (pumping_) {
    cancel_.Ask();
  } else if (focus == size_field_.hwnd()) {
    size_field_.Restore();
  }
}

// F1 on a control shows its topic; a control without one shows nothing.
void MainWindow::OnHelp(int control_id) {
  const int context = HelpContextOf(control_id);
  if (context != 0) commands_.HelpForContext(context);
}

void MainWindow::OnClick(int id) {
  if (const auto command = HandlerOf(kCommandButtons, id)) {
    RunCommand([this, command] { (commands_.*command)(); });
    return;
  }
  switch (id) {
    case IDC_BEENDENBUTTON:
      commands_.BeendenButtonClick();
      break;
    case IDC_GELPBUT:
      RunUnlessRunning([this] { ShowInfoDialog(); });
      break;
    case IDC_INSTALLBUTTON:
      RunCommand([this] {
        Win32Installer installer(ExecutablePath());
        commands_.InstallbuttonClick(installer);
      });
      break;
    case IDC_EINHEIT_KBYTE:
    case IDC_EINHEIT_MBYTE:
      units_.UpdateTabStop();
      break;
    case IDC_SIZEMENU:
      RunUnlessRunning([this] { ShowSizeMenu(); });
      break;
    default:
      break;
  }
}

// The size field's menu below its button, as the commands see it now (or
// above it, where the screen has no room below); the chosen item goes to
// the commands. The menu gives the chosen id back rather than posting it,
// so nothing of it is left for later.
void MainWindow::ShowSizeMenu() {
  const std::vector<SizeMenuItem> items = commands_.SizeMenu();
  const unique_hmenu menu = PopupMenuOf(items);
  RECT button{};
  ::GetWindowRect(Child(IDC_SIZEMENU), &button);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromRect(&button, MONITOR_DEFAULTTONEAREST), &monitor);
  const LONG below = monitor.rcWork.bottom - button.bottom;
  const LONG above = button.top - monitor.rcWork.top;
  const bool upwards = below < MenuHeightGuess(items, dpi()) && above > below;
  TPMPARAMS keep_clear{};
  keep_clear.cbSize = sizeof keep_clear;
  keep_clear.rcExclude = button;
  const UINT flags = TPM_LEFTALIGN | TPM_VERTICAL | TPM_RETURNCMD | TPM_LEFTBUTTON |
                     (upwards ? TPM_BOTTOMALIGN : TPM_TOPALIGN);
  const int chosen = static_cast<int>(::TrackPopupMenuEx(menu.get(), flags, button.left,
                                                         upwards ? button.top : button.bottom, hwnd(), &keep_clear));
  if (chosen != 0) commands_.SizeMenuChosen(chosen);
}

// A fresh dialog, and so a fresh HTTP session, for every showing; it is
// destroyed as soon as it has been closed.
void MainWindow::ShowInfoDialog() {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(hwnd(), GWLP_HINSTANCE));
  InfoDialogWindow dialog(hwnd(), commands_.help_file());
  dialog.Create(instance);
  dialog.logic().Homepage = kProductPageUrl;
  dialog.logic().Mailadresse = kMailPlain;
  dialog.logic().Zipname = kArchiveName;
  dialog.ShowModal(L"Parcella");
}

// A copy in progress runs to its end; the window closes after it. No
// DestroyWindow while a command is on the stack.
void MainWindow::OnClose() {
  if (Running() || commands_.busy()) {
    close_pending_ = true;
    return;
  }
  ::DestroyWindow(hwnd());
}

LRESULT MainWindow::OnOtherMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    default:
      if (message == taskbar_button_created_ && taskbar_button_created_ != 0) {
        taskbar_.Attach(hwnd());
        taskbar_feed_.ButtonCreated();
        return 0;
      }
      return DefaultProc(message, wparam, lparam);
  }
}

// Files dropped from the Explorer. During a copy (the unattended one
// included) the drop is refused with the busy beep.
void MainWindow::OnDropFiles(HDROP drop) {
  const std::vector<std::wstring> paths = DroppedPaths(unique_hdrop(drop));
  if (Running() || commands_.busy()) {
    Beep();
    return;
  }
  ::SetForegroundWindow(hwnd());
  RunCommand([&] { commands_.DropFiles(paths); });
}

void MainWindow::OnDestroy() noexcept {
  try {
    form_.FormDestroy();
  } catch (...) {
    failed_ = true;
    ShowCurrentErrorReport(nullptr);
  }
  ::PostQuitMessage(ExitStatus());
}

}  // namespace parcella
