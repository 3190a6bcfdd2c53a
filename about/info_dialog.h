// The about dialog "Info über Parcella" without its window: its texts, the
// three links and the update check with its download. The Win32 window
// (info_dialog_win) shows what this object computes and hands it the
// clicks; the tests drive it with a scripted HTTP client and dialogs.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "about/update_texts.h"
#include "ui/dialog_service.h"

namespace parcella {

// The vendor's addresses.
inline constexpr std::wstring_view kHomepageUrl = L"http://www.morvane.example/";
inline constexpr std::wstring_view kProductPageUrl = L"http://www.morvane.example/parcella/";
inline constexpr std::wstring_view kMailWithName = L"\"Quillane Morvane\" <parcella@morvane.example>";
inline constexpr std::wstring_view kMailPlain = L"parcella@morvane.example";
inline constexpr std::wstring_view kDonationUrl = L"https://www.morvane.example/spenden/";
// The folder that holds the version file and the archive. Both come over
// https: the archive is the program the user is told to unpack into the
// program folder.
inline constexpr std::wstring_view kDownloadBaseUrl = L"https://www.morvane.example/download/";
// An environment variable that points the download folder elsewhere (a
// test server); only an https address ending in "/" is taken.
inline constexpr std::wstring_view kDownloadBaseVariable = L"PARCELLA_DOWNLOAD_BASE";

// The download folder: `override_value` when it is an https address
// ending in "/", else kDownloadBaseUrl.
std::wstring DownloadBase(const std::optional<std::wstring>& override_value);

// The "Info" button's archive name and what FormCreate derives from the
// executable's path: its file name, A-Z lower-cased, extension ".zip".
inline constexpr std::wstring_view kArchiveName = L"parcella.zip";
std::wstring ZipnameFor(std::wstring_view exe_path);

// `path` with its extension (after the last "." of the file name, not of
// a folder) replaced by `extension`, or with it appended when it has none.
std::wstring WithExtension(std::wstring_view path, std::wstring_view extension);

// "vom " + date, then a blank and the time unless the time of day is
// exactly midnight.
struct LocalStamp {
  std::wstring date;  // the user's short date format
  std::wstring time;  // the user's long time format
  bool midnight = false;
};
std::wstring DateLabelText(TextLanguage language, const std::optional<LocalStamp>& stamp);

// "Version : " + version + " (64 Bit)" (or " (32 Bit)" for a 32-bit build).
std::wstring VersionLabelText(std::wstring_view version);

// A failed request: a connection that failed, or an error status after
// redirects. `message` is shown as it stands in the version check's box.
class HttpError : public std::exception {
 public:
  explicit HttpError(std::wstring message) : message_(std::move(message)) {}
  const std::wstring& message() const noexcept { return message_; }
  const char* what() const noexcept override { return "HTTP request failed"; }

 private:
  std::wstring message_;
};

// The dialog's HTTP client: one request at a time, redirects followed,
// cookies kept for the client's life. Both calls block; the work handler
// is called during the transfer with the bytes received so far.
class HttpClient {
 public:
  using WorkHandler = std::function<void(std::int64_t work_count)>;
  virtual ~HttpClient() = default;
  void SetOnWork(WorkHandler handler) { on_work_ = std::move(handler); }
  // The language of the client's own failure texts.
  void SetLanguage(TextLanguage language) { language_ = language; }

  // Sends HEAD; the response's Content-Length, -1 when it has none.
  // Throws HttpError on a failed connection or an error status.
  virtual std::int64_t Head(const std::wstring& url) = 0;
  // Sends GET; the whole body, byte for byte. Throws like Head.
  virtual std::string Get(const std::wstring& url) = 0;

 protected:
  void Work(std::int64_t count) const {
    if (on_work_) on_work_(count);
  }
  TextLanguage language() const noexcept { return language_; }

 private:
  WorkHandler on_work_;
  TextLanguage language_ = TextLanguage::German;
};

// What the dialog's window does for it.
class InfoView {
 public:
  virtual ~InfoView() = default;
  // The status bar's only text.
  virtual void SetStatusText(const std::wstring& text) = 0;
  // Handles pending window events (paint, input) during a transfer.
  virtual void ProcessMessages() = 0;
  virtual void Beep() = 0;
};

// What the dialog needs of the system.
class InfoPlatform {
 public:
  virtual ~InfoPlatform() = default;
  virtual std::wstring ExePath() = 0;
  // The last-write time of the executable in local time and the user's
  // formats; nothing when it cannot be read.
  virtual std::optional<LocalStamp> ExeStamp() = 0;
  virtual bool GetVersionString(std::wstring& text) = 0;
  virtual bool GetVersionNumber(double& number) = 0;
  // The user's decimal separator.
  virtual std::wstring DecimalSeparator() = 0;
  // The shell's "open"; its answer (32 or less is a failure). The parent
  // is the application's main window when `main_window_parent`, else none.
  enum class Show { Show, ShowNormal };
  virtual std::intptr_t ShellOpen(const std::wstring& file, bool main_window_parent, Show show) = 0;
  // Creates (or empties) the file and writes all of `data` in one write.
  // Throws on any failure; the file is closed either way.
  virtual void WriteWholeFile(const std::wstring& path, const std::string& data) = 0;
};

// The captions the dialog's buttons get in the user's language.
struct InfoButtonCaptions {
  std::wstring ok, getnewversion, homepage, email, spenden;
};

class InfoDialog {
 public:
  InfoDialog(InfoView& view, InfoPlatform& platform, HttpClient& http, DialogService& dialogs,
             unsigned ui_language, std::wstring download_base);

  // Public fields, as the Info button sets them after creation.
  std::wstring Version;
  std::wstring Zipname;
  std::wstring Homepage;
  std::wstring Mailadresse;

  // Zipname from the executable's name, the default addresses, and the
  // English texts for a user who is not German.
  void FormCreate();
  // Caption and labels, computed anew for each showing.
  void FormShow(const std::wstring& application_title);

  void Homepagebutclick();
  void Emailbutclick();
  void SpendenButtonClick();
  // The update check and download. A click while a transfer runs is
  // refused with a beep.
  void Getnewversionclick();
  void HttpWork(std::int64_t work_count);

  bool Transferring() const noexcept { return transferring_; }
  std::int32_t Filelen() const noexcept { return filelen_; }
  TextLanguage language() const noexcept { return language_; }

  const InfoButtonCaptions& button_captions() const noexcept { return captions_; }
  const std::wstring& caption() const noexcept { return caption_; }
  const std::wstring& version_label() const noexcept { return version_label_; }
  const std::wstring& date_label() const noexcept { return date_label_; }
  const std::wstring& homepage_label() const noexcept { return homepage_label_; }
  const std::wstring& status_text() const noexcept { return status_text_; }

 private:
  // The version check: the server's version, or nothing after its box.
  std::optional<double> ReadServerVersion();
  void Download(double installed, double server);
  void SetFilelen(std::int64_t content_length) noexcept;

  InfoView& view_;
  InfoPlatform& platform_;
  HttpClient& http_;
  DialogService& dialogs_;
  unsigned ui_language_;
  std::wstring download_base_;

  TextLanguage language_ = TextLanguage::German;
  InfoButtonCaptions captions_;
  std::wstring caption_, version_label_, date_label_, homepage_label_, status_text_;
  std::int32_t filelen_ = 0;
  bool transferring_ = false;
};

}  // namespace parcella
