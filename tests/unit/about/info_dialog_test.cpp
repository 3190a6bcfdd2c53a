#include "about/info_dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <new>
#include <stdexcept>
#include <functional>
#include <map>
#include <vector>

#include "support/scripted_dialogs.h"

namespace parcella {
namespace {

// Ends in a slash because file names are appended directly. The two addresses below repeat it, so
// all three have to be changed together.
constexpr const wchar_t* kBase = L"https://localhost:8443/download/";
constexpr const wchar_t* kExe = LR"(C:\Programme\Parcella\Parcella.exe)";
constexpr const wchar_t* kVersionUrl = L"https://localhost:8443/download/parcella.ver";
constexpr const wchar_t* kArchiveUrl = L"https://localhost:8443/download/parcella.zip";
// Taken from the pointer size of the test build, so the same expectation holds for a 32 bit and a
// 64 bit build. The leading blank belongs to the label.
const std::wstring kBits = sizeof(void*) == 8 ? L" (64 Bit)" : L" (32 Bit)";

// One resource of the scripted server.
struct Resource {
  // Kept apart from the size of `body`, so that HEAD can announce another length than GET
  // delivers. -1 stands for an answer without Content-Length.
  std::int64_t content_length = -1;  // what HEAD reports
  std::string body;
  std::optional<std::wstring> head_error;  // HEAD fails with this message
  std::optional<std::wstring> get_error;
};
Resource Served(std::int64_t content_length, std::string body,
                std::optional<std::wstring> head_error = std::nullopt,
                std::optional<std::wstring> get_error = std::nullopt) {
  Resource resource;
  resource.content_length = content_length;
  resource.body = std::move(body);
  resource.head_error = std::move(head_error);
  resource.get_error = std::move(get_error);
  return resource;
}

// Answers from a table of resources, records every request and reports
// the body's progress in two steps, as a transfer in blocks would.
class ScriptedHttp final : public HttpClient {
 public:
  std::int64_t Head(const std::wstring& url) override {
    // Recorded before anything can throw, so failed requests count too. The request totals in the
    // failure tests depend on this.
    requests.push_back(L"HEAD " + url);
    const Resource& resource = Find(url);
    if (resource.head_error) throw HttpError(*resource.head_error);
    return resource.content_length;
  }
  std::string Get(const std::wstring& url) override {
    requests.push_back(L"GET " + url);
    const Resource& resource = Find(url);
    if (resource.get_error) throw HttpError(*resource.get_error);
    // Comes after the resource's own error and applies to a GET of any address while it is set.
    // HEAD does not look at it, so a check gets past its first request and fails in the second.
    if (get_failure) std::rethrow_exception(get_failure);
    // Half first, then the whole: 6 bytes report 3 and 6, and an empty body reports 0 twice. The
    // dialog's status text and message pump run inside these calls, before Get has returned.
    Work(static_cast<std::int64_t>(resource.body.size() / 2));
    Work(static_cast<std::int64_t>(resource.body.size()));
    return resource.body;
  }

  // The language the dialog gave the client for its own texts.
  TextLanguage Language() const { return language(); }

  std::map<std::wstring, Resource> resources;
  std::vector<std::wstring> requests;
  std::exception_ptr get_failure;  // a failure other than a request's

 private:
  // An address missing from the table fails like a 404 of a real server, so a test that forgets to
  // serve a file sees an HttpError. The reference points into the map and stays valid while other
  // entries are added.
  const Resource& Find(const std::wstring& url) {
    const auto found = resources.find(url);
    if (found == resources.end()) throw HttpError(L"HTTP/1.1 404 Not Found");
    return found->second;
  }
};

// Records the boxes and answers questions from the script; the save
// dialog chooses `chosen`, or is cancelled without it.
class ScriptedDialogs final : public testing::RecordingDialogs {
 public:
  bool ExecuteSaveDialog(SaveDialogRequest& request) override {
    // Copied before `file_name` is overwritten, so `saves` holds the name the dialog proposed and
    // not the one chosen here.
    saves.push_back(request);
    if (!chosen) return false;
    request.file_name = *chosen;
    return true;
  }

  std::optional<std::wstring> chosen;
  std::vector<SaveDialogRequest> saves;
};

// The defaults describe a machine where everything works: readable version, a writable disk and a
// shell that opens files. A test changes just the field whose effect it wants to see.
class FakePlatform final : public InfoPlatform {
 public:
  std::wstring ExePath() override { return exe; }
  std::optional<LocalStamp> ExeStamp() override { return stamp; }
  bool GetVersionString(std::wstring& text) override {
    // On failure `text` stays untouched, so the caller cannot count on it being cleared.
    if (!version_text) return false;
    text = *version_text;
    return true;
  }
  bool GetVersionNumber(double& number) override {
    if (!version_number) return false;
    number = *version_number;
    return true;
  }
  std::wstring DecimalSeparator() override { return separator; }
  std::intptr_t ShellOpen(const std::wstring& file, bool main_window_parent, Show show) override {
    opened.push_back({file, main_window_parent, show});
    return shell_answer;
  }
  void WriteWholeFile(const std::wstring& path, const std::string& data) override {
    // Thrown before the entry is made, so a failed write leaves `files` empty and tests can check
    // for that.
    if (write_fails) throw std::runtime_error("access denied");
    files[path] = data;
  }

  struct Opened {
    std::wstring file;
    bool main_window_parent;
    Show show;
  };
  std::wstring exe = kExe;
  std::optional<LocalStamp> stamp = LocalStamp{L"04.09.2018", L"17:13:11", false};
  std::optional<std::wstring> version_text = L"1.1.0 Build: 0";
  std::optional<double> version_number = 1.1;
  std::wstring separator = L",";
  // Follows the ShellExecute convention, where values above 32 mean success. The test of a failing
  // shell sets 2.
  std::intptr_t shell_answer = 42;
  bool write_fails = false;
  std::vector<Opened> opened;
  std::map<std::wstring, std::string> files;
};

class RecordingView final : public InfoView {
 public:
  void SetStatusText(const std::wstring& text) override { status.push_back(text); }
  void ProcessMessages() override {
    ++pumps;
    // The hook runs in the middle of a transfer, which lets a test act like a user who clicks
    // while the window is being kept alive. Calling an empty std::function would throw, hence the
    // check.
    if (on_pump) on_pump();
  }
  void Beep() override { ++beeps; }

  std::vector<std::wstring> status;
  int pumps = 0;
  int beeps = 0;
  std::function<void()> on_pump;
};

// The dialog as the Info button makes it: created, its three fields set,
// shown.
class InfoDialogTest : public ::testing::Test {
 protected:
  // Can be called repeatedly: emplace destroys the previous dialog, and a reference from an
  // earlier call is then dangling. The three fields must be set after FormCreate, which fills them
  // with defaults of its own, and before FormShow.
  InfoDialog& Open(unsigned ui_language = 0) {
    dialog.emplace(view, platform, http, dialogs, ui_language, kBase);
    dialog->FormCreate();
    dialog->Homepage = kProductPageUrl;
    dialog->Mailadresse = kMailPlain;
    dialog->Zipname = kArchiveName;
    dialog->FormShow(L"Parcella");
    return *dialog;
  }
  // The default length fits "2,15\r\n": four characters and two for the line end. Shorter files
  // served without a length of their own are still announced as 6 bytes.
  void ServeVersion(std::string file, std::int64_t length = 6) {
    http.resources[kVersionUrl] = Served(length, std::move(file));
  }
  void ServeArchive(std::string bytes) {
    // Measured in a statement of its own, because within one call the string might already be
    // moved from when its size is read.
    const auto length = static_cast<std::int64_t>(bytes.size());
    http.resources[kArchiveUrl] = Served(length, std::move(bytes));
  }

  RecordingView view;
  FakePlatform platform;
  ScriptedHttp http;
  ScriptedDialogs dialogs;
  std::optional<InfoDialog> dialog;
};

// The versions are 1.1 and 2.15 written with two decimals and a comma. A lone carriage return
// separates the lines.
const std::wstring kInstructionsDe =
    L"Installierte Version 1,10\rVersion auf dem Server 2,15\rBitte beenden Sie nun zuerst dieses "
    L"Programm.\rDanach entpacken Sie nun die Dateien im Zip Archiv in ihr Programmverzeichnis";

TEST(InfoDialogNames, ZipnameAndExtensions) {
  EXPECT_EQ(ZipnameFor(LR"(C:\Programme\Parcella\Parcella.exe)"), L"parcella.zip");
  // The folder is dropped, the name is lowered and the extension is replaced whatever its case.
  EXPECT_EQ(ZipnameFor(LR"(C:\P\Deriva.EXE)"), L"deriva.zip");
  EXPECT_EQ(ZipnameFor(L"ÄRGER.exe"), L"Ärger.zip");  // only A to Z are lowered

  const struct {
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {LR"(C:\Daten\update.tar)", LR"(C:\Daten\update.zip)"},
      {LR"(C:\Daten\update)", LR"(C:\Daten\update.zip)"},
      {LR"(C:\Da.ten\update)", LR"(C:\Da.ten\update.zip)"},  // a dot in a folder is no extension
      {LR"(C:\Daten\update.zip)", LR"(C:\Daten\update.zip)"},
      {LR"(C:\Daten\a.b.c)", LR"(C:\Daten\a.b.zip)"},
      {L"parcella.zip", L"parcella.zip"},
  };
  // The extension starts at the last dot behind the last backslash, so `a.b.c` becomes `a.b.zip`.
  // Without such a dot the new extension is appended.
  for (const auto& c : cases) EXPECT_EQ(WithExtension(c.path, L".zip"), c.expected) << c.path;
  // The version check asks the server for a file of this name, next to the archive.
  EXPECT_EQ(WithExtension(L"parcella.zip", L".ver"), L"parcella.ver");
}

TEST(InfoDialogNames, OnlyAnHttpsFolderOverridesTheDownloadBase) {
  const struct {
    std::optional<std::wstring> value;
    std::wstring expected;
  } cases[] = {
      {std::nullopt, std::wstring(kDownloadBaseUrl)},
      {L"https://localhost:8443/download/", L"https://localhost:8443/download/"},
      {L"HTTPS://localhost/d/", L"HTTPS://localhost/d/"},
      {L"http://localhost/download/", std::wstring(kDownloadBaseUrl)},  // never plain http
      {L"https://localhost/download", std::wstring(kDownloadBaseUrl)},  // not a folder
      {L"https://", std::wstring(kDownloadBaseUrl)},
      {L"", std::wstring(kDownloadBaseUrl)},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadBase(c.value), c.expected) << c.value.value_or(L"(unset)");
  // Holds the built-in address to the same scheme that is demanded of an override.
  EXPECT_EQ(kDownloadBaseUrl.substr(0, 8), L"https://");
}

TEST(InfoDialogLabels, DateLabelLeavesMidnightOut) {
  const LocalStamp afternoon{L"04.09.2018", L"17:13:11", false};
  // The stamp still carries a time text, so the label has to leave it out actively.
  const LocalStamp midnight{L"04.09.2018", L"00:00:00", true};
  EXPECT_EQ(DateLabelText(TextLanguage::German, afternoon), L"vom 04.09.2018 17:13:11");
  EXPECT_EQ(DateLabelText(TextLanguage::German, midnight), L"vom 04.09.2018");
  EXPECT_EQ(DateLabelText(TextLanguage::English, LocalStamp{L"9/4/2018", L"5:13:11 PM", false}),
            L"from : 9/4/2018 5:13:11 PM");
  // Without a stamp the lead-in stays, including its trailing blank.
  EXPECT_EQ(DateLabelText(TextLanguage::German, std::nullopt), L"vom ");
}

TEST_F(InfoDialogTest, ShowsGermanOrEnglishByTheUsersLanguage) {
  const struct {
    unsigned language;
    InfoButtonCaptions captions;
    std::wstring caption, date;
  } cases[] = {
      {0, {L"&OK", L"&Neue Version", L"&Homepage", L"&Mail", L"Spenden"}, L"Info über Parcella",
       L"vom 04.09.2018 17:13:11"},
      {1, {L"&OK", L"&Get new Version", L"&Homepage", L"&Email", L"&Donate"}, L"Info about Parcella",
       L"from : 04.09.2018 17:13:11"},
      {2, {L"&OK", L"&Get new Version", L"&Homepage", L"&Email", L"&Donate"}, L"Info about Parcella",
       L"from : 04.09.2018 17:13:11"},
  };
  for (const auto& c : cases) {
    const InfoDialog& shown = Open(c.language);
    const InfoButtonCaptions& got = shown.button_captions();
    // Compared as lists, so a failure prints the five captions together, with the language behind
    // them.
    EXPECT_EQ(std::vector({got.ok, got.getnewversion, got.homepage, got.email, got.spenden}),
              std::vector({c.captions.ok, c.captions.getnewversion, c.captions.homepage, c.captions.email,
                           c.captions.spenden}))
        << c.language;
    EXPECT_EQ(shown.caption(), c.caption);
    EXPECT_EQ(shown.date_label(), c.date);
    EXPECT_EQ(shown.version_label(), L"Version : 1.1.0 Build: 0" + kBits);
    EXPECT_EQ(shown.homepage_label(), L"Homepage: http://www.morvane.example/parcella/");
    // Each pass opens a new dialog, which starts without a length and with an empty status line.
    EXPECT_EQ(shown.Filelen(), 0);
    EXPECT_EQ(shown.status_text(), L"");
  }
}

TEST_F(InfoDialogTest, UnreadableVersionLeavesTwoBlanks) {
  // Makes GetVersionString return false. The dialog has to treat that as an empty version and
  // still build the label around it.
  platform.version_text.reset();
  EXPECT_EQ(Open().version_label(), L"Version : " + kBits);  // "Version :  (64 Bit)"
  EXPECT_EQ(dialog->Version, L"");
}

TEST_F(InfoDialogTest, CreationDerivesTheDefaultsTheInfoButtonThenReplaces) {
  platform.exe = LR"(C:\P\Deriva.EXE)";
  // Made by hand and not through Open, because Open replaces the three fields right after
  // FormCreate and would hide the defaults checked here.
  InfoDialog created(view, platform, http, dialogs, 0, kBase);
  created.FormCreate();
  EXPECT_EQ(created.Zipname, L"deriva.zip");
  EXPECT_EQ(created.Homepage, kHomepageUrl);
  EXPECT_EQ(created.Mailadresse, kMailWithName);

  // The Info button's archive name wins: the check asks for parcella.ver.
  ServeVersion("2,15\r\n");
  // A no ends the click after the version check, so only the two requests for the version file are
  // recorded.
  dialogs.answers = {mrNo};
  Open().Getnewversionclick();
  EXPECT_EQ(http.requests, std::vector<std::wstring>({std::wstring(L"HEAD ") + kVersionUrl,
                                                      std::wstring(L"GET ") + kVersionUrl}));
}

TEST_F(InfoDialogTest, LinksOpenThroughTheShell) {
  InfoDialog& shown = Open();
  shown.Homepagebutclick();
  shown.Emailbutclick();
  shown.SpendenButtonClick();
  using Show = InfoPlatform::Show;
  ASSERT_EQ(platform.opened.size(), 3u);
  EXPECT_EQ(platform.opened[0].file, L"http://www.morvane.example/parcella/");
  EXPECT_FALSE(platform.opened[0].main_window_parent);
  // The plain address the Info button set, not the default with a name.
  EXPECT_EQ(platform.opened[1].file, L"mailto:parcella@morvane.example");
  EXPECT_FALSE(platform.opened[1].main_window_parent);
  // The donation page is the one link that is opened with the main window as parent.
  EXPECT_EQ(platform.opened[2].file, kDonationUrl);
  EXPECT_TRUE(platform.opened[2].main_window_parent);
  for (const auto& opened : platform.opened) EXPECT_EQ(opened.show, Show::Show);
  EXPECT_TRUE(dialogs.shown.empty());  // a missing browser is not reported
}

// The question is no test for a newer version: it is asked for a higher, an equal and a lower one
// alike, and the user decides.
TEST_F(InfoDialogTest, QuestionShowsBothVersionsWhateverTheirOrder) {
  const struct {
    std::string file;
    std::wstring separator;
    std::wstring question;
  } cases[] = {
      {"2,15\r\n", L",", L"Version 1,10, auf dem Server ist 2,15.\rAktualisieren?"},
      {"1,1", L",", L"Version 1,10, auf dem Server ist 1,10.\rAktualisieren?"},  // equal
      {"0,5 alt", L",", L"Version 1,10, auf dem Server ist 0,50.\rAktualisieren?"},  // lower
      {"1.2", L",", L"Version 1,10, auf dem Server ist 1,00.\rAktualisieren?"},  // "." ends the run
      {"2,15\r\n", L".", L"Version 1.10, auf dem Server ist 2.15.\rAktualisieren?"},
  };
  for (const auto& c : cases) {
    ServeVersion(c.file);
    // The separator matters for output only. The file is read with a comma either way, so "2,15"
    // is shown as 2.15 here, while "1.2" is read as 1 and shown as 1,00.
    platform.separator = c.separator;
    // Drops the boxes and unused answers of the previous case, so the count of one below belongs
    // to this case alone.
    dialogs = ScriptedDialogs{};
    dialogs.answers = {mrNo};
    http.requests.clear();
    Open().Getnewversionclick();
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.file;
    EXPECT_EQ(dialogs.shown[0].text, c.question);
    EXPECT_EQ(dialogs.shown[0].kind, MsgKind::Confirmation);
    EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.shown[0].help_context, 0);
    EXPECT_EQ(http.requests.size(), 2u) << "No asks for no archive";
  }
}

TEST_F(InfoDialogTest, FailedVersionCheckShowsItsOwnMessageInTheErrorBox) {
  const struct {
    Resource version;
    std::wstring message;
    // A failed HEAD stops the check after one request. The other cases need both, since an
    // announced length of 0 does not prevent the GET and the text is converted only once it has
    // arrived.
    std::size_t requests;
  } cases[] = {
      {Served(6, "2,15", L"HTTP/1.1 404 Not Found"), L"HTTP/1.1 404 Not Found", 1},  // no GET
      {Served(6, "2,15", std::nullopt, L"HTTP/1.1 500 Internal Server Error"),
       L"HTTP/1.1 500 Internal Server Error", 2},
      {Served(0, ""), L"'' ist kein gültiger Gleitkommawert", 2},
      {Served(2, " 2"), L"'' ist kein gültiger Gleitkommawert", 2},
      {Served(7, "\xEF\xBB\xBF" "2,15"), L"'' ist kein gültiger Gleitkommawert", 2},
      {Served(5, "1,2,3"), L"'1,2,3' ist kein gültiger Gleitkommawert", 2},
  };
  for (const auto& c : cases) {
    http.resources[kVersionUrl] = c.version;
    http.requests.clear();
    dialogs = ScriptedDialogs{};
    Open().Getnewversionclick();
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.version.body;
    EXPECT_EQ(dialogs.shown[0].text, c.message);
    EXPECT_EQ(dialogs.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(dialogs.shown[0].help_context, 300);
    EXPECT_EQ(http.requests.size(), c.requests) << c.version.body;
    // The mark has to be cleared on failure as well; left set, it would make the dialog refuse
    // later clicks.
    EXPECT_FALSE(dialog->Transferring());
  }
}

// Not only a failed request: whatever fails during the check ends it with
// the error box and its help context.
TEST_F(InfoDialogTest, EveryFailureOfTheVersionCheckShowsTheErrorBox) {
  // HEAD needs a served file to succeed, so that the failure comes from the GET.
  ServeVersion("2,15");
  // For a std::exception the box shows what(). The thrown int has no text of its own, so a general
  // message takes its place.
  const std::pair<std::exception_ptr, std::wstring> cases[] = {
      {std::make_exception_ptr(std::runtime_error("out of sockets")), L"out of sockets"},
      {std::make_exception_ptr(std::bad_alloc()), L"std::bad_alloc"},
      {std::make_exception_ptr(42), L"Die Versionsprüfung ist fehlgeschlagen"},
  };
  for (const auto& [failure, message] : cases) {
    http.get_failure = failure;
    dialogs = ScriptedDialogs{};
    Open().Getnewversionclick();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, message);
    EXPECT_EQ(dialogs.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(dialogs.shown[0].help_context, 300);
    EXPECT_FALSE(dialog->Transferring());
  }
}

// The installed version is needed only after the server's file has been fetched, hence two
// requests. Unlike the failures above, its absence ends the check without a box.
TEST_F(InfoDialogTest, UnreadableInstalledVersionEndsSilently) {
  ServeVersion("2,15");
  platform.version_number.reset();
  Open().Getnewversionclick();
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(http.requests.size(), 2u);
}

TEST_F(InfoDialogTest, DownloadSavesTheExactBytesUnderZipAndOpensThem) {
  std::string archive;
  // Holds each byte value once, so data cut at the zero byte or changed at line ends would not
  // compare equal.
  for (int i = 0; i < 256; ++i) archive += static_cast<char>(i);
  ServeVersion("2,15\r\n");
  ServeArchive(archive);
  dialogs.chosen = LR"(D:\Ablage\update.tar)";
  dialogs.answers = {mrYes};
  Open().Getnewversionclick();

  EXPECT_EQ(http.requests, std::vector<std::wstring>({std::wstring(L"HEAD ") + kVersionUrl,
                                                      std::wstring(L"GET ") + kVersionUrl,
                                                      std::wstring(L"HEAD ") + kArchiveUrl,
                                                      std::wstring(L"GET ") + kArchiveUrl}));
  ASSERT_EQ(dialogs.saves.size(), 1u);
  const SaveDialogRequest& save = dialogs.saves[0];
  EXPECT_EQ(save.filter, L"Alles (*.*)|*.*");
  EXPECT_EQ(save.default_extension, L"zip");
  EXPECT_EQ(save.initial_dir, LR"(C:\Programme\Parcella\)");
  EXPECT_EQ(save.file_name, LR"(C:\Programme\Parcella\Parcella.zip)");  // the exe's name, not Zipname

  ASSERT_EQ(platform.files.size(), 1u);
  // The extension chosen in the save dialog is not kept: `update.tar` is written as `update.zip`.
  EXPECT_EQ(platform.files.begin()->first, LR"(D:\Ablage\update.zip)");
  EXPECT_EQ(platform.files.begin()->second, archive);
  ASSERT_EQ(platform.opened.size(), 1u);
  // The quotes are part of the string given to the shell, whereas links are passed without them.
  EXPECT_EQ(platform.opened[0].file, LR"("D:\Ablage\update.zip")");
  EXPECT_FALSE(platform.opened[0].main_window_parent);
  EXPECT_EQ(platform.opened[0].show, InfoPlatform::Show::ShowNormal);
  EXPECT_EQ(dialogs.Texts(),
            std::vector<std::wstring>({L"Version 1,10, auf dem Server ist 2,15.\rAktualisieren?", kInstructionsDe}));
  EXPECT_EQ(dialogs.shown[1].kind, MsgKind::Information);
  EXPECT_EQ(dialogs.shown[1].help_context, 0);
}

TEST_F(InfoDialogTest, ShellThatCannotOpenIsReportedAndInstructionsStillFollow) {
  ServeVersion("2,15\r\n");
  ServeArchive("");  // an empty archive is written and opened all the same
  dialogs.chosen = LR"(D:\update)";
  // Counts as a failure to open. The file has been written by then, so the user still gets the
  // instructions for unpacking it by hand.
  platform.shell_answer = 2;
  dialogs.answers = {mrYes};
  Open().Getnewversionclick();
  EXPECT_EQ(platform.files.at(LR"(D:\update.zip)"), "");
  EXPECT_EQ(platform.opened.size(), 1u);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::wstring>({L"Version 1,10, auf dem Server ist 2,15.\rAktualisieren?",
                                                        L"ZIP Entpacker kann nicht geöffnet werden!",
                                                        kInstructionsDe}));
}

TEST_F(InfoDialogTest, FailedDownloadShowsOnlyTheConnectionProblem) {
  enum class Fault { HeadFails, GetFails, WriteFails };
  const struct {
    Fault fault;
    std::size_t requests;
  } cases[] = {{Fault::HeadFails, 3}, {Fault::GetFails, 4}, {Fault::WriteFails, 4}};
  // Requests add up over the whole click: two for the version file, the archive's HEAD as the
  // third and its GET as the fourth. A failed write happens after all four.
  for (const auto& c : cases) {
    ServeVersion("2,15\r\n");
    // Replaces the whole resource, which also removes the error that the previous case put there.
    ServeArchive("PK");
    if (c.fault == Fault::HeadFails) http.resources[kArchiveUrl].head_error = L"HTTP/1.1 404 Not Found";
    if (c.fault == Fault::GetFails) http.resources[kArchiveUrl].get_error = L"Verbindung unterbrochen";
    platform.write_fails = c.fault == Fault::WriteFails;
    http.requests.clear();
    dialogs = ScriptedDialogs{};
    dialogs.chosen = LR"(C:\Programme\Parcella\Parcella.zip)";
    dialogs.answers = {mrYes};
    Open().Getnewversionclick();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    // The cause is not shown here. A failed version check shows its own message in an error box
    // with help context 300, but a failed download gives this fixed text as plain information.
    EXPECT_EQ(dialogs.shown[1].text, L"Problem beim Verbinden mit dem Server");
    EXPECT_EQ(dialogs.shown[1].kind, MsgKind::Information);
    EXPECT_EQ(dialogs.shown[1].help_context, 0);
    EXPECT_EQ(http.requests.size(), c.requests);
    EXPECT_TRUE(platform.files.empty());
    EXPECT_TRUE(platform.opened.empty());
    EXPECT_EQ(dialogs.saves.size(), c.fault == Fault::WriteFails ? 1u : 0u) << "no file chosen before the data";
  }
}

TEST_F(InfoDialogTest, CancelledSaveDropsTheDataSilently) {
  ServeVersion("2,15\r\n");
  ServeArchive("PK");
  dialogs.chosen.reset();
  dialogs.answers = {mrYes};
  // The archive is fetched before the save dialog appears, so cancelling discards data that has
  // already arrived.
  Open().Getnewversionclick();
  EXPECT_EQ(dialogs.saves.size(), 1u);
  EXPECT_EQ(dialogs.shown.size(), 1u);  // the question only
  EXPECT_TRUE(platform.files.empty());
  EXPECT_TRUE(platform.opened.empty());
}

TEST_F(InfoDialogTest, ProgressShowsBytesOfTheLastHeadsLength) {
  const struct {
    // The body stays at 6 bytes, so the first number ends at 6 in each case and only the announced
    // length varies. That length is kept in 32 signed bits: 4294967301 leaves 5, and 3000000000
    // becomes 3000000000 - 4294967296 = -1294967296.
    std::int64_t content_length;
    std::int32_t filelen;
    std::wstring last_text;
  } cases[] = {
      {6, 6, L"Heruntergeladen 6 von 6 Bytes"},
      {-1, -1, L"Heruntergeladen 6 von -1 Bytes"},  // HEAD without Content-Length
      {(std::int64_t{1} << 32) + 5, 5, L"Heruntergeladen 6 von 5 Bytes"},  // its low 32 bits
      {3000000000, -1294967296, L"Heruntergeladen 6 von -1294967296 Bytes"},
  };
  for (const auto& c : cases) {
    ServeVersion("2,15\r\n", c.content_length);
    dialogs = ScriptedDialogs{};
    dialogs.answers = {mrNo};
    // Clears the counts of the previous case. The assignment keeps the object in place, so the
    // address known to a dialog stays the same.
    view = RecordingView{};
    Open().Getnewversionclick();
    EXPECT_EQ(dialog->Filelen(), c.filelen);
    EXPECT_EQ(dialog->status_text(), c.last_text);
    ASSERT_EQ(view.status.size(), 2u);
    EXPECT_EQ(view.status[0], L"Heruntergeladen 3 von " + std::to_wstring(c.filelen) + L" Bytes");
    EXPECT_EQ(view.pumps, 2);  // every event lets the window paint
  }
}

TEST_F(InfoDialogTest, EnglishUsersGetEnglishTextsAndTheirSeparator) {
  // Announces far more than the 6 bytes served, so the first progress report reads 3 of 4096.
  ServeVersion("2,15\r\n", 4096);
  ServeArchive("PK");
  // Lets the update fail after the question, which brings up the second English text.
  http.resources[kArchiveUrl].get_error = L"reset";
  platform.separator = L".";
  dialogs.answers = {mrYes};
  Open(1).Getnewversionclick();
  EXPECT_EQ(dialogs.Texts(),
            std::vector<std::wstring>({L"Version 1.10, on the Server you find 2.15.\rdo you want to upgrade?",
                                       L"Error when connecting the server!"}));
  EXPECT_EQ(view.status.front(), L"3 of 4096 Bytes downloaded");
  EXPECT_EQ(http.Language(), TextLanguage::English);  // the client's own texts too

  // A failed check leaves the user's separator as it was: the next one
  // still writes 1.10.
  dialogs = ScriptedDialogs{};
  // One answer is enough for two clicks, because the first one fails at its HEAD and asks nothing.
  dialogs.answers = {mrNo};
  http.resources[kVersionUrl].head_error = L"HTTP/1.1 404 Not Found";
  // Both clicks go to the dialog already open. A new one from Open would hide anything the failed
  // check left behind.
  dialog->Getnewversionclick();
  http.resources[kVersionUrl].head_error.reset();
  dialog->Getnewversionclick();
  EXPECT_EQ(dialogs.Texts().back(), L"Version 1.10, on the Server you find 2.15.\rdo you want to upgrade?");
}

TEST_F(InfoDialogTest, SecondClickDuringATransferIsRefused) {
  ServeVersion("2,15\r\n");
  dialogs.answers = {mrNo, mrNo};  // the refused click asks nothing
  InfoDialog& shown = Open();
  // One GET pumps twice, so without this guard a second inner click would follow and the beep
  // count would be 2.
  bool inner_clicked = false;
  view.on_pump = [&] {
    if (inner_clicked) return;
    inner_clicked = true;
    EXPECT_TRUE(shown.Transferring());
    shown.Getnewversionclick();  // the button stays pressable while the pump runs
  };
  shown.Getnewversionclick();
  EXPECT_EQ(view.beeps, 1);
  EXPECT_EQ(http.requests.size(), 2u);  // the refused click sent nothing
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_FALSE(shown.Transferring());

  // The hook refers to locals of this test while `view` belongs to the fixture and lives longer,
  // so it is removed once it has served.
  view.on_pump = nullptr;
  shown.Getnewversionclick();  // and after it, a click works again
  // Two from the first click and two from this one.
  EXPECT_EQ(http.requests.size(), 4u);
}

}  // namespace
}  // namespace parcella
