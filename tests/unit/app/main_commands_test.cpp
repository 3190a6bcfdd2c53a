/*
 * Runs the commands of the main window against real files in scratch folders, with scripted
 * answers in place of a user. A command runs to its end inside the call, so a test queues the
 * files and answers first and afterwards compares the boxes shown, the files left and the state of
 * form and view. Hooks in the view and the dialogs run in the middle of a command; through them a
 * test changes a file, presses Escape or starts a second command during a copy. The interactive
 * host fails the test on any call, so an unattended ending cannot pass unnoticed.
 */
#include "app/main_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app/copy_cancel.h"
#include "app/run_overrides.h"
#include "app/run_texts.h"
#include "engine/set/batch_file.h"
#include "engine/companion/checksum_file.h"
#include "engine/io/file_system.h"
#include "support/fake_windows.h"
#include "support/form_start.h"
#include "support/in_english.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Exists;
using testing::Names;
using testing::NoHost;
using testing::RecordingMainView;
using testing::Pattern;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

// Answers every dialog from a script and records what was shown.
class ScriptedDialogs final : public testing::RecordingDialogs {
 public:
  // Keeps a copy of the state before it writes the chosen name, so tests see the title, filter and
  // start folder as the command passed them. An empty queue counts as a cancel, not as a failure
  // as in the base class; a test that expects no dialog must therefore check open_calls.
  bool ExecuteOpenDialog(OpenDialogState& state) override {
    open_calls.push_back(state);
    if (files.empty() || !files.front()) {
      // Takes a queued cancel off, so that the next dialog gets the entry after it; the check
      // keeps pop_front away from an empty queue, where it is undefined.
      if (!files.empty()) files.pop_front();
      return false;
    }
    state.file_name = *files.front();
    files.pop_front();
    return true;
  }
  // Gives the same folder at each call, since nothing is taken from a queue. Without a folder it
  // acts as a cancel and leaves the caller's string as it was.
  bool BrowseForFolder(const std::wstring& start, std::wstring& chosen) override {
    browse_starts.push_back(start);
    if (!folder) return false;
    chosen = *folder;
    return true;
  }
  std::optional<int> ExecuteTaskDialog(const TaskDialogRequest&) override { return mrCancel; }
  void ShowErrorReport(const std::exception&) override { ++error_reports; }
  void ShowHelp(const std::wstring& file, int context) override { help.emplace_back(file, context); }

  // One entry for each open dialog in the order they appear: a path is chosen, nullopt is
  // cancelled.
  std::deque<std::optional<std::wstring>> files;
  std::optional<std::wstring> folder;

  std::vector<OpenDialogState> open_calls;
  std::vector<std::wstring> browse_starts;
  std::vector<std::pair<std::wstring, int>> help;
  int error_reports = 0;
};

// The window with its state, commands and a folder of the user's files.
struct Window {
  // The order of the members matters: form needs the path of temp, and commands is built from
  // form, holders, view and dialogs, so these must stand above it. Destruction runs backwards, so
  // the folders are removed after form and commands are gone.
  ScratchFolder temp, files;
  PlainHolders holders;
  RecordingMainView view;
  NoHost host;
  ScriptedDialogs dialogs;
  ParcellaMainForm form{temp / L"Parcella.ini", temp.path(), holders, view, host, SystemFileSystem()};
  // The program is said to lie in the user's folder, which is why the help tests put their help
  // files into files. No program file is created there.
  MainCommands commands{form, holders, view, dialogs, files / L"Parcella.exe", SystemFileSystem()};

  // The unit is 0 for KByte, 1 for MByte and -1 for none chosen. FormCreate with an empty name
  // starts without a file to split and reads the settings, so the size and unit of the test are
  // set after it and are the ones that count.
  Window(const std::wstring& size, std::int32_t unit) {
    form.FormCreate(L"");
    holders.SetSizeText(size);
    holders.SetUnitIndex(unit);
  }
};

// Must match the box to the letter, because several tests also use it to recognise the moment at
// which the question is open. The line break inside a box is a bare \r.
constexpr wchar_t kVerifyQuestion[] = L"Soll das Zusammensetzen simuliert\rund das Ergebnis verglichen werden?";
std::wstring DeleteQuestion(const std::wstring& path) {
  return L"Soll die Quelldatei \r" + path + L"\rgelöscht werden?";
}

// The refusal has to come before the open dialog, so that nobody picks a file for a size that
// cannot be used. The two upper rows are the same number in different units: 2048 MByte and
// 2097152 KByte are both 2147483648 bytes. An empty field and a lone sign are refused like 0 and
// -5.
TEST(SplitCommand, RefusesBadSizesBeforeTheOpenDialog) {
  struct Case {
    std::wstring size;
    std::int32_t unit;
    const wchar_t* message;
    FocusTarget focus;
  };
  const Case cases[] = {
      {L"10", -1, L"Wählen Sie Kilobyte oder Megabyte aus!", FocusTarget::Einheit},
      {L"", 1, L"Größe kann nur positiv sein!", FocusTarget::Size},
      {L"0", 0, L"Größe kann nur positiv sein!", FocusTarget::Size},
      {L"-5", 1, L"Größe kann nur positiv sein!", FocusTarget::Size},
      {L"+", 1, L"Größe kann nur positiv sein!", FocusTarget::Size},
      {L"2048", 1, L"Segmente dürfen höchstens 2047 MByte groß sein!", FocusTarget::Size},
      {L"2097152", 0, L"Segmente dürfen höchstens 2047 MByte groß sein!", FocusTarget::Size},
  };
  for (const Case& c : cases) {
    Window w(c.size, c.unit);
    w.commands.Splitbutclick();
    ASSERT_EQ(w.dialogs.shown.size(), 1u) << c.message;
    EXPECT_EQ(w.dialogs.shown[0].text, c.message);
    EXPECT_EQ(w.dialogs.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(w.dialogs.shown[0].buttons, MsgButtons::Ok);
    // The focus moves once, to the field at fault: the unit when none is chosen, otherwise the
    // size.
    EXPECT_EQ(w.view.focus, std::vector<FocusTarget>{c.focus});
    EXPECT_TRUE(w.dialogs.open_calls.empty());
  }
  Window w(L"2047", 1);  // the largest size goes on to the open dialog
  w.dialogs.files.push_back(std::nullopt);
  w.commands.Splitbutclick();
  EXPECT_TRUE(w.dialogs.shown.empty());
  ASSERT_EQ(w.dialogs.open_calls.size(), 1u);
  EXPECT_EQ(w.dialogs.open_calls[0].title, L"Zu teilende Datei angeben");
  EXPECT_EQ(w.dialogs.open_calls[0].filter_index, 1);
  EXPECT_EQ(w.form.Dateiname, L"");  // cancelled: nothing set
}

// With segments of 1024 bytes, 101376 bytes give 99 full segments. One byte more needs a 100th
// segment, so that size catches a count that rounds down; 102400 bytes fill exactly 100.
TEST(SplitCommand, NinetyNineSegmentsAtMost) {
  for (const std::size_t size : {99u * 1024, 99u * 1024 + 1, 100u * 1024}) {
    Window w(L"1", 0);
    const std::wstring source = w.files / L"a.bin";
    WriteBytes(source, Pattern(size));
    w.dialogs.files.push_back(source);
    // Answers for the question whether to verify and the one whether to delete. In the two refused
    // sizes neither question comes, and both answers stay in the queue.
    w.dialogs.answers = {mrNo, mrNo};
    w.commands.Splitbutclick();
    EXPECT_EQ(w.form.Dateiname, source);  // set as soon as it was chosen
    if (size == 99u * 1024) {
      EXPECT_EQ(w.dialogs.shown.at(0).text, source + L" wurde in \r99 Segmente aufgeteilt");
      // the source, 99 segments and their checksum file: segments of 1 KiB
      // are too small for recovery data, which the default then leaves out
      EXPECT_EQ(Names(w.files.path()).size(), 101u);
    } else {
      // The count is checked before anything is written: one box, no question and no segment
      // beside the source.
      EXPECT_EQ(w.dialogs.Texts(), std::vector<std::wstring>{L"Mehr als 99 Segmente sind nicht möglich!"});
      EXPECT_EQ(Names(w.files.path()), std::vector<std::wstring>{L"a.bin"});
    }
  }
}

// 25000 bytes at 10 KByte make segments of 10240, 10240 and 4520 bytes. With two times Yes the
// command goes its whole way: split, rebuild and compare, then delete the source.
TEST(SplitCommand, VerifiedAndSourceDeleted) {
  Window w(L"10", 0);
  const std::wstring source = w.files / L"bericht.pdf";
  WriteBytes(source, Pattern(25000));
  w.dialogs.files.push_back(source);
  w.dialogs.answers = {mrYes, mrYes};
  w.commands.Splitbutclick();

  // The order is part of the contract: the source may be offered for deletion after the
  // comparison, not before it.
  const std::vector<std::wstring> expected{
      source + L" wurde in \r3 Segmente aufgeteilt", kVerifyQuestion,
      L"Vergleich von Quelldatei und Segmenten war erfolgreich!", DeleteQuestion(source)};
  EXPECT_EQ(w.dialogs.Texts(), expected);
  const MsgKind kinds[] = {MsgKind::Information, MsgKind::Confirmation, MsgKind::Information,
                           MsgKind::Confirmation};
  for (std::size_t i = 0; i < w.dialogs.shown.size(); ++i) {
    EXPECT_EQ(w.dialogs.shown[i].kind, kinds[i]) << i;
    EXPECT_EQ(w.dialogs.shown[i].help_context, 0);
  }
  EXPECT_EQ(w.dialogs.shown[1].buttons, MsgButtons::YesNo);
  EXPECT_FALSE(Exists(source));
  // Tmpname is the file the verification rebuilds the source into; after a successful comparison
  // it must be gone as well.
  EXPECT_FALSE(Exists(w.form.Tmpname));
  // The form keeps full paths, which later commands need, while the list in the window shows bare
  // names after a split.
  EXPECT_EQ(w.form.FileList, (SegmentSet{source + L".001", source + L".002", source + L".003"}));
  EXPECT_EQ(w.view.list, (std::vector<std::wstring>{L"bericht.pdf.001", L"bericht.pdf.002", L"bericht.pdf.003"}));
  // The progress goes back to 0 once the command is through, so the bar does not stay full.
  EXPECT_EQ(w.view.position, 0);
  EXPECT_TRUE(w.view.batch_enabled);
  EXPECT_FALSE(w.commands.busy());
}

// Declining the verification does not skip the second question: the source is still offered for
// deletion, and the batch button is enabled whatever the two answers are.
TEST(SplitCommand, DecliningKeepsTheSourceAndStillEnablesTheBatchFile) {
  Window w(L"10", 0);
  const std::wstring source = w.files / L"a.bin";
  WriteBytes(source, Pattern(25000));
  w.dialogs.files.push_back(source);
  w.dialogs.answers = {mrNo, mrCancel};  // anything but Yes is No
  w.commands.Splitbutclick();
  EXPECT_EQ(w.dialogs.Texts(), (std::vector<std::wstring>{source + L" wurde in \r3 Segmente aufgeteilt",
                                                          kVerifyQuestion, DeleteQuestion(source)}));
  EXPECT_TRUE(Exists(source));
  EXPECT_TRUE(w.view.batch_enabled);
}

// Three boxes mean that the command ended at the error: the split's result, the question and the
// message, but no offer to delete the source. Such an offer would let a user delete the one intact
// copy. The batch button stays disabled too.
TEST(SplitCommand, AFailedVerificationEndsTheCommand) {
  struct Case {
    const char* what;
    std::size_t size;
    std::function<void(Window&)> between;  // what happens while the question is open
    const wchar_t* message;
    // Whether the rebuilt file stays in the temporary folder. The first two rows fail as a refused
    // merge does and leave none; a comparison that finds differences leaves it there.
    bool temp_left;
  };
  // In the last row the new source has the same 25000 bytes in length but another pattern, so
  // sizes cannot tell the two apart and the comparison of contents has to. In the second row 5
  // bytes stand where 10240 belong, which the sizes show.
  const Case cases[] = {
      {"empty source", 0, nullptr, L"Eines oder mehrere Segmente fehlen!", false},
      {"a segment shortened", 25000,
       [](Window& w) { WriteBytes(w.files / L"a.bin.002", "short"); },
       L"Die Dateigrößen stimmen nicht!", false},
      {"the source changed", 25000,
       [](Window& w) { WriteBytes(w.files / L"a.bin", Pattern(25000, 7)); },
       L"Vergleich von Quelldatei und Sgementen ergab Unterschiede!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w(L"10", 0);
    const std::wstring source = w.files / L"a.bin";
    WriteBytes(source, Pattern(c.size));
    w.dialogs.files.push_back(source);
    w.dialogs.answers = {mrYes};
    // The dialogs call this hook before they hand out the answer, so the change falls after the
    // split has finished and before the verification reads its first byte.
    w.dialogs.on_message = [&](const std::wstring& text) {
      if (text == kVerifyQuestion && c.between) c.between(w);
    };
    w.commands.Splitbutclick();
    ASSERT_EQ(w.dialogs.shown.size(), 3u);
    EXPECT_EQ(w.dialogs.shown[2].text, c.message);
    EXPECT_EQ(w.dialogs.shown[2].kind, MsgKind::Error);
    EXPECT_TRUE(Exists(source));
    EXPECT_EQ(Exists(w.form.Tmpname), c.temp_left);
    EXPECT_FALSE(w.view.batch_enabled);
  }
}

TEST(SplitCommand, EngineFailuresAndUndeletableOldSegments) {
  {
    Window w(L"10", 0);  // a typed name that matches no file
    const std::wstring missing = w.files / L"fehlt.bin";
    w.dialogs.files.push_back(missing);
    w.commands.Splitbutclick();
    EXPECT_EQ(w.dialogs.Texts(), std::vector<std::wstring>{L"Kann auf Datei " + missing + L"\rnicht zugreifen!"});
    // The name is stored when it is chosen, before the split tries to open the file, so it stays
    // after the failure.
    EXPECT_EQ(w.form.Dateiname, missing);
    EXPECT_FALSE(w.view.batch_enabled);
  }
  {
    Window w(L"10", 0);  // an old segment that cannot go: named, nothing written
    const std::wstring source = w.files / L"a.bin";
    WriteBytes(source, Pattern(25000));
    // A folder with a file in it stands under the name of the first segment. It cannot be deleted
    // like a file, not even by an administrator or root, so the case works without any permission
    // bits.
    std::filesystem::create_directory(std::filesystem::path(source + L".001"));
    WriteBytes(source + testing::Native(L".001\\inside"), "x");
    w.dialogs.files.push_back(source);
    w.commands.Splitbutclick();
    EXPECT_EQ(w.dialogs.Texts(), std::vector<std::wstring>{L"Kann das alte Segment\r" + source + L".001\rnicht löschen!"});
    EXPECT_EQ(w.dialogs.shown[0].kind, MsgKind::Error);
    // The entry the view starts with is still there: a split that is refused over an old segment
    // does not clear the list.
    EXPECT_EQ(w.view.list, std::vector<std::wstring>{L"old item"});
    EXPECT_EQ(Names(w.files.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001"}));
  }
  {
    Window w(L"10", 0);  // another program writes to the source meanwhile: said so, nothing left
    const std::wstring source = w.files / L"a.bin";
    WriteBytes(source, Pattern(25000));
    // The view takes this hook out before it calls it, so the four bytes are added once, within
    // the first block. The split then has to notice the change and take back the segments it
    // wrote.
    w.view.on_block = [&] { testing::AppendBytes(source, "more"); };
    w.dialogs.files.push_back(source);
    w.commands.Splitbutclick();
    EXPECT_EQ(w.dialogs.Texts(), std::vector<std::wstring>{L"Die Datei " + source + L" wurde während des Splittens geändert."});
    EXPECT_EQ(w.dialogs.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(Names(w.files.path()), std::vector<std::wstring>{L"a.bin"});
    EXPECT_FALSE(w.view.batch_enabled);
  }
}

// A set of 10240, 10240 and 4520 bytes beside an older file under the target's name. That file
// shows how a merge ended: it holds either the whole data or still "older". The constructor of a
// derived test window may use data, since members are ready before its body runs.
struct MergeWindow : Window {
  std::string data = Pattern(25000);
  MergeWindow() : Window(L"10", 0) {
    WriteBytes(files / L"movie.avi.001", data.substr(0, 10240));
    WriteBytes(files / L"movie.avi.002", data.substr(10240, 10240));
    WriteBytes(files / L"movie.avi.003", data.substr(20480));
    WriteBytes(files / L"movie.avi", "older");
  }
};

TEST(MergeCommand, RestoresBesideTheChosenSegmentAndKeepsTheSet) {
  MergeWindow w;
  // The middle segment is chosen on purpose: any one of the set stands for all of it, and the
  // target's name is the chosen one without its number.
  w.dialogs.files.push_back(w.files / L"movie.avi.002");
  w.commands.Mergebutclick();
  const std::wstring target = w.files / L"movie.avi";
  EXPECT_EQ(w.dialogs.Texts(), std::vector<std::wstring>{target + L" wurde erfolgreich wiederhergestellt!"});
  EXPECT_EQ(w.dialogs.shown[0].kind, MsgKind::Information);
  EXPECT_EQ(ReadBytes(target), w.data);
  // The three segments and the target: the merge replaced the old file and left no work file
  // behind.
  EXPECT_EQ(Names(w.files.path()).size(), 4u);
  EXPECT_EQ(w.form.Dateiname, target);
  const SegmentSet set{target + L".001", target + L".002", target + L".003"};
  EXPECT_EQ(w.form.FileList, set);
  // After a merge the list shows full paths, unlike after a split, where it shows bare names.
  EXPECT_EQ(w.view.list, set);
  // The caption changes for the length of the merge and then goes back; a missing second entry
  // would mean that the window keeps saying it merges.
  EXPECT_EQ(w.view.captions, (std::vector<std::wstring>{Text(Tx::MergeCaption), kMainCaption}));
  ASSERT_EQ(w.dialogs.open_calls.size(), 1u);
  EXPECT_EQ(w.dialogs.open_calls[0].title, L"Geben Sie ein Segment an");
  EXPECT_EQ(w.dialogs.open_calls[0].filter_index, 2);
  EXPECT_EQ(w.dialogs.open_calls[0].initial_dir, L"");
}

TEST(MergeCommand, RefusedSetsWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(MergeWindow&)> prepare;
    const wchar_t* message;
  };
  // The third row moves no file: with a target folder set, the merge looks for the segments there
  // and not beside the chosen one, and temp holds none.
  const Case cases[] = {
      {"a gap", [](MergeWindow& w) { std::filesystem::remove(std::filesystem::path(w.files / L"movie.avi.002")); },
       L"Eines oder mehrere Segmente fehlen!"},
      {"unequal sizes", [](MergeWindow& w) { WriteBytes(w.files / L"movie.avi.002", "short"); },
       L"Die Dateigrößen stimmen nicht!"},
      {"the set lies elsewhere than the target folder",
       [](MergeWindow& w) { w.form.Targetpath = w.temp.path(); }, L"Eines oder mehrere Segmente fehlen!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MergeWindow w;
    c.prepare(w);
    // A marker for the name before the command. A refused merge must not touch it, while a split
    // stores the chosen name at once.
    w.form.Dateiname = L"before";
    w.dialogs.files.push_back(w.files / L"movie.avi.001");
    w.commands.Mergebutclick();
    EXPECT_EQ(w.dialogs.Texts(), std::vector<std::wstring>{c.message});
    EXPECT_EQ(ReadBytes(w.files / L"movie.avi"), "older");
    EXPECT_EQ(w.form.Dateiname, L"before");
    EXPECT_EQ(w.view.captions.back(), kMainCaption);
  }
  MergeWindow w;  // cancelled: nothing at all
  w.dialogs.files.push_back(std::nullopt);
  w.commands.Mergebutclick();
  EXPECT_TRUE(w.dialogs.shown.empty());
  // The caption changes after a file has been chosen, so a cancelled dialog leaves no trace in it.
  EXPECT_TRUE(w.view.captions.empty());
}

// The checksum file of MergeWindow's set, with `text` in place of the
// true contents of segment `spoiled` (1-based; 0 for none).
std::string ChecksumsOf(const MergeWindow& w, int spoiled = 0, const std::string& text = "") {
  std::vector<ChecksumEntry> entries;
  for (int i = 1; i <= 3; ++i) {
    Sha256 hash;
    // substr stops at the end of the data, so the third part is the 4520 bytes from 20480 on. For
    // the spoiled segment the digest is taken from other text; the segment on disk stays intact
    // and yet no longer matches its line.
    const std::string part = i == spoiled ? text : w.data.substr(static_cast<std::size_t>(i - 1) * 10240, 10240);
    hash.Update(std::as_bytes(std::span(part)));
    entries.push_back({L"movie.avi" + SegmentExtension(i), hash.Finish()});
  }
  return FormatChecksums(entries);
}

TEST(MergeCommand, ASetWithAChecksumFileIsCheckedAndNamesTheDamagedSegment) {
  struct Case {
    const char* what;
    std::function<std::string(const MergeWindow&)> checksums;
    std::wstring message;  // empty: restored
  };
  const Case cases[] = {
      {"all segments intact", [](const MergeWindow& w) { return ChecksumsOf(w); }, L""},
      {"the second segment changed",
       [](const MergeWindow& w) { return ChecksumsOf(w, 2, Pattern(10240, 9)); },
       L"Das Segment movie.avi.002 ist beschädigt (Prüfsumme stimmt nicht)."},
      {"a fourth segment listed",
       [](const MergeWindow& w) { return ChecksumsOf(w) + std::string(64, '0') + "  movie.avi.004\n"; },
       L"Das Segment movie.avi.004 fehlt; die Prüfsummendatei movie.avi.sha256 führt es auf."},
      {"the third segment not listed",
       [](const MergeWindow& w) { return ChecksumsOf(w).substr(0, 2 * (64 + 2 + 13 + 1)); },
       L"Das Segment movie.avi.003 steht nicht in der Prüfsummendatei movie.avi.sha256."},
      {"a line out of format", [](const MergeWindow& w) { return ChecksumsOf(w) + "movie.avi.004\n"; },
       L"Die Prüfsummendatei movie.avi.sha256 ist in Zeile 4 nicht im Format von sha256sum."},
      {"the whole file's digest, as downloads often come",
       [](const MergeWindow& w) { return std::string(64, 'a') + "  movie.avi\n" + ChecksumsOf(w); },
       L"Die Prüfsummendatei movie.avi.sha256 nennt in Zeile 1 mit movie.avi kein Segment dieses Satzes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MergeWindow w;
    WriteBytes(w.files / L"movie.avi.sha256", c.checksums(w));
    // Taken after the checksum file was written, so the comparison below covers that file too.
    const auto before = Names(w.files.path());
    w.dialogs.files.push_back(w.files / L"movie.avi.001");
    w.commands.Mergebutclick();
    const std::wstring target = w.files / L"movie.avi";
    // The interactive merge keeps the set and its checksum file either way.
    EXPECT_EQ(Names(w.files.path()), before);
    if (c.message.empty()) {
      EXPECT_EQ(w.dialogs.Texts(), std::vector<std::wstring>{target + L" wurde erfolgreich wiederhergestellt!"});
      EXPECT_EQ(ReadBytes(target), w.data);
    } else {
      EXPECT_EQ(w.dialogs.Texts(), std::vector<std::wstring>{c.message});
      EXPECT_EQ(w.dialogs.shown.at(0).kind, MsgKind::Error);
      // The old target survives each refusal, also one that depends on the contents of a segment:
      // it must not be replaced before the checks have passed.
      EXPECT_EQ(ReadBytes(target), "older");
    }
    EXPECT_EQ(w.view.captions.back(), kMainCaption);
    EXPECT_FALSE(w.commands.busy());
  }
}

TEST(MergeCommand, ASegmentChangedDuringTheCheckedMergeIsNamedAsChanged) {
  MergeWindow w;
  WriteBytes(w.files / L"movie.avi.sha256", ChecksumsOf(w));
  const auto before = Names(w.files.path());
  w.dialogs.files.push_back(w.files / L"movie.avi.001");
  bool touched = false;
  w.view.on_block = [&] {
    if (touched) return;
    touched = true;
    // Past the coarse clock tick the segment was written in.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::filesystem::path segment(w.files / L"movie.avi.003");
    // Just the modification time moves, by an hour; the bytes still match their digests. The merge
    // therefore has to compare the state of the file itself, and must say "changed" and not
    // "damaged".
    std::filesystem::last_write_time(segment, std::filesystem::last_write_time(segment) - std::chrono::hours(1));
  };
  w.commands.Mergebutclick();
  EXPECT_EQ(w.dialogs.Texts(),
            std::vector<std::wstring>{L"Das Segment movie.avi.003 wurde während des Zusammenführens verändert."});
  EXPECT_EQ(w.dialogs.shown.at(0).kind, MsgKind::Error);
  EXPECT_EQ(ReadBytes(w.files / L"movie.avi"), "older");
  EXPECT_EQ(Names(w.files.path()), before);
}

TEST(MergeCommand, AFailingMergeRaisesAndStillRestoresTheCaption) {
  MergeWindow w;
  w.form.Targetpath = w.files.path();  // also the open dialog's start folder
  w.dialogs.files.push_back(w.files / L"movie.avi.001");
  // The segment vanishes within the first block, when the set has already been found complete.
  // This is no refusal with a box of its own but an I/O error, which leaves the command as an
  // exception.
  w.view.on_block = [&] { std::filesystem::remove(std::filesystem::path(w.files / L"movie.avi.003")); };
  EXPECT_THROW(w.commands.Mergebutclick(), IoError);
  EXPECT_EQ(w.dialogs.open_calls.at(0).initial_dir, w.files.path());
  // The caption must be put back on the way out of an exception as well, and so must the busy
  // state, or every later command would just beep.
  EXPECT_EQ(w.view.captions, (std::vector<std::wstring>{Text(Tx::MergeCaption), kMainCaption}));
  EXPECT_EQ(ReadBytes(w.files / L"movie.avi"), "older");
  EXPECT_FALSE(w.commands.busy());
}

// Once a file has been chosen, the dialog would open that file's folder; with
// a target folder set it opens the target folder, where the set is looked for.
TEST(MergeCommand, TheDialogOpensTheTargetFolderAlsoAfterAnEarlierChoice) {
  MergeWindow w;
  w.dialogs.files.push_back(w.files / L"movie.avi.002");
  w.commands.Mergebutclick();
  w.form.Targetpath = w.temp.path();
  w.dialogs.files.push_back(std::nullopt);
  w.commands.Mergebutclick();
  w.form.Targetpath = L"";
  w.dialogs.files.push_back(std::nullopt);
  w.commands.Mergebutclick();
  ASSERT_EQ(w.dialogs.open_calls.size(), 3u);
  EXPECT_EQ(w.dialogs.open_calls[1].initial_dir, w.temp.path());
  // The command has put the target folder in front of the name remembered from the first merge.
  // The user picked the segment in files, but the dialog is handed the same name in temp.
  EXPECT_EQ(w.dialogs.open_calls[1].file_name, w.temp / L"movie.avi.002");
  // Without a target folder the dialog chooses: the last file's folder.
  EXPECT_EQ(w.dialogs.open_calls[2].initial_dir, L"");
  // The second dialog was cancelled, which leaves the state as it was handed in, so the name still
  // carries the folder of that call although the target folder is empty again.
  EXPECT_EQ(w.dialogs.open_calls[2].file_name, w.temp / L"movie.avi.002");
}

// Escape during a copy of each command, answered "Ja" at the first, a
// middle and the last block: the command stops there, says so, and leaves
// nothing half-done.
TEST(CancelCommand, StopsAtTheBlockAndLeavesNothingHalfDone) {
  enum class Command { Split, Merge, Verify };
  // 5243880 bytes make segments of 2097152, 2097152 and 1049576 bytes. The split's 6 blocks are
  // two for each of them, the last with just 1000 bytes.
  const std::string data = Pattern(5 * 1048576 + 1000);
  // 2 MiB segments: the split copies 6 blocks, the merge 8 (one empty read
  // after each full segment).
  const auto run = [&](Window& w, Command command, std::function<void(int)> on_block) {
    const std::wstring source = w.files / L"data.bin";
    if (command == Command::Merge) {
      for (int i = 0; i < 3; ++i) {
        WriteBytes(source + L".00" + std::to_wstring(i + 1), data.substr(i * 2097152, 2097152));
      }
      WriteBytes(source, "older");
      w.dialogs.files.push_back(source + L".002");
      w.view.on_each_block = on_block;
      w.commands.Mergebutclick();
      return;
    }
    WriteBytes(source, data);
    w.dialogs.files.push_back(source);
    if (command == Command::Split) {
      w.view.on_each_block = on_block;
    } else {
      // The hook for blocks is set when the question appears, so the blocks of the split before it
      // are not reported and the numbering starts with the verification. on_block is captured by
      // value because this function stays stored in the dialogs after run has returned, when the
      // parameter no longer exists.
      w.dialogs.on_message = [&w, on_block](const std::wstring& text) {
        if (text != kVerifyQuestion) return;
        w.view.blocks = 0;  // the verification's blocks from here
        w.view.on_each_block = on_block;
      };
    }
    w.commands.Splitbutclick();
  };

  for (const Command command : {Command::Split, Command::Merge, Command::Verify}) {
    // A run without Escape counts the blocks. The verification's are the
    // merge's (8) and then the comparison's (11), so its middle and last
    // block fall into the comparison.
    int blocks = 0;
    {
      Window w(L"2", 1);
      // The split: no verification; the verification: yes. Either way the source stays.
      w.dialogs.answers = {command == Command::Verify ? mrYes : mrNo, mrNo};
      run(w, command, [&](int block) { blocks = block; });
    }
    // Fewer blocks would leave no middle one between the first and the last. The counts give 1, 3
    // and 6 for the split, 1, 4 and 8 for the merge and 1, 9 and 19 for the verification.
    ASSERT_GT(blocks, 2);
    for (const int at : {1, blocks / 2, blocks}) {
      SCOPED_TRACE(::testing::Message() << "command " << static_cast<int>(command) << ", block " << at << " of " << blocks);
      Window w(L"2", 1);
      // Made anew for each pass, so an answer cannot carry over. The view is linked to it because
      // the command learns of the answer through the view, after it has pumped the events.
      CopyCancel cancel(w.dialogs);
      w.view.cancel = &cancel;
      // Escape: "Ja"; before it, for the verification, the question whether to verify.
      w.dialogs.answers = {mrYes};
      // Both answers are Yes, so their order does not matter. None is left for an offer to delete
      // the source; the dialogs would fail the test if that question came.
      if (command == Command::Verify) w.dialogs.answers.push_back(mrYes);
      int stopped_after = 0;
      run(w, command, [&](int block) {
        // Asked from within the event pump, as a key press would arrive. If the copy went on after
        // the answer, the next block would raise stopped_after above at.
        if (block == at) cancel.Ask();
        stopped_after = block;
      });
      EXPECT_EQ(stopped_after, at);  // no block after the answer
      const std::wstring source = w.files / L"data.bin";
      std::vector<std::wstring> texts = w.dialogs.Texts();
      ASSERT_FALSE(texts.empty());
      // A cancel the user asked for is reported as information, not as an error.
      EXPECT_EQ(w.dialogs.shown.back().kind, MsgKind::Information);
      EXPECT_FALSE(w.commands.busy());
      switch (command) {
        case Command::Split:
          EXPECT_EQ(texts, (std::vector<std::wstring>{Text(Tx::CancelQuestion), Text(Tx::SplitCancelled)}));
          // The segments written so far, also finished ones, are gone when the split is cancelled,
          // even at its last block.
          EXPECT_EQ(Names(w.files.path()), std::vector<std::wstring>{L"data.bin"});
          EXPECT_EQ(ReadBytes(source), data);
          EXPECT_FALSE(w.view.batch_enabled);
          break;
        case Command::Merge:
          EXPECT_EQ(texts, (std::vector<std::wstring>{Text(Tx::CancelQuestion), Text(Tx::MergeCancelled)}));
          EXPECT_EQ(Names(w.files.path()),
                    (std::vector<std::wstring>{L"data.bin", L"data.bin.001", L"data.bin.002", L"data.bin.003"}));
          // The rebuilt data must not take the target's place before the last chance to cancel is
          // over; at the last block all of it has been copied, and still the old file stays.
          EXPECT_EQ(ReadBytes(source), "older");
          EXPECT_EQ(ReadBytes(source + L".003"), data.substr(2 * 2097152));
          EXPECT_EQ(w.view.captions.back(), kMainCaption);
          break;
        case Command::Verify:
          // The split stands; the check stopped, and the source is not offered for deletion.
          EXPECT_EQ(texts, (std::vector<std::wstring>{source + L" wurde in \r3 Segmente aufgeteilt",
                                                      kVerifyQuestion, Text(Tx::CancelQuestion), Text(Tx::VerifyCancelled)}));
          EXPECT_EQ(Names(w.files.path()), (std::vector<std::wstring>{L"data.bin", L"data.bin.001", L"data.bin.002",
                                                                      L"data.bin.003", L"data.bin.sha256"}));
          EXPECT_EQ(ReadBytes(source), data);
          EXPECT_FALSE(Exists(w.form.Tmpname));
          EXPECT_EQ(Names(w.temp.path()), std::vector<std::wstring>{});  // no temporary file either
          EXPECT_TRUE(w.view.batch_enabled);
          break;
      }
    }
  }
}

TEST(CancelCommand, NeinGoesOnWhereItStopped) {
  Window w(L"2", 1);
  CopyCancel cancel(w.dialogs);
  w.view.cancel = &cancel;
  const std::wstring source = w.files / L"data.bin";
  const std::string data = Pattern(5 * 1048576 + 1000);
  WriteBytes(source, data);
  w.dialogs.files.push_back(source);
  w.dialogs.answers = {mrNo, mrNo, mrNo};  // Escape: "Nein"; no verification; keep the source
  w.view.on_each_block = [&](int block) {
    if (block == 3) cancel.Ask();
  };
  w.commands.Splitbutclick();
  ASSERT_EQ(w.dialogs.shown.size(), 4u);
  EXPECT_EQ(w.dialogs.shown[0].text, Text(Tx::CancelQuestion));
  EXPECT_EQ(w.dialogs.shown[0].kind, MsgKind::Confirmation);  // "Bestätigen"
  EXPECT_EQ(w.dialogs.shown[0].buttons, MsgButtons::YesNo);   // "&Ja", "&Nein"
  EXPECT_EQ(w.dialogs.shown[1].text, source + L" wurde in \r3 Segmente aufgeteilt");
  // As many blocks as in an undisturbed split: the question neither repeats nor skips one. The
  // joined segments below show the same for the bytes.
  EXPECT_EQ(w.view.blocks, 6);
  EXPECT_EQ(ReadBytes(source + L".001") + ReadBytes(source + L".002") + ReadBytes(source + L".003"), data);
  EXPECT_TRUE(w.view.batch_enabled);
}

TEST(CancelCommand, AnAnswerCountsForItsRunOnly) {
  // "Ja" given while a run ends at its last block must not stop the next run.
  testing::RecordingDialogs dialogs;
  CopyCancel cancel(dialogs);
  dialogs.answers = {mrYes};
  cancel.Ask();
  EXPECT_TRUE(cancel.requested());
  cancel.Ask();  // asked already: no second box
  EXPECT_EQ(dialogs.shown.size(), 1u);
  // The test view calls this when a run announces its total, so a run begins without the answer
  // given to the one before.
  cancel.RunStarts();
  EXPECT_FALSE(cancel.requested());
}

TEST(DropCommand, OneFileOrOneSegmentRunsItsCommandWithoutTheOpenDialog) {
  struct Case {
    const char* what;
    std::wstring size;
    std::vector<std::wstring> dropped;  // names in the user's folder
    std::vector<int> answers;
    std::vector<std::wstring> texts;  // {} : the command's own, checked below
    std::vector<std::wstring> names_after;
  };
  const std::wstring sep(1, kSeparator);
  // The segments of b.bin have 20000 and 5000 bytes, which fit no size in the field: a merge does
  // not depend on it. Two segments of one set count as one merge, in whatever order they are
  // dropped. A file dropped with size 0 is refused just as it is from the button.
  const Case cases[] = {
      {"a file is split", L"10", {L"a.bin"}, {mrNo, mrNo}, {}, {L"a.bin", L"a.bin.001", L"a.bin.002", L"a.bin.003", L"a.bin.sha256", L"b.bin.001", L"b.bin.002", L"ordner"}},
      {"a segment restores its set", L"10", {L"b.bin.002"}, {}, {}, {L"a.bin", L"b.bin", L"b.bin.001", L"b.bin.002", L"ordner"}},
      {"the split's checks hold", L"0", {L"a.bin"}, {}, {L"Größe kann nur positiv sein!"}, {L"a.bin", L"b.bin.001", L"b.bin.002", L"ordner"}},
      {"every segment of one set", L"10", {L"b.bin.002", L"b.bin.001"}, {}, {}, {L"a.bin", L"b.bin", L"b.bin.001", L"b.bin.002", L"ordner"}},
      {"no file", L"10", {}, {}, {Text(Tx::DropOneFile)}, {L"a.bin", L"b.bin.001", L"b.bin.002", L"ordner"}},
      {"a folder", L"10", {L"ordner"}, {}, {Text(Tx::DropNoFolder)}, {L"a.bin", L"b.bin.001", L"b.bin.002", L"ordner"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w(c.size, 0);
    const std::string data = Pattern(25000);
    WriteBytes(w.files / L"a.bin", data);
    WriteBytes(w.files / L"b.bin.001", data.substr(0, 20000));
    WriteBytes(w.files / L"b.bin.002", data.substr(20000));
    std::filesystem::create_directory(std::filesystem::path(w.files / L"ordner"));
    std::vector<std::wstring> paths;
    for (const std::wstring& name : c.dropped) paths.push_back(w.files / name);
    w.dialogs.answers.assign(c.answers.begin(), c.answers.end());
    w.commands.DropFiles(paths);
    EXPECT_TRUE(w.dialogs.open_calls.empty());
    EXPECT_EQ(Names(w.files.path()), c.names_after);
    EXPECT_FALSE(w.commands.busy());
    const std::vector<std::wstring> texts = w.dialogs.Texts();
    if (!c.texts.empty()) {
      EXPECT_EQ(texts, c.texts);
      EXPECT_EQ(w.dialogs.shown.at(0).kind, MsgKind::Error);
      // Rows with a text of their own end here. The row without files is one of them, so
      // dropped[0] below exists.
      continue;
    }
    ASSERT_FALSE(texts.empty());
    // The kind of name decides the command: a plain file is split, a name with a segment number is
    // merged.
    if (c.dropped[0] == L"a.bin") {
      EXPECT_EQ(texts[0], w.files / L"a.bin" + L" wurde in \r3 Segmente aufgeteilt");
      EXPECT_EQ(w.form.Dateiname, w.files / L"a.bin");
      EXPECT_TRUE(w.view.batch_enabled);
    } else {
      EXPECT_EQ(texts, std::vector<std::wstring>{w.files / L"b.bin" + L" wurde erfolgreich wiederhergestellt!"});
      EXPECT_EQ(ReadBytes(w.files / L"b.bin"), data);
      EXPECT_EQ(w.form.Dateiname, w.files / L"b.bin");
    }
  }
}

// Several files are split one after the other with the size shown, each
// under its own lock, without questions; one box at the end lists what was
// split and why the rest was not, by name.
TEST(DropCommand, SeveralFilesAreSplitOneAfterTheOther) {
  Window w(L"10", 0);
  const std::string data = Pattern(25000);
  WriteBytes(w.files / L"a.bin", data);
  WriteBytes(w.files / L"b.bin", data.substr(0, 5000));
  WriteBytes(w.files / L"c.bin.001", data.substr(0, 100));
  WriteBytes(w.files / L"d.bin", data.substr(0, 30000 - 29000));
  WriteBytes(w.files / L"e.bin", std::string(1024 * 1024 + 1, 'e'));  // 103 segments of 10 KByte
  std::filesystem::create_directory(std::filesystem::path(w.files / L"ordner"));
  // a.bin is named twice and must be split once, without an entry among the refused ones. No
  // answers are queued, so a question for any of the files would fail the test.
  const std::vector<std::wstring> dropped = {w.files / L"a.bin",     w.files / L"ordner", w.files / L"b.bin",
                                             w.files / L"c.bin.001", w.files / L"a.bin",  w.files / L"d.bin",
                                             w.files / L"e.bin",     w.files / L"fehlt.bin"};
  w.commands.DropFiles(dropped);

  EXPECT_TRUE(w.dialogs.open_calls.empty());
  ASSERT_EQ(w.dialogs.shown.size(), 1u);
  // One file that was not split is enough to make the box an error, although three others were.
  EXPECT_EQ(w.dialogs.shown[0].kind, MsgKind::Error);
  const std::wstring text = w.dialogs.shown[0].text;
  EXPECT_EQ(text.substr(0, text.find(L"\r\rNicht gesplittet:")),
            L"Gesplittet:\r" + w.files / L"a.bin" + L": 3 Segmente\r" + w.files / L"b.bin" + L": 1 Segment\r" +
                w.files / L"d.bin" + L": 1 Segment");
  // Each refused file has a line of its own: a folder, a segment, a file that needs too many
  // segments and one that does not exist.
  for (const wchar_t* name : {L"ordner", L"c.bin.001", L"e.bin", L"fehlt.bin"}) {
    EXPECT_NE(text.find(L"\r" + w.files / name + L": "), std::wstring::npos) << name;
  }
  EXPECT_NE(text.find(w.files / L"ordner" + L": " + Text(Tx::DropSeveralFolder)), std::wstring::npos);
  EXPECT_NE(text.find(w.files / L"c.bin.001" + L": " + Text(Tx::DropSeveralSegment)), std::wstring::npos);
  // Three lines of split files with one \r before each, two for the gap before the second heading
  // and four refused files make 9. The refusal for a missing file has a line break when it is
  // shown alone, so it must be flattened here.
  EXPECT_EQ(std::count(text.begin(), text.end(), L'\r'), 3 + 2 + 4);  // no line broken inside
  EXPECT_EQ(Names(w.files.path()),
            (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002", L"a.bin.003", L"a.bin.sha256", L"b.bin",
                                       L"b.bin.001", L"b.bin.sha256", L"c.bin.001", L"d.bin", L"d.bin.001",
                                       L"d.bin.sha256", L"e.bin", L"ordner"}));
  // The last file split is the batch file's, and the list shows its segments.
  EXPECT_EQ(w.form.Dateiname, w.files / L"d.bin");
  EXPECT_EQ(w.view.list, std::vector<std::wstring>{L"d.bin.001"});
  EXPECT_TRUE(w.view.batch_enabled);
  EXPECT_FALSE(w.commands.busy());

  // All well: an information box; a bad size: the single split's refusal.
  Window ok(L"10", 0);
  WriteBytes(ok.files / L"x.bin", data);
  WriteBytes(ok.files / L"y.bin", data);
  ok.commands.DropFiles({ok.files / L"x.bin", ok.files / L"y.bin"});
  ASSERT_EQ(ok.dialogs.shown.size(), 1u);
  EXPECT_EQ(ok.dialogs.shown[0].kind, MsgKind::Information);
  EXPECT_EQ(ok.dialogs.shown[0].text,
            L"Gesplittet:\r" + ok.files / L"x.bin" + L": 3 Segmente\r" + ok.files / L"y.bin" + L": 3 Segmente");
  Window bad(L"0", 0);
  WriteBytes(bad.files / L"x.bin", data);
  // y.bin was never created, yet there is one box about the size: the size is checked once, before
  // any file is looked at.
  bad.commands.DropFiles({bad.files / L"x.bin", bad.files / L"y.bin"});
  EXPECT_EQ(bad.dialogs.Texts(), std::vector<std::wstring>{L"Größe kann nur positiv sein!"});
  EXPECT_EQ(Names(bad.files.path()), std::vector<std::wstring>{L"x.bin"});
}

// Cancelled in the second file: its segments are gone, the first file's
// stay, the rest is not begun, and the box says so.
TEST(DropCommand, ACancelStopsTheFilesNotBegun) {
  Window w(L"10", 0);
  CopyCancel cancel(w.dialogs);
  w.view.cancel = &cancel;
  const std::string data = Pattern(25000);
  for (const wchar_t* name : {L"a.bin", L"b.bin", L"c.bin"}) WriteBytes(w.files / name, data);
  int runs = 0;
  w.view.on_each_block = [&](int) {
    // Counts the blocks during which one segment is listed. The list is filled anew for each file,
    // so a.bin brings the first such block and b.bin the second, and Escape falls into the second
    // file.
    if (w.view.list.size() == 1 && ++runs == 2) cancel.Ask();
  };
  w.dialogs.answers = {mrYes};
  w.commands.DropFiles({w.files / L"a.bin", w.files / L"b.bin", w.files / L"c.bin"});
  const std::vector<std::wstring> texts = w.dialogs.Texts();
  ASSERT_EQ(texts.size(), 2u);  // the question and the one box
  // Three groups, each under its heading: done, stopped and never begun. c.bin must not stand
  // among the failures, because nothing was tried with it.
  EXPECT_EQ(texts[1], L"Gesplittet:\r" + w.files / L"a.bin" + L": 3 Segmente\r\rNicht gesplittet:\r" +
                          w.files / L"b.bin" + L": " + Text(Tx::SplitCancelled) + L"\r\rNach dem Abbruch nicht begonnen:\r" +
                          w.files / L"c.bin");
  EXPECT_EQ(Names(w.files.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002", L"a.bin.003",
                                                              L"a.bin.sha256", L"b.bin", L"c.bin"}));
}

// The size button's menu: each preset fills the fields as typed and is then
// the checked one; the recovery amount is the setting, checked in the menu,
// used by the next split and stored.
TEST(SizeMenu, PresetsFillTheFieldsAndCarryTheCheckMark) {
  // 33 MByte matches no preset, so at first the recovery item is the one with a check mark.
  Window w(L"33", 1);
  // Asks for the menu anew at each call, so the marks follow the fields as they are at that
  // moment.
  const auto checked = [&] {
    std::vector<int> ids;
    for (const SizeMenuItem& item : w.commands.SizeMenu()) {
      if (item.checked) ids.push_back(item.id);
    }
    return ids;
  };
  EXPECT_EQ(checked(), std::vector<int>{IDM_RECOVERY_AUTO});
  // Needs one entry for each preset in the order of kSizePresets, since the loop uses the same
  // index for both.
  const std::pair<std::wstring, std::int32_t> typed[] = {{L"7000", 0}, {L"17", 1}, {L"700", 1}, {L"2047", 1}};
  for (int i = 0; i < static_cast<int>(std::size(kSizePresets)); ++i) {
    w.commands.SizeMenuChosen(IDM_PRESET_FIRST + i);
    EXPECT_EQ(w.holders.SizeText(), typed[i].first);
    EXPECT_EQ(w.holders.UnitIndex(), typed[i].second);
    EXPECT_EQ(checked(), (std::vector<int>{IDM_PRESET_FIRST + i, IDM_RECOVERY_AUTO}));
  }
  w.holders.SetUnitIndex(0);  // 2047 KByte: no preset
  EXPECT_EQ(checked(), std::vector<int>{IDM_RECOVERY_AUTO});
  w.holders.SetSizeText(L" +17 ");  // the value counts, not the typing
  w.holders.SetUnitIndex(1);
  EXPECT_EQ(checked(), (std::vector<int>{IDM_PRESET_FIRST + 1, IDM_RECOVERY_AUTO}));

  // Every preset is a size the split takes, and the menu's texts say what
  // the fields will show.
  for (const SizeMenuItem& item : SizeMenuItems(0, 1, std::nullopt)) {
    // Leaves separators, recovery items and the rest alone; their ids give no index into
    // kSizePresets.
    if (item.id < IDM_PRESET_FIRST || item.id >= IDM_PRESET_FIRST + 10) continue;
    const SizePreset& preset = kSizePresets[item.id - IDM_PRESET_FIRST];
    // An empty result means that the size is accepted; a refusal would make the optional true.
    EXPECT_FALSE(CheckSegmentSize(SegmentBytes(preset.size, preset.unit)));
    EXPECT_TRUE(item.text.ends_with(L"\t" + std::to_wstring(preset.size) + (preset.unit == 0 ? L" KByte" : L" MByte")));
  }
  EXPECT_EQ(w.dialogs.shown.size(), 0u);
}

TEST(SizeMenu, TheRecoveryChoiceIsTheSettingOfTheNextSplitsAndIsStored) {
  struct Case {
    int id;
    // No value is the automatic choice, which differs from 0, where the user wants no recovery
    // data.
    std::optional<std::int32_t> setting;
    int checked;
  };
  // The numbered items start at one segment, so IDM_RECOVERY_FIRST + 2 stands for 3. The last row
  // picks the item for a value from the settings file while there is none, and the automatic
  // choice stays.
  const Case cases[] = {{IDM_RECOVERY_NONE, 0, IDM_RECOVERY_NONE},
                        {IDM_RECOVERY_FIRST, 1, IDM_RECOVERY_FIRST},
                        {IDM_RECOVERY_FIRST + 2, 3, IDM_RECOVERY_FIRST + 2},
                        {IDM_RECOVERY_AUTO, std::nullopt, IDM_RECOVERY_AUTO},
                        {IDM_RECOVERY_OTHER, std::nullopt, IDM_RECOVERY_AUTO}};  // offered only for such a value
  Window w(L"100", 0);
  for (const Case& c : cases) {
    w.commands.SizeMenuChosen(c.id);
    EXPECT_EQ(w.form.RecoverySegments, c.setting) << c.id;
    int checked = 0;
    for (const SizeMenuItem& item : w.commands.SizeMenu()) {
      // The recovery ids lie from IDM_RECOVERY_AUTO upwards, so this skips a preset that is
      // checked at the same time.
      if (item.checked && item.id >= IDM_RECOVERY_AUTO) checked = item.id;
    }
    EXPECT_EQ(checked, c.checked) << c.id;
  }

  // A value only the settings file holds shows as such and stays when
  // chosen again.
  WriteBytes(w.temp / L"Parcella.ini", "[Einstellungen]\nGroesse=100\nMByte=0\nWiederherstellung=5\n");
  // A second FormCreate reads the file just written, which replaces the choice made in the loop
  // above by 5.
  w.form.FormCreate(L"");
  const std::vector<SizeMenuItem> menu = w.commands.SizeMenu();
  ASSERT_EQ(menu.back().id, IDM_RECOVERY_OTHER);
  EXPECT_EQ(menu.back().text, L"Wiederherstellung: 5 Segmente (aus der Einstellungsdatei)");
  EXPECT_TRUE(menu.back().checked);
  w.commands.SizeMenuChosen(IDM_RECOVERY_OTHER);
  EXPECT_EQ(w.form.RecoverySegments, 5);

  // Two segments' worth beside three segments of 100 KByte; stored at the
  // end and used by the unattended split of the next start.
  w.commands.SizeMenuChosen(IDM_RECOVERY_FIRST + 1);
  const std::string data = Pattern(250000);
  WriteBytes(w.files / L"a.bin", data);
  w.dialogs.files.push_back(w.files / L"a.bin");
  w.dialogs.answers = {mrNo, mrNo};
  w.commands.Splitbutclick();
  const auto recovery_files = [](const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const std::wstring& name : Names(folder)) {
      if (name.ends_with(L".par2")) names.push_back(name);
    }
    return names;
  };
  EXPECT_GE(recovery_files(w.files.path()).size(), 2u);  // the index and at least one volume
  // The settings are written when the form is destroyed, so the file is read after this call and
  // not after the choice in the menu.
  w.form.FormDestroy();
  EXPECT_NE(ReadBytes(w.temp / L"Parcella.ini").find("Wiederherstellung=2"), std::string::npos);

  // A second start with folders and settings of its own; the stored file is copied over before
  // FormCreate reads it. A file name passed to FormCreate makes it an unattended split.
  testing::Start next;
  WriteBytes(next.ini, ReadBytes(w.temp / L"Parcella.ini"));
  WriteBytes(next.files / L"b.bin", data);
  next.form.FormCreate(next.files / L"b.bin");
  EXPECT_EQ(next.form.RecoverySegments, 2);
  EXPECT_EQ(next.host.signals, 0);
  // Both files hold the same data and are split with the same settings, so the unattended run must
  // leave as many recovery files as the interactive one.
  EXPECT_EQ(recovery_files(next.files.path()).size(), recovery_files(w.files.path()).size());

  // None: no recovery data even beside twelve segments.
  Window none(L"10", 0);
  none.commands.SizeMenuChosen(IDM_RECOVERY_NONE);
  WriteBytes(none.files / L"c.bin", Pattern(12 * 10240));
  none.dialogs.files.push_back(none.files / L"c.bin");
  none.dialogs.answers = {mrNo, mrNo};
  none.commands.Splitbutclick();
  EXPECT_EQ(Names(none.files.path()).size(), 1u + 12u + 1u);  // the source, its segments, the checksums
}

// "In N Segmente teilen …": N, then the file, then the split into the
// smallest size that gives N, with the single split's questions. No size
// that gives N refuses before anything is written; a cancel at either
// dialog does nothing.
TEST(SizeMenu, SplitIntoNSegments) {
  Window w(L"0", -1);  // the size field plays no part
  const std::wstring source = w.files / L"a.bin";
  WriteBytes(source, Pattern(25000));
  w.dialogs.numbers = {3};
  w.dialogs.files.push_back(source);
  w.dialogs.answers = {mrYes, mrNo};
  w.commands.SizeMenuChosen(IDM_PARTS);
  ASSERT_EQ(w.dialogs.asked_numbers.size(), 1u);
  EXPECT_EQ(w.dialogs.asked_numbers[0].minimum, 1);
  EXPECT_EQ(w.dialogs.asked_numbers[0].maximum, 99);
  EXPECT_EQ(w.dialogs.asked_numbers[0].initial, 2);
  ASSERT_EQ(w.dialogs.open_calls.size(), 1u);
  EXPECT_EQ(w.dialogs.open_calls[0].title, L"Zu teilende Datei angeben");
  EXPECT_EQ(w.dialogs.Texts(), (std::vector<std::wstring>{source + L" wurde in \r3 Segmente aufgeteilt", kVerifyQuestion,
                                                          L"Vergleich von Quelldatei und Segmenten war erfolgreich!",
                                                          DeleteQuestion(source)}));
  // The smallest size that gives three: 3 times 8333 is 24999, which leaves one byte for a fourth
  // segment, so it takes 8334. Two full segments hold 16668 bytes and the last one the other 8332.
  EXPECT_EQ(ReadBytes(w.files / L"a.bin.001").size(), 8334u);
  EXPECT_EQ(ReadBytes(w.files / L"a.bin.002").size(), 8334u);
  EXPECT_EQ(ReadBytes(w.files / L"a.bin.003").size(), 8332u);
  EXPECT_TRUE(w.view.batch_enabled);
  EXPECT_EQ(w.holders.SizeText(), L"0");  // N and its size are not kept
  EXPECT_EQ(w.holders.UnitIndex(), -1);

  // The last N is offered again; 10 bytes into 6 has no size.
  Window small(L"10", 0);
  WriteBytes(small.files / L"z.bin", "0123456789");
  small.dialogs.numbers = {6};
  small.dialogs.files.push_back(small.files / L"z.bin");
  small.commands.SizeMenuChosen(IDM_PARTS);
  // Segments of 1 byte give 10 and segments of 2 bytes give 5, so no size gives 6. The message
  // names the file, its 10 bytes and the number asked for.
  EXPECT_EQ(small.dialogs.Texts(), std::vector<std::wstring>{NoSizeForPartsText(small.files / L"z.bin", 10, 6)});
  EXPECT_EQ(small.dialogs.shown.at(0).kind, MsgKind::Error);
  small.dialogs.numbers = {std::nullopt};  // cancelled: no open dialog
  small.commands.SizeMenuChosen(IDM_PARTS);
  // The number is remembered although the split was refused. The dialog is offered 6 here, not the
  // 2 of a first use.
  EXPECT_EQ(small.dialogs.asked_numbers.at(1).initial, 6);
  small.dialogs.numbers = {4};
  small.dialogs.files.push_back(std::nullopt);  // the open dialog cancelled
  small.commands.SizeMenuChosen(IDM_PARTS);
  // One open dialog for 6 and one for 4; the cancelled number in between opened none. The single
  // box is still the refusal from above.
  EXPECT_EQ(small.dialogs.open_calls.size(), 2u);
  EXPECT_EQ(small.dialogs.shown.size(), 1u);
  EXPECT_EQ(Names(small.files.path()), std::vector<std::wstring>{L"z.bin"});

  // 5 GiB into 2 would need segments above the largest one: the size
  // check of "Splitten" refuses it.
  Window big(L"10", 0);
  const std::wstring huge = big.files / L"gross.bin";
  WriteBytes(huge, "");
  std::filesystem::resize_file(std::filesystem::path(huge), 5LL << 30);  // sparse
  big.dialogs.numbers = {2};
  big.dialogs.files.push_back(huge);
  big.commands.SizeMenuChosen(IDM_PARTS);
  // Half of 5 GiB is 2684354560 bytes, above the 2146435072 of 2047 MByte. The expected text is
  // made from the same check that guards the size field, so both ways must refuse alike.
  const std::optional<Refusal> too_big = CheckSegmentSize((5LL << 30) / 2);
  ASSERT_TRUE(too_big);
  EXPECT_EQ(big.dialogs.Texts(), std::vector<std::wstring>{RefusalText(*too_big)});
  EXPECT_EQ(Names(big.files.path()), std::vector<std::wstring>{L"gross.bin"});
}

TEST(DropCommand, ADropDuringACopyBeeps) {
  Window w(L"10", 0);
  const std::wstring source = w.files / L"a.bin";
  WriteBytes(source, Pattern(25000));
  WriteBytes(w.files / L"c.bin", Pattern(5000));
  w.dialogs.files.push_back(source);
  w.dialogs.answers = {mrNo, mrNo};
  // Runs inside the event pump of the first split, where a drop can arrive while a copy is on. It
  // is turned away with a beep, not queued for later, so c.bin is alone in the folder afterwards.
  w.view.on_block = [&] { w.commands.DropFiles({w.files / L"c.bin"}); };
  w.commands.Splitbutclick();
  EXPECT_EQ(w.view.beeps, 1);
  EXPECT_EQ(Names(w.files.path()),
            (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002", L"a.bin.003", L"a.bin.sha256", L"c.bin"}));
}

TEST(Commands, NothingElseStartsWhileACopyRuns) {
  Window w(L"10", 0);
  const std::wstring source = w.files / L"a.bin";
  WriteBytes(source, Pattern(25000));
  w.dialogs.files.push_back(source);
  w.dialogs.answers = {mrNo, mrNo};
  // A folder is ready, so a browser that did open would change Targetpath and be noticed below.
  w.dialogs.folder = L"elsewhere";
  // All five calls come from inside the running copy. The four that would copy, write or open a
  // dialog beep and return; the help opens, which makes 4 beeps and one help entry.
  w.view.on_block = [&] {
    EXPECT_TRUE(w.commands.busy());
    w.commands.Splitbutclick();
    w.commands.Mergebutclick();
    w.commands.BitBtn2Click();
    w.commands.BatchfileButtonClick();
    w.commands.Gelpbutclick();  // help is no copy and no modal dialog
  };
  w.commands.Splitbutclick();
  EXPECT_EQ(w.view.beeps, 4);
  // The one call is that of the outer split, made before its copy began.
  EXPECT_EQ(w.dialogs.open_calls.size(), 1u);
  EXPECT_TRUE(w.dialogs.browse_starts.empty());
  EXPECT_EQ(w.form.Targetpath, L"");
  EXPECT_EQ(w.dialogs.help.size(), 1u);
  EXPECT_EQ(Names(w.files.path()).size(), 5u);  // the source, 3 segments, their checksum file
  EXPECT_FALSE(Exists(w.files / kBatchFileName));
}

TEST(TargetFolderCommand, StoresTheFolderWithASeparator) {
  const std::wstring sep(1, kSeparator);
  const std::pair<std::wstring, std::wstring> cases[] = {
      {testing::Native(L"D:\\Teile"), testing::Native(L"D:\\Teile\\")},
      {testing::Native(L"E:\\"), testing::Native(L"E:\\")},
  };
  for (const auto& [chosen, stored] : cases) {
    Window w(L"10", 0);
    w.form.Targetpath = L"old" + sep;
    w.dialogs.folder = chosen;
    w.commands.BitBtn2Click();
    EXPECT_EQ(w.form.Targetpath, stored);
    // The browser starts at the folder set so far, handed over with its separator.
    EXPECT_EQ(w.dialogs.browse_starts, std::vector<std::wstring>{L"old" + sep});
  }
  Window w(L"10", 0);  // cancelled
  w.form.Targetpath = L"old" + sep;
  w.commands.BitBtn2Click();
  EXPECT_EQ(w.form.Targetpath, L"old" + sep);
}

TEST(BatchFileCommand, WritesBesideTheSegmentsAndExplains) {
  Window w(L"10", 0);
  // The command works from the stored name alone; no split has to come first, and neither source
  // nor segments exist here.
  w.form.Dateiname = w.files / L"bericht.pdf";
  w.commands.BatchfileButtonClick();
  EXPECT_EQ(ReadBytes(w.files / L"Rekonstruieren.bat"), "Copy /b \"bericht.pdf.0??\" \"bericht.pdf\"\r\n");
  ASSERT_EQ(w.dialogs.shown.size(), 1u);
  EXPECT_EQ(w.dialogs.shown[0].kind, MsgKind::Information);
  EXPECT_EQ(w.dialogs.shown[0].text.substr(0, 40), L"Kopieren sie auf dem Zielrechner die Dat");
  EXPECT_NE(w.dialogs.shown[0].text.find(L"CMD-Prompt\rHinweis: Die Batchdatei funktioniert nur wenn"),
            std::wstring::npos);

  w.form.Targetpath = w.temp.path();  // a target folder moves it there
  w.commands.BatchfileButtonClick();
  EXPECT_TRUE(Exists(w.temp / L"Rekonstruieren.bat"));

  w.form.Targetpath = w.files / testing::Native(L"fehlt\\");  // the error leaves the command
  EXPECT_THROW(w.commands.BatchfileButtonClick(), IoError);
  // Two boxes from the two earlier runs: the explanation comes after the file is written, so a
  // failed write shows none.
  EXPECT_EQ(w.dialogs.shown.size(), 2u);
}

TEST(HelpAndExit, HelpFileBesideTheProgram) {
  Window w(L"10", 0);
  w.commands.HelpForContext(kHelpSplit);  // before the help button: the bare name
  w.commands.HelpForContext(0);           // controls without a topic: nothing
  // From here on the full path beside the program is used, also for the help on single controls
  // that follows.
  w.commands.Gelpbutclick();
  w.commands.HelpForContext(kHelpSize);
  const std::wstring chm = w.files / L"Parcella.chm";
  EXPECT_EQ(w.dialogs.help, (std::vector<std::pair<std::wstring, int>>{
                                {L"Parcella.chm", 300}, {chm, 100}, {chm, 200}}));
  w.commands.BeendenButtonClick();
  EXPECT_EQ(w.view.closes, 1);
}

// An English user reads every box, the menu and the open dialog's title in
// English, and gets the English help beside the program, or the German one
// where only that lies there.
TEST(EnglishUser, BoxesMenuAndHelpSpeakEnglish) {
  // Declared before the windows, so it is destroyed after them and they speak English for their
  // whole life.
  const testing::InEnglish english;
  Window refused(L"0", 0);
  refused.commands.Splitbutclick();
  EXPECT_EQ(refused.dialogs.Texts(), std::vector<std::wstring>{L"The size must be a positive number."});

  Window w(L"10", 0);
  const std::string data = Pattern(25000);
  WriteBytes(w.files / L"a.bin", data);
  w.dialogs.files.push_back(w.files / L"a.bin");
  w.dialogs.answers = {mrYes, mrNo};  // verify, keep the source
  w.commands.Splitbutclick();
  EXPECT_EQ(w.dialogs.open_calls.at(0).title, L"Choose the file to split");
  EXPECT_EQ(w.dialogs.Texts(),
            (std::vector<std::wstring>{w.files / L"a.bin" + L" was split into\r3 segments.",
                                       L"Simulate joining the segments\rand compare the result with the file?",
                                       L"The segments match the source file.",
                                       L"Delete the source file\r" + w.files / L"a.bin" + L"\rnow?"}));

  WriteBytes(w.files / L"b.bin", data.substr(0, 100));
  // Removes the boxes of the split, so that the first one below is the box of the drop. The
  // segment dropped next comes from that split.
  w.dialogs.shown.clear();
  w.commands.DropFiles({w.files / L"b.bin", w.files / L"a.bin.001", w.files / L"none.bin"});
  const std::wstring several = w.dialogs.Texts().at(0);
  EXPECT_EQ(several.substr(0, several.find(L"\r\rNot split:")), L"Split:\r" + w.files / L"b.bin" + L": 1 segment");
  EXPECT_NE(several.find(w.files / L"a.bin.001" + L": A segment is not split."), std::wstring::npos) << several;
  EXPECT_NE(several.find(w.files / L"none.bin" + L": The file " + w.files / L"none.bin" + L" cannot be accessed."),
            std::wstring::npos)
      << several;

  std::vector<std::wstring> menu;
  // A recovery amount of 5 has no item of its own, which brings the extra last one into the list.
  // Empty texts are separators.
  for (const SizeMenuItem& item : SizeMenuItems(17, 1, 5)) menu.push_back(item.text);
  EXPECT_EQ(menu, (std::vector<std::wstring>{
                      L"E-mail attachment up to 10 MB\t7000 KByte", L"E-mail attachment up to 25 MB\t17 MByte",
                      L"CD (700 MB)\t700 MByte", L"Largest segment (USB stick, upload)\t2047 MByte", L"",
                      L"Split into N segments\u2026", L"", L"Recovery: automatic (from 10 segments)",
                      L"Recovery: none", L"Recovery: 1 segment", L"Recovery: 2 segments", L"Recovery: 3 segments",
                      L"Recovery: 5 segments (from the settings file)"}));

  // The help: the English file where it lies, else the German one.
  Window help(L"10", 0);
  WriteBytes(help.files / L"Parcella.chm", "German help");
  // Before the help button is used the bare English name is passed on, although just the German
  // file exists.
  help.commands.HelpForContext(kHelpSplit);
  // The button looks at what lies beside the program at each click: it finds the German file now,
  // and the English one once that has been written.
  help.commands.Gelpbutclick();
  WriteBytes(help.files / L"Parcella-en.chm", "English help");
  help.commands.Gelpbutclick();
  EXPECT_EQ(help.dialogs.help, (std::vector<std::pair<std::wstring, int>>{{L"Parcella-en.chm", kHelpSplit},
                                                                          {help.files / L"Parcella.chm", kHelpMain},
                                                                          {help.files / L"Parcella-en.chm", kHelpMain}}));
}

}  // namespace
}  // namespace parcella
