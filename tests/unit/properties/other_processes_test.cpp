// What must hold when the process dies half-way or other processes run at
// the same time: a killed split leaves nothing that restores, and runs that
// start together never tear the settings file. Both run on each platform
// with real processes: a fork on POSIX; on Windows this test program
// started again to run one hidden test, which finds its work in the
// environment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/run_texts.h"
#include "app/settings.h"
#include "engine/copy/copy_engine.h"
#include "engine/io/file_system.h"
#include "engine/set/set_lock.h"
#include "engine/io/text.h"
#include "support/fake_windows.h"
#include "support/faulty_file_system.h"
#include "support/form_start.h"
#include "support/scripted_dialogs.h"
#include "support/split_with.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace parcella {
namespace {

namespace fs = std::filesystem;

using testing::Exists;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::RecordingView;
using testing::ScratchFolder;
using testing::Start;
using testing::WriteBytes;

// How a child that was killed ends; its other ends are its own statuses.
constexpr int kKilled = 77;

#ifdef _WIN32
// The event a child sets when it has reached the point where it dies; its
// handle is inherited, its number is in the environment.
constexpr const char* kStoppedEvent = "PARCELLA_CHILD_STOPPED";
#endif

// Ends this process at once, as a crash or a power cut would: nothing of
// it runs any more, no destructor, no clean-up. On Windows the parent ends
// it from outside: under Wine, TerminateProcess on the calling process
// once hung for good, its last thread waiting for a lock that a thread it
// had just stopped (a hashing worker) still held.
[[noreturn]] void KillThisProcess() {
#ifdef _WIN32
  const auto event = reinterpret_cast<HANDLE>(
      static_cast<std::uintptr_t>(std::stoull(testing::FromEnvironment(kStoppedEvent))));
  ::SetEvent(event);
  ::Sleep(INFINITE);  // this thread does nothing more; the parent ends the process
#else
  ::kill(::getpid(), SIGKILL);
#endif
  std::abort();
}

// --- the children's work -----------------------------------------------------------

// Splits PARCELLA_CHILD_SOURCE into segments of 1000 bytes and dies at its
// PARCELLA_CHILD_KILL_AT-th call to the file system; 0 when the split
// ended before that call.
int KilledSplitChild() {
  const std::wstring source = testing::FromEnvironment("PARCELLA_CHILD_SOURCE");
  const int kill_at = std::stoi(testing::FromEnvironment("PARCELLA_CHILD_KILL_AT"));
  testing::FaultyFileSystem port;
  port.on_call = [kill_at](std::int64_t call) {
    if (call == kill_at) KillThisProcess();
  };
  SegmentSet list;
  std::int64_t count = 0;
  RecordingView view;
  try {
    return testing::SplitWith(source, 1000, count, list, view, port) ? 0 : 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", ToUtf8(DescribeError(error)).c_str());
    return 2;
  }
}

const std::wstring kTarget = testing::Native(L"\\ziel\\");

// Reads the settings PARCELLA_CHILD_INI and writes them back, 20 times, as
// 20 runs one after the other would: 3 when they were ever read torn or
// reset, 4 when a write failed.
int SettingsChild() {
  const std::wstring ini = testing::FromEnvironment("PARCELLA_CHILD_INI");
  for (int k = 0; k < 20; ++k) {
    const Settings read = ReadSettings(ini, Settings{}, SystemFileSystem());
    if (read.size != 10 || read.unit != 0 || read.target != kTarget) return 3;
    try {
      WriteSettings(ini, read, SystemFileSystem());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", ToUtf8(DescribeError(error)).c_str());
      return 4;
    }
  }
  return 0;
}

// Takes the lock of the set PARCELLA_CHILD_SET in the folder
// PARCELLA_CHILD_FOLDER, as a run working on that set does, writes the file
// PARCELLA_CHILD_READY to say so and holds the lock until it is killed; 3
// when the lock was taken already.
int LockHolderChild() {
  const SetLock lock(SystemFileSystem(), testing::FolderFromEnvironment("PARCELLA_CHILD_FOLDER"),
                     testing::FromEnvironment("PARCELLA_CHILD_SET"));
  if (lock.busy()) return 3;
  WriteBytes(testing::FromEnvironment("PARCELLA_CHILD_READY"), "");
  for (;;) {
#ifdef _WIN32
    ::Sleep(INFINITE);
#else
    ::pause();
#endif
  }
}

#ifdef _WIN32
// The hidden tests a child runs; they never return.
TEST(DISABLED_Child, KilledSplit) { ::ExitProcess(static_cast<UINT>(KilledSplitChild())); }
TEST(DISABLED_Child, Settings) { ::ExitProcess(static_cast<UINT>(SettingsChild())); }
TEST(DISABLED_Child, LockHolder) { ::ExitProcess(static_cast<UINT>(LockHolderChild())); }
#endif

// --- children ---------------------------------------------------------------------------

// A child process that does `work`, known on Windows as the hidden test
// DISABLED_Child.`name`.
class Child {
 public:
  Child(const char* name, int (*work)()) {
#ifdef _WIN32
    (void)work;
    std::wstring exe(MAX_PATH, L'\0');
    exe.resize(::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
    std::wstring command = L"\"" + exe + L"\" --gtest_also_run_disabled_tests --gtest_filter=DISABLED_Child.";
    command.append(name, name + std::char_traits<char>::length(name));
    // The children's own test output would bury the parent's.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    stopped_ = ::CreateEventW(&inherit, TRUE, FALSE, nullptr);
    testing::SetEnvironment(kStoppedEvent, std::to_wstring(reinterpret_cast<std::uintptr_t>(stopped_)));
    nul_ = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                         nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul_;
    startup.hStdOutput = nul_;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &started)) {
      ADD_FAILURE() << "cannot start " << ToUtf8(exe) << ": error " << ::GetLastError();
      return;
    }
    ::CloseHandle(started.hThread);
    process_ = started.hProcess;
#else
    (void)name;
    pid_ = ::fork();
    if (pid_ == 0) ::_exit(work());
#endif
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& other) noexcept { *this = std::move(other); }
  Child& operator=(Child&& other) noexcept {
#ifdef _WIN32
    std::swap(process_, other.process_);
    std::swap(nul_, other.nul_);
    std::swap(stopped_, other.stopped_);
#else
    std::swap(pid_, other.pid_);
#endif
    std::swap(status_, other.status_);
    return *this;
  }
  ~Child() { Wait(); }

  // Ends it at once, as a crash would.
  void Kill() {
#ifdef _WIN32
    if (process_ != nullptr) ::TerminateProcess(process_, kKilled);
#else
    if (pid_ > 0) ::kill(pid_, SIGKILL);
#endif
  }

  // How it ended: its exit status, or kKilled. -1 when it never started.
  int Wait() {
#ifdef _WIN32
    if (process_ != nullptr) {
      const HANDLE ends[] = {process_, stopped_};
      if (::WaitForMultipleObjects(2, ends, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        ::TerminateProcess(process_, kKilled);
        ::WaitForSingleObject(process_, INFINITE);
      }
      DWORD code = 0;
      ::GetExitCodeProcess(process_, &code);
      ::CloseHandle(process_);
      process_ = nullptr;
      status_ = static_cast<int>(code);
    }
    if (nul_ != INVALID_HANDLE_VALUE) ::CloseHandle(nul_);
    nul_ = INVALID_HANDLE_VALUE;
    if (stopped_ != nullptr) ::CloseHandle(stopped_);
    stopped_ = nullptr;
#else
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      status_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? kKilled
                : WIFEXITED(status)                                  ? WEXITSTATUS(status)
                                                                     : -1;
    }
#endif
    return status_;
  }

 private:
#ifdef _WIN32
  HANDLE process_ = nullptr;
  HANDLE nul_ = INVALID_HANDLE_VALUE;
  HANDLE stopped_ = nullptr;  // set by the child where it is to die
#else
  pid_t pid_ = -1;
#endif
  int status_ = -1;
};

// --- a split killed half-way ------------------------------------------------------

// The split is killed at its 1st, 2nd, ... call to the file system, as a
// crash or a power cut would stop it; then the unattended merge of whatever
// is left is tried with every name the set could have. It must refuse, and
// the original must stay as it was.
TEST(OtherProcesses, KilledSplitLeavesNothingTheUnattendedMergeRestores) {
  const std::string data = Pattern(3500, 3);
  bool completed = false;
  for (int n = 1; n < 1000 && !completed; ++n) {
    SCOPED_TRACE(::testing::Message() << "killed at call " << n);
    Start s;
    const std::wstring source = s.files / L"a.bin";
    WriteBytes(source, data);
    testing::SetEnvironment("PARCELLA_CHILD_SOURCE", source);
    testing::SetEnvironment("PARCELLA_CHILD_KILL_AT", std::to_wstring(n));
    const int status = Child("KilledSplit", KilledSplitChild).Wait();
    completed = status == 0;
    if (completed) break;  // the split ran to its end before call n
    ASSERT_EQ(status, kKilled);
    for (int i = 1; i <= 4; ++i) {
      const std::wstring segment = source + SegmentExtension(i);
      if (!Exists(segment)) continue;
      Start merge;
      merge.form.FormCreate(segment);
      EXPECT_EQ(merge.host.signals, 1) << "restored from " << ToUtf8(segment);
      EXPECT_EQ(ReadBytes(source), data);
    }
    // The next split cleans up after the killed one.
    SegmentSet list;
    std::int64_t count = 0;
    RecordingView view;
    ASSERT_TRUE(testing::SplitWith(source, 1000, count, list, view));
    EXPECT_EQ(Names(s.files.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002",
                                                                L"a.bin.003", L"a.bin.004",
                                                                L"a.bin.sha256"}));
  }
  EXPECT_TRUE(completed);
}

// Picks the files of `files` in the open dialog, one per call.
class PickingDialogs final : public testing::RecordingDialogs {
 public:
  bool ExecuteOpenDialog(OpenDialogState& state) override {
    if (files.empty()) return false;
    state.file_name = files.front();
    files.pop_front();
    return true;
  }
  std::deque<std::wstring> files;
};

// The main window's commands without a window, split size 1 KByte.
struct WindowAt {
  explicit WindowAt(const ScratchFolder& temp)
      : form(temp / L"Parcella.ini", temp.path(), holders, main_view, no_host, SystemFileSystem()),
        commands(form, holders, main_view, dialogs, temp / L"Parcella.exe", SystemFileSystem()) {
    form.FormCreate(L"");
    holders.SetSizeText(L"1");
    holders.SetUnitIndex(0);
  }
  PlainHolders holders;
  testing::RecordingMainView main_view;
  testing::NoHost no_host;
  PickingDialogs dialogs;
  ParcellaMainForm form;
  MainCommands commands;
};

// --- two runs on one set -------------------------------------------------------------

// Another process works on the set: every run on the same set, unattended
// or from the window, is refused with a message and changes nothing. The
// lock ends with that process, however it ends, so once it is killed the
// set can be restored, and no lock file stays.
TEST(OtherProcesses, SameSetASecondRunIsRefusedUntilTheFirstEnds) {
  Start s;
  const std::string old_data = Pattern(2500, 6);
  const std::string new_data = Pattern(3500, 7);
  const std::wstring source = s.files / L"f.bin";
  WriteBytes(source, old_data);
  SegmentSet list;
  std::int64_t count = 0;
  RecordingView view;
  ASSERT_TRUE(testing::SplitWith(source, 1000, count, list, view));
  WriteBytes(source, new_data);  // a newer file of the same name beside the set

  testing::SetEnvironment("PARCELLA_CHILD_FOLDER", s.files.path());
  testing::SetEnvironment("PARCELLA_CHILD_SET", L"f.bin");
  const std::wstring ready = s.temp / L"ready";
  testing::SetEnvironment("PARCELLA_CHILD_READY", ready);
  Child holder("LockHolder", LockHolderChild);
  for (int i = 0; i < 3000 && !Exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Exists(ready));

  const auto names = Names(s.files.path());
  for (const std::wstring& path : {source, source + L".002"}) {
    SCOPED_TRACE(ToUtf8(path));
    Start run;
    run.Settings("Groesse=1\nMByte=0\n");
    run.form.FormCreate(path);
    EXPECT_EQ(run.host.refusals, std::vector<std::wstring>{SetBusyText(L"f.bin")});
    EXPECT_EQ(run.host.signals, 1);
    EXPECT_EQ(Names(s.files.path()), names);
    EXPECT_EQ(ReadBytes(source), new_data);
  }
  {
    SCOPED_TRACE("from the window");
    WindowAt w(s.temp);
    auto& [holders, main_view, no_host, dialogs, form, commands] = w;
    dialogs.files = {source, source + L".001"};
    commands.Splitbutclick();
    commands.Mergebutclick();
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::wstring>{SetBusyText(L"f.bin"), SetBusyText(L"f.bin")}));
    EXPECT_EQ(Names(s.files.path()), names);
  }

  {
    SCOPED_TRACE("a verification of a set that another run took meanwhile");
    const std::wstring other = s.files / L"g.bin";
    WriteBytes(other, new_data);
    WindowAt w(s.temp);
    auto& [holders, main_view, no_host, dialogs, form, commands] = w;
    dialogs.files = {other};
    dialogs.answers = {mrYes};
    std::optional<Child> second;
    const std::wstring second_ready = s.temp / L"ready2";
    dialogs.on_message = [&](const std::wstring& text) {
      if (text.find(L"simuliert") == std::wstring::npos) return;
      testing::SetEnvironment("PARCELLA_CHILD_SET", L"g.bin");
      testing::SetEnvironment("PARCELLA_CHILD_READY", second_ready);
      second.emplace("LockHolder", LockHolderChild);
      for (int i = 0; i < 3000 && !Exists(second_ready); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    commands.Splitbutclick();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(dialogs.Texts().back(), SetBusyText(L"g.bin"));
    EXPECT_FALSE(Exists(form.Tmpname));
    second->Kill();
    EXPECT_EQ(second->Wait(), kKilled);
    // What a killed run's lock leaves is a leftover like any other.
    RemoveLeftovers(SystemFileSystem(), s.files.path(), L"g.bin");
    for (int i = 1; i <= 4; ++i) fs::remove(fs::path(other + SegmentExtension(i)));
    fs::remove(fs::path(other + L".sha256"));
    fs::remove(fs::path(other));
  }

  holder.Kill();
  EXPECT_EQ(holder.Wait(), kKilled);
  Start merge;
  merge.form.FormCreate(source + L".003");
  EXPECT_EQ(merge.host.signals, 0);
  EXPECT_EQ(ReadBytes(source), old_data);
  EXPECT_EQ(Names(s.files.path()), std::vector<std::wstring>{L"f.bin"});
}

// Someone removes the lock file while a run holds it (another account in
// a shared folder, a clean-up tool): while that run works, every other run
// on the set is still refused and changes nothing. On Windows the held file
// cannot be removed at all.
TEST(OtherProcesses, SameSetARemovedLockFileLetsNoSecondRunIn) {
  Start s;
  const std::string data = Pattern(2500, 8);
  const std::wstring source = s.files / L"f.bin";
  WriteBytes(source, data);
  SegmentSet list;
  std::int64_t count = 0;
  RecordingView view;
  ASSERT_TRUE(testing::SplitWith(source, 1000, count, list, view));

  testing::SetEnvironment("PARCELLA_CHILD_FOLDER", s.files.path());
  testing::SetEnvironment("PARCELLA_CHILD_SET", L"f.bin");
  const std::wstring ready = s.temp / L"ready";
  testing::SetEnvironment("PARCELLA_CHILD_READY", ready);
  Child holder("LockHolder", LockHolderChild);
  for (int i = 0; i < 3000 && !Exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Exists(ready));
  const std::wstring lock_file = s.files / TemporaryName(L"f.bin", TemporaryKind::Lock, 0);
  ASSERT_TRUE(Exists(lock_file));
#ifdef _WIN32
  EXPECT_FALSE(DeleteFileAt(lock_file));
#else
  ASSERT_TRUE(DeleteFileAt(lock_file));
#endif

  const auto names = Names(s.files.path());
  for (const std::wstring& path : {source, source + L".002"}) {
    SCOPED_TRACE(ToUtf8(path));
    Start run;
    run.Settings("Groesse=1\nMByte=0\n");
    run.form.FormCreate(path);
    EXPECT_EQ(run.host.refusals, std::vector<std::wstring>{SetBusyText(L"f.bin")});
    EXPECT_EQ(Names(s.files.path()), names);
    EXPECT_EQ(ReadBytes(source), data);
  }

  holder.Kill();
  EXPECT_EQ(holder.Wait(), kKilled);
  DeleteFileAt(source);
  Start merge;
  merge.form.FormCreate(source + L".001");
  EXPECT_EQ(merge.host.signals, 0);
  EXPECT_EQ(ReadBytes(source), data);
}

// --- eight programs at once --------------------------------------------------------

// Eight unattended runs start together, each reading the settings at its
// start and writing them at its end, ten rounds in a row. The file is
// replaced whole, so none of them ever reads it torn, empty or reset.
TEST(OtherProcesses, SettingsEightRunsAtOnceNeverTearIt) {
  ScratchFolder dir;
  const std::wstring ini = dir / L"Parcella.ini";
  WriteSettings(ini, Settings{10, 0, kTarget}, SystemFileSystem());
  testing::SetEnvironment("PARCELLA_CHILD_INI", ini);
  for (int round = 0; round < 10; ++round) {
    std::vector<Child> children;
    children.reserve(8);
    for (int i = 0; i < 8; ++i) children.emplace_back("Settings", SettingsChild);
    for (Child& child : children) {
      EXPECT_EQ(child.Wait(), 0) << "round " << round << " (3: read torn or reset, 4: write failed)";
    }
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"Parcella.ini"});
}

}  // namespace
}  // namespace parcella
