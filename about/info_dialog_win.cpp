#include "about/info_dialog_win.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "about/info_layout.h"
#include "resources/resource.h"
#include "shell/version.h"
#include "ui/help_topics.h"
#include "texts/texts.h"

namespace parcella {
namespace {

// Centred on its owner; OK is the default button and has the focus first.
// Balloons stay five seconds: the dialog's hints are longer reads.
constexpr DialogFrame kFrame{L"TInfoDialog",
                             kFixedDialogStyle,
                             kFixedDialogExStyle,
                             kInfoClientWidth,
                             kInfoClientHeight,
                             0,
                             IDC_INFO_OKBUT,
                             IDC_INFO_OKBUT,
                             5000,
                             Placement::OnOwner,
                             false};

// What shows the author; the other labels are computed by InfoDialog.
constexpr wchar_t kCopyright[] = L"© 2026 Quillane Morvane";

constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_NOTIFY;

constexpr Box At(int id) { return *ClientBox(id, kInfoLayout); }

// OK first in the tab order. The buttons' captions come from InfoDialog,
// in the user's language, and so do the hints. F1 anywhere shows the
// dialog's one topic.
std::vector<ControlItem> MakeControls(TextLanguage language) {
  const auto T = [language](Tx key) { return TextPointer(language, key); };
  return {
    {IDC_INFO_VERSIONLABEL, WC_STATICW, L"", kLabel, 0, At(IDC_INFO_VERSIONLABEL), 0, 0,
     T(Tx::AboutHintVersion)},
    {IDC_INFO_DATUMLABEL, WC_STATICW, L"", kLabel, 0, At(IDC_INFO_DATUMLABEL), 0, 0,
     T(Tx::AboutHintDate)},
    {IDC_INFO_COPYRIGHTLABEL, WC_STATICW, kCopyright, kLabel, 0, At(IDC_INFO_COPYRIGHTLABEL), 0, 0,
     T(Tx::AboutHintAuthor)},
    {IDC_INFO_HOMEPAGELABEL, WC_STATICW, L"", kLabel, 0, At(IDC_INFO_HOMEPAGELABEL), 0, 0,
     T(Tx::AboutHintHomepage)},
    // The default button: Enter anywhere but on another button.
    {IDC_INFO_OKBUT, WC_BUTTONW, L"", (kButton & ~static_cast<DWORD>(BS_PUSHBUTTON)) | BS_DEFPUSHBUTTON, 0,
     At(IDC_INFO_OKBUT), IDI_INFO_OK, 0, T(Tx::AboutHintOk)},
    {IDC_INFO_GETNEWVERSION, WC_BUTTONW, L"", kButton, 0, At(IDC_INFO_GETNEWVERSION), IDI_INFO_NEWVERSION, 0,
     T(Tx::AboutHintDownload)},
    {IDC_INFO_HOMEPAGEBUT, WC_BUTTONW, L"", kButton, 0, At(IDC_INFO_HOMEPAGEBUT), IDI_INFO_HOMEPAGE, 0,
     T(Tx::AboutHintHomepageButton)},
    {IDC_INFO_EMAILBUT, WC_BUTTONW, L"", kButton, 0, At(IDC_INFO_EMAILBUT), IDI_INFO_MAIL, 0,
     T(Tx::AboutHintMail)},
    {IDC_INFO_SPENDENBUTTON, WC_BUTTONW, L"", kButton, 0, At(IDC_INFO_SPENDENBUTTON), IDI_INFO_DONATE, 0, nullptr},
    // Placed by the dialog, not by its own alignment, so its height is the
    // layout's at every resolution.
    {IDC_INFO_STATUSBAR, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER,
     0, At(IDC_INFO_STATUSBAR), 0, 0, T(Tx::AboutHintStatus)},
  };
}

bool IsLabel(const ControlItem& item) noexcept { return std::wstring_view(item.window_class) == WC_STATICW; }

// The button captions in the user's language, by control id.
const std::wstring* CaptionOf(const InfoButtonCaptions& captions, int id) noexcept {
  switch (id) {
    case IDC_INFO_OKBUT: return &captions.ok;
    case IDC_INFO_GETNEWVERSION: return &captions.getnewversion;
    case IDC_INFO_HOMEPAGEBUT: return &captions.homepage;
    case IDC_INFO_EMAILBUT: return &captions.email;
    case IDC_INFO_SPENDENBUTTON: return &captions.spenden;
    default: return nullptr;
  }
}

// A label's box: its corner and room from the layout, its size that of its
// text in the font at hand.
Box FitLabel(HWND label, HFONT font, Box box, int dpi) {
  const std::optional<SIZE> text = TextSize(label, font);
  box.width = text ? std::min(static_cast<int>(text->cx), box.width) : box.width;
  box.height = text ? static_cast<int>(text->cy) : ScaleForDpi(13, dpi);
  return box;
}

std::optional<std::wstring> EnvironmentValue(std::wstring_view name) {
  const std::wstring key(name);
  const DWORD needed = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(key.c_str(), value.data(), needed);
  if (length == 0 || length >= needed) return std::nullopt;
  value.resize(length);
  return value;
}

// The buttons whose click hands the logic its handler; OK closes.
constexpr ClickHandler<InfoDialog> kHandlerButtons[] = {
    {IDC_INFO_GETNEWVERSION, &InfoDialog::Getnewversionclick},
    {IDC_INFO_HOMEPAGEBUT, &InfoDialog::Homepagebutclick},
    {IDC_INFO_EMAILBUT, &InfoDialog::Emailbutclick},
    {IDC_INFO_SPENDENBUTTON, &InfoDialog::SpendenButtonClick},
};

}  // namespace

InfoDialogWindow::InfoDialogWindow(HWND owner, const std::wstring& help_file)
    : DialogWindow(kFrame, ControlsIn<MakeControls>(TextLanguageFor(UiLanguage())), owner),
      platform_(owner),
      logic_(*this, platform_, http_, dialogs_, UiLanguage(), DownloadBase(EnvironmentValue(kDownloadBaseVariable))) {
  dialogs_.SetHelpFile(help_file);
}

void InfoDialogWindow::Create(HINSTANCE instance) { CreateWindowAndControls(instance, L""); }

// The buttons' captions are the logic's, so it runs before they are made.
void InfoDialogWindow::OnWindowCreated() { logic_.FormCreate(); }

const wchar_t* InfoDialogWindow::CaptionOf(const ControlItem& item) {
  const std::wstring* caption = parcella::CaptionOf(logic_.button_captions(), item.id);
  return caption != nullptr ? caption->c_str() : item.caption;
}

// One text across the whole status bar.
void InfoDialogWindow::OnControlsCreated() { ::SendMessageW(Child(IDC_INFO_STATUSBAR), SB_SIMPLE, TRUE, 0); }

Box InfoDialogWindow::FitControl(const ControlItem& item, HWND control, HFONT font, Box box, int dpi) {
  return IsLabel(item) ? FitLabel(control, font, box, dpi) : box;
}

void InfoDialogWindow::ShowModal(const std::wstring& application_title) {
  logic_.FormShow(application_title);
  ::SetWindowTextW(hwnd(), logic_.caption().c_str());
  ::SetWindowTextW(Child(IDC_INFO_VERSIONLABEL), logic_.version_label().c_str());
  ::SetWindowTextW(Child(IDC_INFO_DATUMLABEL), logic_.date_label().c_str());
  ::SetWindowTextW(Child(IDC_INFO_HOMEPAGELABEL), logic_.homepage_label().c_str());
  SetStatusText(logic_.status_text());
  ApplyDpi(dpi());  // the labels take the size of their new texts
  PlaceCentred();
  RunModal();
}

// ---- InfoView ----

void InfoDialogWindow::SetStatusText(const std::wstring& text) {
  const HWND status = Child(IDC_INFO_STATUSBAR);
  ::SendMessageW(status, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
  ::UpdateWindow(status);
}

// Runs while a transfer waits for data: clicks, keys and painting go on.
void InfoDialogWindow::ProcessMessages() {
  PumpPending();
}

void InfoDialogWindow::Beep() { ::MessageBeep(MB_OK); }

// ---- Keys, clicks and closing ----

// Escape closes like OK.
void InfoDialogWindow::OnEscape(HWND) { EndModal(); }

// F1 shows the dialog's help topic, whatever has the focus.
void InfoDialogWindow::OnHelp(int) { dialogs_.ShowHelp(dialogs_.help_file(), kHelpAbout); }

// The close box.
void InfoDialogWindow::OnClose() { EndModal(); }

// IDCANCEL from the dialog manager.
void InfoDialogWindow::OnCancelCommand() { EndModal(); }

void InfoDialogWindow::OnClick(int id) {
  if (id == IDC_INFO_OKBUT) {
    EndModal();
    return;
  }
  if (const auto handler = HandlerOf(kHandlerButtons, id)) Guarded([this, handler] { (logic_.*handler)(); });
}

}  // namespace parcella
