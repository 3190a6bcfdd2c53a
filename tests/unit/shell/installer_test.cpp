/*
 * Checks the install command from its pure data up to the real registry. The first tests compare
 * the extensions, registry entries and link paths as plain values. The next ones click the install
 * button with a scripted dialog and an installer that merely records, which shows how the answer
 * decides what is registered and when the shortcut follows. On Windows the same click runs against
 * the user's registry and the shell; there a RegistryScope must be made first, because it saves
 * and clears the keys, points SendTo at a scratch folder and restores both at the end.
 */
#include "shell/installer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_commands.h"
#include "engine/set/segment_set.h"
#include "engine/io/text.h"
#include "support/fake_windows.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "shell/installer_win.h"
#endif

namespace parcella {
namespace {

using testing::Native;
using testing::ScratchFolder;

// The number is padded to three digits: 7 has one digit, gets two zeros and becomes .007. With 99
// as the highest number the padding count stays positive.
TEST(InstallerData, ChosenExtensions) {
  EXPECT_EQ(ChosenExtensions(ExtensionChoice::ZeroOnly), std::vector<std::wstring>{L".000"});
  const std::vector<std::wstring> all = ChosenExtensions(ExtensionChoice::All);
  ASSERT_EQ(all.size(), 100u);
  for (std::size_t n = 0; n < all.size(); ++n) {
    const std::wstring digits = std::to_wstring(n);
    EXPECT_EQ(all[n], L"." + std::wstring(3 - digits.size(), L'0') + digits);
  }
}

// The quotes are expected even where the path has no space, and the placeholder has its own pair,
// so that a file name with spaces reaches the program as one argument.
TEST(InstallerData, OpenCommandQuotesPathAndPlaceholder) {
  const struct {
    const wchar_t* exe;
    const wchar_t* command;
  } cases[] = {
      {LR"(C:\Parcella\Parcella.exe)", LR"("C:\Parcella\Parcella.exe" "%1")"},
      {LR"(C:\Program Files\Parcella\Parcella.exe)", LR"("C:\Program Files\Parcella\Parcella.exe" "%1")"},
      {LR"(\\server\share\Mein Ordner\teile.exe)", LR"("\\server\share\Mein Ordner\teile.exe" "%1")"},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenCommand(c.exe), c.command) << c.exe;
}

// The vectors are compared as a whole, so the order counts as well: the extension's own key comes
// first, then the class it points to with its icon and open command.
TEST(InstallerData, ExtensionEntriesInTheirOrder) {
  const std::wstring exe = LR"(C:\Program Files\Parcella\Parcella.exe)";
  const std::vector<RegistryEntry> expected = {
      {LR"(Software\Classes\.001)", L"Parcella"},
      {LR"(Software\Classes\Parcella)", L"Parcella"},
      {LR"(Software\Classes\Parcella\DefaultIcon)", exe},
      {LR"(Software\Classes\Parcella\shell\open\command)", LR"("C:\Program Files\Parcella\Parcella.exe" "%1")"},
  };
  EXPECT_EQ(ExtensionEntries(L".001", kProgId, exe), expected);
  // Every key lies below the user's own classes; nothing machine-wide.
  for (const RegistryEntry& entry : ExtensionEntries(L".099", L"Other", exe)) {
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(entry.key.rfind(LR"(Software\Classes\)", 0), 0u) << entry.key;
  }
  EXPECT_EQ(ExtensionEntries(L".099", L"Other", exe)[0], (RegistryEntry{LR"(Software\Classes\.099)", L"Other"}));
}

// Place 4 and an unknown place are different answers: 4 is valid but has no registry source, so it
// gives an empty PlaceSource, while -1 and 6 give no value at all.
TEST(InstallerData, PlaceFolders) {
  const std::wstring folders = LR"(Software\MicroSoft\Windows\CurrentVersion\Explorer\Shell Folders)";
  const struct {
    int place;
    std::optional<PlaceSource> source;
  } cases[] = {
      {0, PlaceSource{folders, L"Desktop"}},
      {1, PlaceSource{LR"(Software\MicroSoft\Windows\CurrentVersion\GrpConv\MapGroups)", L"Quick Launch"}},
      {2, PlaceSource{folders, L"SendTo"}},
      {3, PlaceSource{folders, L"Start Menu"}},
      {4, PlaceSource{}},
      {5, PlaceSource{folders, L"Startup"}},
      {-1, std::nullopt},
      {6, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<PlaceSource> source = PlaceFolderSource(c.place);
    ASSERT_EQ(source.has_value(), c.source.has_value()) << c.place;
    // Both sides are known to agree here, so a missing source ends the row before either optional
    // is dereferenced.
    if (!source) continue;
    EXPECT_EQ(source->key, c.source->key) << c.place;
    EXPECT_EQ(source->value_name, c.source->value_name) << c.place;
  }
}

// Just the last extension of the file name is replaced: teile.v2.exe becomes teile.v2.lnk, and the
// dot in the folder Pro.gramme does not count.
TEST(InstallerData, LinkNamesAndPaths) {
  EXPECT_EQ(LinkFileName(Native(LR"(C:\Programme\Parcella.exe)")), L"Parcella.lnk");
  EXPECT_EQ(LinkFileName(Native(LR"(C:\Programme\teile.exe)")), L"teile.lnk");
  EXPECT_EQ(LinkFileName(Native(LR"(C:\Pro.gramme\teile)")), L"teile.lnk");
  EXPECT_EQ(LinkFileName(Native(LR"(C:\Programme\teile.v2.exe)")), L"teile.v2.lnk");

  // For places 2 and 3 the subfolder is appended to the folder. For place 4 it is the folder
  // itself, so appending it again would double the path.
  const struct {
    const wchar_t* folder;
    int place;
    const wchar_t* subfolder;
    const wchar_t* path;
  } cases[] = {
      {LR"(D:\Profil\SendTo)", 2, L"", LR"(D:\Profil\SendTo\Parcella.lnk)"},
      {LR"(D:\Profil\Startmenü)", 3, L"Parcella", LR"(D:\Profil\Startmenü\Parcella\Parcella.lnk)"},
      {LR"(D:\Eigener Ort)", 4, LR"(D:\Eigener Ort)", LR"(D:\Eigener Ort\Parcella.lnk)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinkPath(Native(c.folder), c.place, Native(c.subfolder), L"Parcella.lnk"), Native(c.path)) << c.path;
  }

  // Without a working folder of its own the link gets the program's folder, closing separator
  // included; a given one is taken as it is.
  EXPECT_EQ(LinkWorkingFolder(Native(LR"(C:\Program Files\Parcella\Parcella.exe)"), L""),
            Native(LR"(C:\Program Files\Parcella\)"));
  EXPECT_EQ(LinkWorkingFolder(Native(LR"(C:\P\Parcella.exe)"), Native(LR"(D:\Arbeit\)")), Native(LR"(D:\Arbeit\)"));
}

// Answers the task dialog from a script; a message box is a fault here,
// and so is any other dialog.
class TaskDialogs final : public testing::RecordingDialogs {
 public:
  // The failure is recorded without ending the test, so a value must still be returned to the
  // command.
  int MessageDlg(const std::wstring& text, MsgKind, MsgButtons, int) override {
    ADD_FAILURE() << "unexpected message";
    messages.push_back(text);
    return mrOk;
  }
  // The request is stored before the hook runs, so the hook acts while the question counts as
  // asked and still open. The answer is read after it.
  std::optional<int> ExecuteTaskDialog(const TaskDialogRequest& request) override {
    requests.push_back(request);
    if (on_task_dialog) on_task_dialog();
    return answer;
  }
  void ShowErrorReport(const std::exception&) override { ++error_reports; }

  // No value stands for a dialog that could not be shown, which the command treats differently
  // from mrCancel.
  std::optional<int> answer = mrCancel;
  std::function<void()> on_task_dialog;
  std::vector<TaskDialogRequest> requests;
  std::vector<std::wstring> messages;
  int error_reports = 0;
};

// Keeps what the command asks for in memory and touches neither registry nor disk, so these tests
// run on any platform.
class RecordingInstaller final : public Installer {
 public:
  void RegisterExtension(const std::wstring& extension, const std::wstring& prog_id) override {
    // Thrown before anything is recorded, so the lists hold just the extensions that came before
    // the failing one.
    if (extension == fail_at) throw std::runtime_error("Fehler beim Setzen der Daten für ''");
    registered.push_back(extension);
    prog_ids.push_back(prog_id);
  }
  void CreateSendToShortcut(const std::wstring& description, const std::wstring& target) override {
    shortcuts.emplace_back(description, target);
  }

  std::wstring fail_at;
  std::vector<std::wstring> registered;
  std::vector<std::wstring> prog_ids;
  std::vector<std::pair<std::wstring, std::wstring>> shortcuts;
};

// Everything one click needs, wired together. Members are initialised in the order they are
// declared, so the folder, view, host, dialogs and path must stay above the form and the commands
// that are built from them. FormCreate runs in the constructor body, when all of them exist.
struct InstallWindow {
  explicit InstallWindow(std::wstring exe) : exe_path(std::move(exe)) { form.FormCreate(L""); }

  ScratchFolder temp;
  PlainHolders holders;
  testing::RecordingMainView view;
  testing::NoHost host;
  TaskDialogs dialogs;
  std::wstring exe_path;
  ParcellaMainForm form{temp / L"Parcella.ini", temp.path(), holders, view, host, SystemFileSystem()};
  MainCommands commands{form, holders, view, dialogs, exe_path, SystemFileSystem()};
};

// The answer is left at mrCancel, so the click ends after the question. The texts are compared
// letter for letter: a change to the dialog's wording has to be made here too.
TEST(InstallCommand, AsksWithThreeButtonsAndNoDefault) {
  InstallWindow w(Native(LR"(C:\Programme\Parcella.exe)"));
  RecordingInstaller installer;
  w.commands.InstallbuttonClick(installer);
  ASSERT_EQ(w.dialogs.requests.size(), 1u);
  const TaskDialogRequest& request = w.dialogs.requests[0];
  EXPECT_EQ(request.title, L"Verknüpfungen bvestätigen");
  EXPECT_EQ(request.caption, L"Dateiendungen verknüpfen");
  EXPECT_EQ(request.text, L"Wollen sie nur ie Erweiterung .000 oder alle 100 (.000 bis .099) verknüpfen?");
  // Stops the test here if the count is wrong, since the lines below index the buttons.
  ASSERT_EQ(request.buttons.size(), 3u);
  EXPECT_EQ(request.buttons[0].caption, L"Abbrechen");
  EXPECT_EQ(request.buttons[0].modal_result, mrCancel);
  EXPECT_EQ(request.buttons[1].caption, L"Nur .000");
  // The modal results are just codes for the choice: mrYes means .000 alone and mrNo means all
  // hundred, not a refusal. The other tests answer with these codes.
  EXPECT_EQ(request.buttons[1].modal_result, mrYes);
  EXPECT_EQ(request.buttons[2].caption, L"Alle");
  EXPECT_EQ(request.buttons[2].modal_result, mrNo);
}

TEST(InstallCommand, AnswersDecideTheExtensions) {
  const std::wstring exe = Native(LR"(C:\Program Files\Parcella\teile.exe)");
  // A dialog that could not be shown still leads to the shortcut, but to no extension. An answer
  // that belongs to none of the buttons is treated like cancelling.
  const struct {
    const char* name;
    std::optional<int> answer;
    std::vector<std::wstring> registered;
    bool shortcut;
  } cases[] = {
      {"Abbrechen, Escape or close box", mrCancel, {}, false},
      {"Nur .000", mrYes, {L".000"}, true},
      {"Alle", mrNo, ChosenExtensions(ExtensionChoice::All), true},
      {"dialog not shown", std::nullopt, {}, true},
      {"unknown answer", mrOk, {}, false},
  };
  for (const auto& c : cases) {
    InstallWindow w(exe);
    w.dialogs.answer = c.answer;
    RecordingInstaller installer;
    w.commands.InstallbuttonClick(installer);
    EXPECT_EQ(installer.registered, c.registered) << c.name;
    // The program file is called teile.exe here, yet the class name and the shortcut's description
    // stay Parcella; only the shortcut's target follows the file.
    for (const std::wstring& prog_id : installer.prog_ids) EXPECT_EQ(prog_id, L"Parcella") << c.name;
    if (c.shortcut) {
      ASSERT_EQ(installer.shortcuts.size(), 1u) << c.name;
      EXPECT_EQ(installer.shortcuts[0].first, L"Parcella") << c.name;
      EXPECT_EQ(installer.shortcuts[0].second, exe) << c.name;
    } else {
      EXPECT_TRUE(installer.shortcuts.empty()) << c.name;
    }
    // Even when the dialog could not be shown, the command must not fall back to a message box.
    EXPECT_TRUE(w.dialogs.messages.empty()) << c.name;
    EXPECT_FALSE(w.commands.busy()) << c.name;
  }
}

// An error halfway is passed on to the caller. What was registered before it stays registered, and
// the command is free for the next click.
TEST(InstallCommand, AFailedWriteEndsTheCommandWithItsError) {
  InstallWindow w(Native(LR"(C:\P\Parcella.exe)"));
  w.dialogs.answer = mrNo;
  RecordingInstaller installer;
  installer.fail_at = L".042";
  try {
    w.commands.InstallbuttonClick(installer);
    ADD_FAILURE() << "the error should leave the command";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Fehler beim Setzen der Daten für ''");
  }
  // The extensions .000 to .041 went through before .042 failed, which makes 42. The shortcut is
  // made after the extensions, so it was not reached.
  EXPECT_EQ(installer.registered.size(), 42u);
  EXPECT_TRUE(installer.shortcuts.empty());
  EXPECT_FALSE(w.commands.busy());
}

// The second click comes from inside the dialog of the first. It gets a beep and no question of
// its own, while the first goes on with its answer, so one extension and one shortcut are
// recorded, not two.
TEST(InstallCommand, RefusedWhileAnotherCommandHoldsADialog) {
  InstallWindow w(Native(LR"(C:\P\Parcella.exe)"));
  w.dialogs.answer = mrYes;
  RecordingInstaller installer;
  w.dialogs.on_task_dialog = [&] {
    w.dialogs.on_task_dialog = nullptr;
    w.commands.InstallbuttonClick(installer);  // a second click while the question is up
  };
  w.commands.InstallbuttonClick(installer);
  EXPECT_EQ(w.view.beeps, 1);
  EXPECT_EQ(w.dialogs.requests.size(), 1u);
  EXPECT_EQ(installer.registered, std::vector<std::wstring>{L".000"});
  EXPECT_EQ(installer.shortcuts.size(), 1u);
}

#ifdef _WIN32

// What one key below HKEY_CURRENT_USER held before a test: the test
// clears it and puts it back afterwards, so the registry ends as it began.
class SavedKey {
 public:
  // Saves first and clears afterwards. A key that did not exist gets no backup, and the destructor
  // then only has to remove what the test made.
  explicit SavedKey(std::wstring key) : key_(std::move(key)) {
    HKEY handle = nullptr;
    // Opened just to learn whether the key is there.
    existed_ = ::RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS;
    if (existed_) {
      ::RegCloseKey(handle);
      // A copy of the whole key, restored afterwards.
      backup_ = L"Software\\ParcellaTestBackup-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(reinterpret_cast<std::uintptr_t>(this));
      // The process id in the backup's name keeps test programs running side by side apart, and
      // the object's address does so for the many SavedKey objects alive at once.
      HKEY backup = nullptr;
      ::RegCreateKeyExW(HKEY_CURRENT_USER, backup_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &backup,
                        nullptr);
      ::RegCopyTreeW(HKEY_CURRENT_USER, key_.c_str(), backup);
      ::RegCloseKey(backup);
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
  }
  // The test's key is deleted before the backup is copied back, because copying a tree adds and
  // overwrites but does not remove what the test left there. The backup goes last, once its
  // content is back in place.
  ~SavedKey() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
    if (!existed_) return;
    HKEY restored = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &restored, nullptr);
    ::RegCopyTreeW(HKEY_CURRENT_USER, backup_.c_str(), restored);
    ::RegCloseKey(restored);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, backup_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, backup_.c_str());
  }
  // A copy would run the destructor a second time, with the backup already deleted: the restored
  // key would be cleared again and nothing could be copied back.
  SavedKey(const SavedKey&) = delete;
  SavedKey& operator=(const SavedKey&) = delete;

 private:
  std::wstring key_;
  std::wstring backup_;
  bool existed_ = false;
};

// The SendTo value, pointed at a scratch folder (or removed) for one test.
class SavedSendTo {
 public:
  SavedSendTo() {
    // Whether there was a value is kept apart from its text, so that an absent value can be told
    // from an empty one and is removed again at the end.
    had_ = ReadRaw(before_);
  }
  ~SavedSendTo() {
    if (had_) {
      Write(before_);
    } else {
      Remove();
    }
  }
  SavedSendTo(const SavedSendTo&) = delete;
  SavedSendTo& operator=(const SavedSendTo&) = delete;

  // The registry wants the size in bytes with the closing zero: a folder of 10 characters takes
  // (10 + 1) * 2 = 22 bytes. Static, so that a test can redirect the value while a SavedSendTo
  // holds the old one.
  static void Write(const std::wstring& folder) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kShellFoldersKey, L"SendTo", REG_SZ, folder.c_str(),
                      static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  }
  static void Remove() {
    HKEY key = nullptr;
    // Without the key there is no value to delete either.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    ::RegDeleteValueW(key, L"SendTo");
    ::RegCloseKey(key);
  }

 private:
  static bool ReadRaw(std::wstring& data) {
    wchar_t buffer[4096];
    DWORD bytes = sizeof buffer;
    if (::RegGetValueW(HKEY_CURRENT_USER, kShellFoldersKey, L"SendTo", RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr,
                       buffer, &bytes) != ERROR_SUCCESS) {
      return false;
    }
    // RegGetValueW makes sure that a string it returns ends with a zero, so the buffer can be read
    // as one.
    data.assign(buffer);
    return true;
  }

  std::wstring before_;
  bool had_ = false;
};

// A key's default value as stored: its type and its bytes.
struct StoredValue {
  DWORD type = REG_NONE;
  std::wstring text;
  DWORD bytes = 0;
};

// Gives three kinds of answer: no value if the key cannot be opened, a StoredValue of type
// REG_NONE if the key is there but the value cannot be read, and otherwise the value. A null name
// reads the key's default value.
std::optional<StoredValue> DefaultValue(const std::wstring& key, const wchar_t* name = nullptr) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
  wchar_t buffer[1024] = {};
  StoredValue value;
  // Goes in as the size of the buffer and comes back as the size of the data, both in bytes.
  value.bytes = sizeof buffer;
  const LSTATUS status =
      ::RegQueryValueExW(handle, name, nullptr, &value.type, reinterpret_cast<BYTE*>(buffer), &value.bytes);
  ::RegCloseKey(handle);
  if (status != ERROR_SUCCESS) return StoredValue{};
  // Built from the byte count and not up to the first zero, so a stored closing zero becomes part
  // of the text: x/y takes 8 bytes and gives 4 characters.
  value.text.assign(buffer, value.bytes / sizeof(wchar_t));
  return value;
}

bool KeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  ::RegCloseKey(handle);
  return true;
}

// Expects the key's default value to be `text` as REG_SZ, zero included.
void ExpectString(const std::wstring& key, const std::wstring& text) {
  const std::optional<StoredValue> value = DefaultValue(key);
  // A missing key leaves this helper only; the calling test goes on with its next check.
  ASSERT_TRUE(value) << "missing key " << ToUtf8(key);
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << ToUtf8(key);
  // For Parcella this is (8 + 1) * 2 = 18 bytes.
  EXPECT_EQ(value->bytes, (text.size() + 1) * sizeof(wchar_t)) << ToUtf8(key);
  EXPECT_EQ(value->text, text + L'\0') << ToUtf8(key);
}

std::wstring Classes(const std::wstring& name) { return std::wstring(kClassesKey) + L"\\" + name; }

// Every key the install command may touch, cleared for the test and put
// back afterwards; the SendTo value points at a scratch folder meanwhile.
class RegistryScope {
 public:
  RegistryScope() {
    // Runs to 100, one past the last extension the command registers, so that the check for an
    // absent .100 does not depend on what the user's registry holds.
    for (int n = 0; n <= 100; ++n) keys_.push_back(std::make_unique<SavedKey>(Classes(SegmentExtension(n))));
    keys_.push_back(std::make_unique<SavedKey>(Classes(kProgId)));
    // The shell keeps folders there without a closing separator.
    std::wstring folder = send_to.path();
    folder.pop_back();
    SavedSendTo::Write(folder);
  }
  // Declared first, so it has read the user's SendTo value before the constructor body overwrites
  // it. Destruction runs the other way: the keys are restored, the scratch folder goes, and SendTo
  // is put back last.
  SavedSendTo saved_send_to;
  ScratchFolder send_to;

 private:
  // Held by pointer because a SavedKey can be neither copied nor moved, which a growing vector
  // would require.
  std::vector<std::unique_ptr<SavedKey>> keys_;
};

struct ComThread {
  ComThread() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComThread() { ::CoUninitialize(); }
};

// The link's properties as the shell reads them back.
struct LinkProperties {
  std::wstring target, arguments, description, working_folder;
};

LinkProperties ReadLink(const std::wstring& path) {
  // Declared before the interface pointers are obtained, so COM is shut down only after both have
  // been released at the end.
  ComThread com;
  LinkProperties properties;
  IShellLinkW* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
    ADD_FAILURE() << "no shell link object";
    return properties;
  }
  IPersistFile* file = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  // A failure is noted without leaving the function, so that the interfaces are still released
  // below; that is why file is tested for null there.
  EXPECT_TRUE(file != nullptr && SUCCEEDED(file->Load(path.c_str(), STGM_READ))) << ToUtf8(path);
  wchar_t buffer[MAX_PATH * 2] = {};
  // The raw path is the target as the link stores it, with environment variables left unexpanded.
  link->GetPath(buffer, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
  properties.target = buffer;
  // Emptied before the next call, so that a property which cannot be read comes out empty instead
  // of repeating the one before.
  buffer[0] = 0;
  link->GetArguments(buffer, MAX_PATH * 2);
  properties.arguments = buffer;
  buffer[0] = 0;
  link->GetDescription(buffer, MAX_PATH * 2);
  properties.description = buffer;
  buffer[0] = 0;
  link->GetWorkingDirectory(buffer, MAX_PATH * 2);
  properties.working_folder = buffer;
  if (file != nullptr) file->Release();
  link->Release();
  return properties;
}

// The whole way from the click to the registry: a hundred extensions point to the class, and the
// class holds the icon and the open command for this program.
TEST(InstallerWin, AllAssociatesTheHundredExtensionsOnly) {
  RegistryScope registry;
  ScratchFolder program;
  const std::wstring exe = program / L"Parcella.exe";
  testing::WriteBytes(exe, "MZ");
  InstallWindow w(exe);
  w.dialogs.answer = mrNo;
  Win32Installer installer(exe);
  w.commands.InstallbuttonClick(installer);

  for (int n = 0; n <= 99; ++n) ExpectString(Classes(SegmentExtension(n)), L"Parcella");
  EXPECT_FALSE(KeyExists(Classes(L".100")));
  ExpectString(Classes(L"Parcella"), L"Parcella");
  ExpectString(Classes(L"Parcella\\DefaultIcon"), exe);
  ExpectString(Classes(L"Parcella\\shell\\open\\command"), L"\"" + exe + L"\" \"%1\"");
  // The link lands in the scratch folder because the scope has redirected the SendTo value.
  EXPECT_TRUE(testing::Exists(registry.send_to / L"Parcella.lnk"));
  EXPECT_EQ(w.dialogs.error_reports, 0);
}

TEST(InstallerWin, ZeroOnlyKeepsOtherAssociationsAndValues) {
  // Must come before the values below are written, since it clears these keys. The sizes passed
  // with them are bytes including the closing zero: Anderes takes (7 + 1) * 2 = 16.
  RegistryScope registry;
  // .000 and .001 belonged to another program, .000 with more values.
  ::RegSetKeyValueW(HKEY_CURRENT_USER, Classes(L".000").c_str(), nullptr, REG_SZ, L"Anderes", 16);
  ::RegSetKeyValueW(HKEY_CURRENT_USER, Classes(L".000").c_str(), L"Content Type", REG_SZ, L"x/y", 8);
  ::RegSetKeyValueW(HKEY_CURRENT_USER, Classes(L".000\\OpenWithProgids").c_str(), L"Anderes", REG_SZ, L"", 2);
  ::RegSetKeyValueW(HKEY_CURRENT_USER, Classes(L".001").c_str(), nullptr, REG_SZ, L"Anderes", 16);

  const std::wstring exe = Native(LR"(C:\Program Files\Parcella\Parcella.exe)");
  InstallWindow w(exe);
  w.dialogs.answer = mrYes;
  Win32Installer installer(exe);
  w.commands.InstallbuttonClick(installer);

  ExpectString(Classes(L".000"), L"Parcella");
  // Registering replaces the default value alone: the other value and the subkey of .000 must
  // survive, so the key may not be deleted and made anew.
  const std::optional<StoredValue> content_type = DefaultValue(Classes(L".000"), L"Content Type");
  ASSERT_TRUE(content_type);
  EXPECT_EQ(content_type->text, std::wstring(L"x/y") + L'\0');
  EXPECT_TRUE(KeyExists(Classes(L".000\\OpenWithProgids")));
  // Not chosen, so it still belongs to the other program.
  ExpectString(Classes(L".001"), L"Anderes");
  EXPECT_FALSE(KeyExists(Classes(L".002")));
  ExpectString(Classes(L"Parcella\\shell\\open\\command"),
               LR"("C:\Program Files\Parcella\Parcella.exe" "%1")");
}

TEST(InstallerWin, CancelWritesNothing) {
  RegistryScope registry;
  // A path only, no file is written there; otherwise the folder could not be expected empty at the
  // end.
  const std::wstring exe = registry.send_to / L"Parcella.exe";
  InstallWindow w(exe);
  w.dialogs.answer = mrCancel;
  Win32Installer installer(exe);
  w.commands.InstallbuttonClick(installer);
  EXPECT_FALSE(KeyExists(Classes(L".000")));
  EXPECT_FALSE(KeyExists(Classes(L"Parcella")));
  EXPECT_EQ(testing::Names(registry.send_to.path()), std::vector<std::wstring>{});
}

// The link's name follows the program file, the description does not. With no working folder
// given, the link starts in the program's folder.
TEST(InstallerWin, SendToLinkProperties) {
  RegistryScope registry;
  ScratchFolder program;
  for (const wchar_t* name : {L"Parcella.exe", L"teile.exe"}) {
    const std::wstring exe = program / name;
    testing::WriteBytes(exe, "MZ");
    CreateSendToShortcut(L"Parcella", exe);
    const std::wstring link = registry.send_to / LinkFileName(exe);
    ASSERT_TRUE(testing::Exists(link)) << ToUtf8(link);
    const LinkProperties properties = ReadLink(link);
    EXPECT_EQ(properties.target, exe);
    EXPECT_EQ(properties.arguments, L"");
    EXPECT_EQ(properties.description, L"Parcella");
    EXPECT_EQ(properties.working_folder, program.path());
  }
  EXPECT_EQ(testing::Names(registry.send_to.path()), (std::vector<std::wstring>{L"Parcella.lnk", L"teile.lnk"}));
  // Running it again replaces the link.
  CreateSendToShortcut(L"Parcella", program / L"teile.exe");
  EXPECT_EQ(testing::Names(registry.send_to.path()).size(), 2u);
}

// The arguments after the program are place, subfolder, working folder, command line and
// description. The returned text is the path of the link, or empty if no link was made.
TEST(InstallerWin, CreateShortcutPlaces) {
  RegistryScope registry;
  ScratchFolder program, own;
  const std::wstring exe = program / L"teile.exe";
  testing::WriteBytes(exe, "MZ");
  std::wstring own_folder = own.path();
  // The expected paths below add their own separator, so the closing one is taken off.
  own_folder.pop_back();
  std::wstring send_to = registry.send_to.path();
  send_to.pop_back();
  ::CreateDirectoryW((registry.send_to / L"Unter").c_str(), nullptr);

  EXPECT_EQ(CreateShortcut(exe, 2, L"", L"", L"", L"Parcella"), send_to + L"\\teile.lnk");
  EXPECT_EQ(CreateShortcut(exe, 2, L"Unter", L"", L"", L"Parcella"), send_to + L"\\Unter\\teile.lnk");
  EXPECT_EQ(CreateShortcut(exe, 4, own_folder, L"", L"-x", L"Beschreibung"), own_folder + L"\\teile.lnk");
  // Place 4 needs a folder from the caller, and place 6 does not exist even with one; both end
  // quietly with an empty path.
  EXPECT_EQ(CreateShortcut(exe, 4, L"", L"", L"", L"Parcella"), L"");
  EXPECT_EQ(CreateShortcut(exe, 6, own_folder, L"", L"", L"Parcella"), L"");
  EXPECT_TRUE(testing::Exists(registry.send_to / L"Unter\\teile.lnk"));

  const LinkProperties own_link = ReadLink(own / L"teile.lnk");
  EXPECT_EQ(own_link.arguments, L"-x");
  EXPECT_EQ(own_link.description, L"Beschreibung");
  EXPECT_EQ(own_link.working_folder, program.path());

  // Writes over the link made above, now with a working folder of its own, which replaces the one
  // derived from the program's path.
  CreateShortcut(exe, 4, own_folder, L"C:\\Arbeit\\", L"", L"Parcella");
  EXPECT_EQ(ReadLink(own / L"teile.lnk").working_folder, L"C:\\Arbeit\\");
}

TEST(InstallerWin, NoSendToFolderRegistersWithoutShortcutOrMessage) {
  RegistryScope registry;
  // Comes after the scope has set the value and so undoes the redirection; the scope still puts
  // the user's own value back.
  SavedSendTo::Remove();
  const std::wstring exe = registry.send_to / L"Parcella.exe";
  InstallWindow w(exe);
  w.dialogs.answer = mrYes;
  Win32Installer installer(exe);
  w.commands.InstallbuttonClick(installer);
  // The missing folder costs only the shortcut: the extension is registered all the same, and the
  // user sees neither a message nor an error report.
  ExpectString(Classes(L".000"), L"Parcella");
  EXPECT_EQ(testing::Names(registry.send_to.path()), std::vector<std::wstring>{});
  EXPECT_TRUE(w.dialogs.messages.empty());
  EXPECT_EQ(w.dialogs.error_reports, 0);
  EXPECT_EQ(CreateShortcut(exe, 2, L"", L"", L"", L"Parcella"), L"");
}

#endif  // _WIN32

}  // namespace
}  // namespace parcella
