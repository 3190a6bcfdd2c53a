#include "about/info_dialog.h"

#include <utility>

#include "engine/io/file_system.h"
#include "ui/flag_scope.h"
#include "ui/help_topics.h"

namespace parcella {
namespace {

// Every separator Windows takes, on every platform: unlike the engine's
// path pieces (engine/io/path.h), which follow the platform they run on, the
// dialog's logic always deals in Windows paths, also where it is checked on
// Linux.
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

// Where the file name of a path begins.
std::size_t NameStart(std::wstring_view path) {
  // Scans back from the end; a path without a separator gives 0, one that ends in a separator
  // gives its length, so the name is empty.
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return start;
}

bool StartsWithHttps(std::wstring_view text) {
  constexpr std::wstring_view kScheme = L"https://";
  if (text.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

std::wstring DownloadBase(const std::optional<std::wstring>& override_value) {
  // The order matters: StartsWithHttps rejects an empty text before back() is called on it.
  if (override_value && StartsWithHttps(*override_value) && override_value->back() == L'/') {
    return *override_value;
  }
  return std::wstring(kDownloadBaseUrl);
}

std::wstring ZipnameFor(std::wstring_view exe_path) {
  std::wstring name(exe_path.substr(NameStart(exe_path)));
  for (wchar_t& c : name) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return WithExtension(name, L".zip");
}

std::wstring WithExtension(std::wstring_view path, std::wstring_view extension) {
  const std::size_t name = NameStart(path);
  const std::size_t dot = path.rfind(L'.');
  // A dot before the file name belongs to a folder: "C:\a.b\prog" has its name at 7 and its last
  // dot at 4, so the extension is appended. In "parcella.exe" the dot lies in the name and the
  // text is cut there.
  const std::size_t stem_end = dot != std::wstring_view::npos && dot >= name ? dot : path.size();
  std::wstring result(path.substr(0, stem_end));
  result += extension;
  return result;
}

std::wstring DateLabelText(TextLanguage language, const std::optional<LocalStamp>& stamp) {
  std::wstring text(TextIn(language, Tx::AboutDateFrom));
  if (!stamp) return text;
  text += stamp->date;
  if (!stamp->midnight) text += L" " + stamp->time;
  return text;
}

std::wstring VersionLabelText(std::wstring_view version) {
  // Tells the width of this build, not of the Windows it runs on.
  constexpr bool k64Bit = sizeof(void*) == 8;
  std::wstring text = L"Version : ";
  text += version;
  text += k64Bit ? L" (64 Bit)" : L" (32 Bit)";
  return text;
}

InfoDialog::InfoDialog(InfoView& view, InfoPlatform& platform, HttpClient& http,
                       DialogService& dialogs, unsigned ui_language, std::wstring download_base)
    : view_(view),
      platform_(platform),
      http_(http),
      dialogs_(dialogs),
      ui_language_(ui_language),
      download_base_(std::move(download_base)) {
  // The client keeps a pointer to this object, so the dialog must neither move nor end while the
  // client can still make requests.
  http_.SetOnWork([this](std::int64_t count) { HttpWork(count); });
}

void InfoDialog::FormCreate() {
  Zipname = ZipnameFor(platform_.ExePath());
  Homepage = kHomepageUrl;
  Mailadresse = kMailWithName;
  language_ = TextLanguageFor(ui_language_);
  http_.SetLanguage(language_);
  const auto text = [this](Tx key) { return std::wstring(TextIn(language_, key)); };
  captions_ = {text(Tx::AboutOk), text(Tx::AboutNewVersion), text(Tx::AboutHomepage), text(Tx::AboutMail),
               text(Tx::AboutDonate)};
}

void InfoDialog::FormShow(const std::wstring& application_title) {
  caption_ = FormatIn(language_, Tx::AboutCaption, {application_title});
  platform_.GetVersionString(Version);  // on failure the label shows no version
  version_label_ = VersionLabelText(Version);
  homepage_label_ = L"Homepage: " + Homepage;
  date_label_ = DateLabelText(language_, platform_.ExeStamp());
}

void InfoDialog::Homepagebutclick() { platform_.ShellOpen(Homepage, false, InfoPlatform::Show::Show); }

void InfoDialog::Emailbutclick() {
  platform_.ShellOpen(L"mailto:" + Mailadresse, false, InfoPlatform::Show::Show);
}

void InfoDialog::SpendenButtonClick() {
  platform_.ShellOpen(std::wstring(kDonationUrl), true, InfoPlatform::Show::Show);
}

void InfoDialog::HttpWork(std::int64_t work_count) {
  // The count is the client's, the total is whatever SetFilelen stored last. The text is also
  // kept, so that it can be read back through status_text().
  status_text_ = DownloadProgress(language_, work_count, filelen_);
  view_.SetStatusText(status_text_);
  view_.ProcessMessages();
}

// Only the low 32 bits of the length count, as a signed number.
void InfoDialog::SetFilelen(std::int64_t content_length) noexcept {
  // The step through unsigned types keeps the low bits exactly, so the -1 of an unknown length
  // stays -1.
  filelen_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(content_length)));
}

void InfoDialog::Getnewversionclick() {
  // The buttons stay pressable while a transfer pumps messages; one
  // transfer at a time.
  if (transferring_) {
    view_.Beep();
    return;
  }
  // Lives until the function returns, so the question and the save dialog are covered as well as
  // the requests.
  const FlagScope transfer(transferring_);

  const std::optional<double> server = ReadServerVersion();
  if (!server) return;

  double installed = 0;
  // An unreadable installed version ends the check without a box.
  if (!platform_.GetVersionNumber(installed)) return;

  const std::wstring separator = platform_.DecimalSeparator();
  // The two versions are not compared here; the question gets both numbers and the user decides.
  if (dialogs_.MessageDlg(UpdateQuestion(language_, installed, *server, separator), MsgKind::Confirmation,
                          MsgButtons::YesNo, 0) != mrYes) {
    return;
  }
  Download(installed, *server);
}

std::optional<double> InfoDialog::ReadServerVersion() {
  constexpr int kErrorBoxHelp = kHelpSplit;  // the topic F1 in this box has always opened
  const std::wstring url = download_base_ + WithExtension(Zipname, L".ver");
  std::variant<double, std::wstring> parsed;
  try {
    SetFilelen(http_.Head(url));
    parsed = ParseServerVersion(http_.Get(url), language_);
  } catch (const HttpError& error) {
    parsed = error.message();
  } catch (const std::exception& error) {  // whatever else fails ends the check the same way
    parsed = DescribeError(error);
  } catch (...) {
    parsed = VersionCheckFailed(language_);
  }
  if (const auto* message = std::get_if<std::wstring>(&parsed)) {
    dialogs_.MessageDlg(*message, MsgKind::Error, MsgButtons::Ok, kErrorBoxHelp);
    return std::nullopt;
  }
  return std::get<double>(parsed);
}

void InfoDialog::Download(double installed, double server) {
  // Stays false when the save dialog is cancelled, as that return leaves the function before the
  // box at the end.
  bool failed = false;
  try {
    const std::wstring url = download_base_ + Zipname;
    SetFilelen(http_.Head(url));
    const std::string archive = http_.Get(url);

    const std::wstring exe = platform_.ExePath();
    SaveDialogRequest save;
    save.filter = SaveDialogFilter(language_);
    save.default_extension = L"zip";
    // For "C:\Tools\parcella.exe" this is "C:\Tools\" with its last separator, and the suggested
    // file is "C:\Tools\parcella.zip".
    save.initial_dir = exe.substr(0, NameStart(exe));
    save.file_name = WithExtension(exe, L".zip");
    if (!dialogs_.ExecuteSaveDialog(save)) return;  // the data is dropped, nothing shown

    const std::wstring path = WithExtension(save.file_name, L".zip");
    platform_.WriteWholeFile(path, archive);
    const std::wstring separator = platform_.DecimalSeparator();
    // The quotes keep a path with blanks in one piece. A refusal by the shell only adds a box: the
    // archive is already saved, so the instructions follow either way.
    if (platform_.ShellOpen(L"\"" + path + L"\"", false, InfoPlatform::Show::ShowNormal) <= 32) {
      dialogs_.MessageDlg(ArchiveCannotBeOpened(language_), MsgKind::Information, MsgButtons::Ok, 0);
    }
    dialogs_.MessageDlg(UpdateInstructions(language_, installed, server, separator), MsgKind::Information,
                        MsgButtons::Ok, 0);
  } catch (...) {
    failed = true;  // every cause gets the same box, shown outside the handler
  }
  if (failed) dialogs_.MessageDlg(ConnectionProblem(language_), MsgKind::Information, MsgButtons::Ok, 0);
}

}  // namespace parcella
