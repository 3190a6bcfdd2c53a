// What must hold whatever lies in the folders: entries that are no regular
// files, links planted at segment names, permissions and attributes, names
// at the length limit, a segment that another run replaces, a source that
// another program writes while it is split. Killed runs and runs at the
// same time are in other_processes_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/main_form.h"
#include "app/settings.h"
#include "engine/companion/checksum_companion.h"
#include "engine/copy/compare.h"
#include "engine/copy/copy_engine.h"
#include "engine/io/file_system.h"
#include "engine/operations.h"
#include "engine/io/text.h"
#include "shell/dirscan.h"
#include "support/faulty_file_system.h"
#include "support/form_start.h"
#include "support/split_with.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
using testing::WriteBytes;

using testing::Start;

// An unattended start whose settings split into segments of 1 KByte.
struct SplitStart : Start {
  SplitStart() { Settings("Groesse=1\nMByte=0\n"); }
};

std::wstring Split(const ScratchFolder& dir, const std::wstring& name, const std::string& data,
                   std::int32_t size) {
  WriteBytes(dir / name, data);
  SegmentSet list;
  std::int64_t count = 0;
  RecordingView view;
  EXPECT_TRUE(testing::SplitWith(dir / name, size, count, list, view));
  return dir / name;
}

// --- an old segment that cannot be deleted ----------------------------------

TEST(DataSafety, UnattendedSplitAnOldSegmentThatStaysIsARefusal) {
  SplitStart s;
  WriteBytes(s.files / L"a.bin", Pattern(3000));
  // A filled folder at a segment name cannot be deleted anywhere.
  fs::create_directory(fs::path(s.files / L"a.bin.001"));
  WriteBytes(s.files / testing::Native(L"a.bin.001\\inside"), "x");
  s.form.FormCreate(s.files / L"a.bin");
  EXPECT_EQ(s.host.signals, 1);
  EXPECT_EQ(s.host.terminations, 1);
  EXPECT_EQ(Names(s.files.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001"}));
}

// --- against a power cut ------------------------------------------------------

// What is on the device before .001 appears: the checksum file, which every
// merge checks the segments against, so a segment that lost bytes is
// refused; or, for a set without one, every segment itself.
TEST(DataSafety, SplitFileBeforeTheFirstSegmentAppearsItsChecksumFileOrEverySegmentIsOnTheDevice) {
  for (const bool checksums : {true, false}) {
    SCOPED_TRACE(checksums ? "with a checksum file" : "without");
    ScratchFolder dir;
    WriteBytes(dir / L"a.bin", Pattern(3500));
    testing::FaultyFileSystem port;
    SegmentSet list;
    std::int64_t count = 0;
    RecordingView view;
    ASSERT_TRUE(testing::SplitWith(dir / L"a.bin", 1000, count, list, view, port, L"", checksums));
    const auto& journal = port.journal;
    const auto at = [&](const std::wstring& entry) {
      return std::find(journal.begin(), journal.end(), entry) - journal.begin();
    };
    const auto first = at(L"rename " + dir / L"a.bin.001");
    ASSERT_LT(first, static_cast<std::ptrdiff_t>(journal.size())) << "the first segment never got its name";
    EXPECT_EQ(first, static_cast<std::ptrdiff_t>(journal.size()) - 1) << "the set was complete before its end";
    for (int i = 2; i <= 4; ++i) {
      const auto flushed = at(L"flush " + dir / (L"a.bin" + SegmentExtension(i)));
      EXPECT_EQ(flushed < first, !checksums) << i;
    }
    if (checksums) {
      EXPECT_LT(at(L"rename " + dir / L"a.bin.sha256"), first);
    }
  }
}

// The restored file is on the device before it takes the target's name; the
// verification's scratch file, compared and deleted at once, is not flushed.
TEST(DataSafety, MergeSegmentsFlushesTheRestoredFileBeforeItGetsItsNameButNotTheVerificationsOwn) {
  ScratchFolder dir, temp;
  const std::wstring source = Split(dir, L"a.bin", Pattern(3500), 1000);
  SegmentSet set;
  FindSegments(source + L".000", L"", set, SystemFileSystem());
  RecordingView view;
  testing::FaultyFileSystem merge_port;
  ASSERT_NO_THROW(MergeSegments(dir / L"b.bin", set, view, nullptr, merge_port));
  ASSERT_EQ(merge_port.journal.size(), 2u);
  EXPECT_TRUE(merge_port.journal[0].starts_with(L"flush " + dir / L"~pc"));
  EXPECT_EQ(merge_port.journal[1], L"rename " + dir / L"b.bin");

  testing::FaultyFileSystem verify_port;
  EXPECT_EQ(VerifySplit(set, source, temp / L"Tempdatei.xyz", view, verify_port), VerifyOutcome::ContentEqual);
  EXPECT_EQ(verify_port.journal, std::vector<std::wstring>{L"rename " + temp / L"Tempdatei.xyz"});
}

// A flush of a large file to a slow device takes long. Escape or Ctrl+C
// during it, or while the merge waits for its check, still stops the merge
// up to the moment the restored file takes the target's name: the old
// target and the whole set stay, and no temporary file.
TEST(DataSafety, MergeSegmentsACancelUntilTheTargetIsReplacedKeepsTheTargetAndTheSet) {
  // A check whose wait the user ends with a cancel.
  struct CancellingCheck final : MergeCheck {
    explicit CancellingCheck(RecordingView& v) : view(v) {}
    void AfterBlock() override {}
    void BeforeReplace(ProgressView&) override { view.cancel = true; }
    RecordingView& view;
  };
  for (const bool during_flush : {true, false}) {
    SCOPED_TRACE(during_flush ? "during the flush" : "while the check finishes");
    ScratchFolder dir;
    const std::wstring target = Split(dir, L"a.bin", Pattern(3500), 1000);
    WriteBytes(target, "the old target");
    SegmentSet set;
    FindSegments(target + L".000", L"", set, SystemFileSystem());
    const std::vector<std::wstring> before = Names(dir.path());
    RecordingView view;
    testing::FaultyFileSystem port;
    if (during_flush) port.after_flush = [&](const std::wstring&) { view.cancel = true; };
    CancellingCheck check(view);
    EXPECT_THROW(MergeSegments(target, set, view, during_flush ? nullptr : &check, port), OperationCancelled);
    EXPECT_EQ(ReadBytes(target), "the old target");
    EXPECT_EQ(Names(dir.path()), before);
  }
}

// --- a source that changes while it is split --------------------------------

// Writes `bytes` over the start of the file until its last write time moves
// (and with it the change time): a coarse clock could hide a single write.
void Overwrite(const std::wstring& path, const std::string& bytes) {
  const auto before = fs::last_write_time(fs::path(path));
  do {
    std::fstream out(fs::path(path), std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  } while (fs::last_write_time(fs::path(path)) == before);
}

// Another program writes the file while it is split: the segments would
// restore neither the file as it was nor as it is. The split notices it,
// removes everything it wrote and says so; the file is left as the other
// program made it.
TEST(DataSafety, SplitFileASourceThatChangesMeanwhileLeavesNothingBehind) {
  enum class Change { Shrink, Grow, Rewrite };
  struct Case {
    const char* what;
    std::int64_t after_read;  // 3500 bytes in segments of 1000: four reads
    Change change;
  };
  const Case cases[] = {
      {"shrinks after the first read", 1, Change::Shrink},
      {"grows after the first read", 1, Change::Grow},
      {"shrinks after the last read", 4, Change::Shrink},
      {"grows after the last read", 4, Change::Grow},
      {"is written in place after the last read", 4, Change::Rewrite},
  };
  const std::string data = Pattern(3500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::wstring source = dir / L"a.bin";
    WriteBytes(source, data);
    std::string changed;
    testing::FaultyFileSystem port;
    port.after_copy = [&](std::int64_t read) {
      if (read != c.after_read) return;
      switch (c.change) {
        case Change::Shrink:
          fs::resize_file(fs::path(source), 1500);
          changed = data.substr(0, 1500);
          break;
        case Change::Grow:
          testing::AppendBytes(source, "appended");
          changed = data + "appended";
          break;
        case Change::Rewrite:
          Overwrite(source, "new");
          changed = "new" + data.substr(3);
          break;
      }
    };
    SegmentSet list;
    std::int64_t count = 0;
    RecordingView view;
    EXPECT_THROW(testing::SplitWith(source, 1000, count, list, view, port), SourceChanged);
    EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"a.bin"});
    EXPECT_EQ(ReadBytes(source), changed);
    // Never more than the size the split found: the bar stops at 100 %.
    for (const std::int64_t position : view.positions) EXPECT_LE(position, view.max);
  }
}

// --- the unattended merge deletes what it merged, nothing else --------------

TEST(DataSafety, UnattendedMergeDeletesExactlyTheFilesItCheckedAndMerged) {
  Start s;
  const std::string data = Pattern(3 * 1048576 + 10);
  Split(s.files, L"m.bin", data, 1048576 + 5);
  fs::remove(fs::path(s.files / L"m.bin"));
  // Without the checksum file: with it, a segment replaced while the
  // workers still hash it is a damaged segment, and the merge is refused.
  fs::remove(fs::path(s.files / L"m.bin.sha256"));
  // Another run writes a new .002 and a .004 once the merge has read them.
  bool replaced = false;
  s.view.on_block = [&] {
    if (replaced || s.view.positions.back() != static_cast<std::int64_t>(data.size())) return;
    replaced = true;
    fs::remove(fs::path(s.files / L"m.bin.002"));
    WriteBytes(s.files / L"m.bin.002", "a new segment of another run");
    WriteBytes(s.files / L"m.bin.004", "another run's too");
  };
  s.form.FormCreate(s.files / L"m.bin.001");
  EXPECT_EQ(s.host.signals, 0);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(ReadBytes(s.files / L"m.bin"), data);
  EXPECT_EQ(Names(s.files.path()), (std::vector<std::wstring>{L"m.bin", L"m.bin.002", L"m.bin.004"}));
  EXPECT_EQ(ReadBytes(s.files / L"m.bin.002"), "a new segment of another run");
}

// --- names at the limit -------------------------------------------------------

// The longest name whose segments still fit: on Linux 255 bytes for the
// segment's name, on Windows 259 characters for its whole path. The merge's
// temporary name is shorter than any such name, so what splits also merges.
TEST(DataSafety, EnginesTheLongestNameThatSplitsAlsoMergesAndVerifies) {
  ScratchFolder dir, temp;
#ifdef _WIN32
  const std::size_t length = 259 - dir.path().size() - 4;
#else
  const std::size_t length = 255 - 4;
#endif
  const std::wstring name = std::wstring(length - 4, L'n') + L".bin";
  const std::string data = Pattern(2500);
  const std::wstring source = Split(dir, name, data, 1000);
  SegmentSet set;
  FindSegments(source + L".000", L"", set, SystemFileSystem());
  ASSERT_EQ(set.size(), 3u);
  RecordingView view;
  EXPECT_EQ(VerifySplit(set, source, temp / L"Tempdatei.xyz", view, SystemFileSystem()), VerifyOutcome::ContentEqual);
  fs::remove(fs::path(source));
  ASSERT_NO_THROW(MergeSegments(source, set, view, nullptr, SystemFileSystem()));
  EXPECT_EQ(ReadBytes(source), data);
  // The file, its three segments and, where the name leaves room for it (a
  // long path on Windows does), the checksum file; no temporary file.
  const auto names = Names(dir.path());
  EXPECT_GE(names.size(), 4u);
  EXPECT_LE(names.size(), 5u);
  for (const auto& left : names) EXPECT_EQ(left.find(L"~pc"), std::wstring::npos);
}

#ifdef _WIN32
// The restored file replaces the old target with ReplaceFileW, so the
// target's attributes stay as the user set them.
TEST(DataSafety, MergeSegmentsReplacingATargetKeepsItsAttributes) {
  ScratchFolder dir;
  const std::string data = Pattern(2500);
  const std::wstring target = Split(dir, L"a.bin", data, 1000);
  SegmentSet set;
  FindSegments(target + L".000", L"", set, SystemFileSystem());
  WriteBytes(target, "the old target");
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(::SetFileAttributesW(target.c_str(), kKept | FILE_ATTRIBUTE_ARCHIVE));
  if ((::GetFileAttributesW(target.c_str()) & kKept) != kKept) {
    GTEST_SKIP() << "this file system keeps no hidden or system attribute";
  }
  RecordingView view;
  ASSERT_NO_THROW(MergeSegments(target, set, view, nullptr, SystemFileSystem()));
  EXPECT_EQ(ReadBytes(target), data);
  EXPECT_EQ(::GetFileAttributesW(target.c_str()) & kKept, kKept);
  ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

// --- a read-only file system ------------------------------------------------------

// A CD, a read-only share or mount, given by the test run: a file and its
// set, made by another tool. The file splits into a writable folder and
// verifies, the set restores into one; a split or a merge that would
// write there fails, and the old set stays whole.
TEST(DataSafety, ReadOnlyFileSystemInputsAreReadAndNothingThereIsChanged) {
  const std::wstring disk = testing::FolderFromEnvironment("PARCELLA_READ_ONLY");
  if (disk.empty()) GTEST_SKIP() << "PARCELLA_READ_ONLY names no read-only file system (the test run mounts one as root)";
  const std::wstring source = disk + L"source.bin";
  const std::vector<std::wstring> listing = Names(disk);
  ASSERT_EQ(listing.size(), 4u) << "source.bin and its three segments";
  const std::string data = ReadBytes(source);
  ScratchFolder out, temp;
  const std::wstring out_folder = out / L"";
  RecordingView view;

  SegmentSet list, set;
  std::int64_t count = 0;
  ASSERT_TRUE(testing::SplitWith(source, 10000, count, list, view, SystemFileSystem(), out_folder));
  FindSegments(out / L"source.bin.001", L"", set, SystemFileSystem());
  std::string joined;
  for (const std::wstring& segment : set) joined += ReadBytes(segment);
  EXPECT_EQ(joined, data);
  EXPECT_EQ(VerifySplit(set, source, temp / L"Tempdatei.xyz", view, SystemFileSystem()), VerifyOutcome::ContentEqual);

  SegmentSet there;
  FindSegments(source + L".002", L"", there, SystemFileSystem());
  ASSERT_EQ(there.size(), 3u);
  ASSERT_NO_THROW(MergeSegments(out / L"restored.bin", there, view, nullptr, SystemFileSystem()));
  EXPECT_EQ(ReadBytes(out / L"restored.bin"), data);

  bool split = false;
  try {
    split = testing::SplitWith(source, 10000, count, list, view);
  } catch (const IoError&) {
  }
  EXPECT_FALSE(split);
  EXPECT_THROW(MergeSegments(source, there, view, nullptr, SystemFileSystem()), IoError);
  EXPECT_EQ(Names(disk), listing);
  EXPECT_EQ(ReadBytes(source), data);
}

// --- the settings file ---------------------------------------------------------

TEST(DataSafety, SettingsAFileNoSettingsFileCanBeGivesTheDefaults) {
  const Settings preset{0, 1, L""};
  ScratchFolder dir;
  const std::wstring ini = dir / L"Parcella.ini";
  // Too long to be one: not even its first part is taken.
  WriteBytes(ini, "[Einstellungen]\nGroesse=10\n" + std::string(70000, ';'));
  EXPECT_EQ(ReadSettings(ini, preset, SystemFileSystem()).size, 0);
  fs::remove(fs::path(ini));
  fs::create_directory(fs::path(ini));
  EXPECT_EQ(ReadSettings(ini, preset, SystemFileSystem()).size, 0);
}

// The error keeps saying what the entry is when it is raised again under
// the name the user knows.
TEST(DataSafety, OnlyRegularFilesTheErrorSaysSoAlsoUnderTheFinalName) {
  const std::wstring folder = testing::Native(L"C:\\in\\");
  const std::wstring temporary = folder + TemporaryName(L"a.bin", TemporaryKind::Merge, 0);
  try {
    try {
      throw IoError::NotARegularFile(temporary, false);
    } catch (const IoError& error) {
      RaiseUnderFinalName(error, folder, L"a.bin", TemporaryKind::Merge, folder + L"a.bin");
    }
  } catch (const IoError& error) {
    EXPECT_EQ(error.path(), folder + L"a.bin");
    EXPECT_EQ(error.code_value(), IoError::NotARegularFile(L"", false).code_value());
    const std::wstring text = DescribeError(error);
    EXPECT_EQ(text.rfind(folder + L"a.bin:", 0), 0u) << ToUtf8(text);
    EXPECT_NE(text.find(L"keine reguläre Datei"), std::wstring::npos) << ToUtf8(text);
  }
}

#ifndef _WIN32

// --- entries that are no regular files ---------------------------------------

enum class Hostile { Fifo, DeviceLink, Folder, FolderLink, Socket };

// Puts the hostile entry at `path`.
void Plant(Hostile kind, const std::wstring& path) {
  const std::string native = fs::path(path).string();
  switch (kind) {
    case Hostile::Fifo:
      ASSERT_EQ(::mkfifo(native.c_str(), 0600), 0);
      break;
    case Hostile::DeviceLink:
      fs::create_symlink("/dev/zero", native);
      break;
    case Hostile::Folder:
      fs::create_directory(native);
      break;
    case Hostile::FolderLink:
      fs::create_directory_symlink("/", native);
      break;
    case Hostile::Socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(native.size(), sizeof address.sun_path) << "the scratch folder's path is too long";
      native.copy(address.sun_path, native.size());
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ::close(fd);
      break;
    }
  }
}

const std::pair<Hostile, const char*> kHostile[] = {
    {Hostile::Fifo, "FIFO"},
    {Hostile::DeviceLink, "link to /dev/zero"},
    {Hostile::Folder, "folder"},
    {Hostile::FolderLink, "link to a folder"},
    {Hostile::Socket, "socket"},
};

// Every case would hang (FIFO) or never end (/dev/zero) if it were read.
TEST(DataSafety, OnlyRegularFilesASourceThatIsNoneFailsBeforeAnythingIsDeleted) {
  for (const auto& [kind, what] : kHostile) {
    SCOPED_TRACE(what);
    ScratchFolder dir;
    Plant(kind, dir / L"a.bin");
    WriteBytes(dir / L"a.bin.001", "the old set");
    SegmentSet list;
    std::int64_t count = 0;
    RecordingView view;
    EXPECT_THROW(testing::SplitWith(dir / L"a.bin", 1000, count, list, view), IoError);
    EXPECT_EQ(ReadBytes(dir / L"a.bin.001"), "the old set");
    EXPECT_THROW(CompareFiles(dir / L"a.bin", dir / L"a.bin", SystemFileSystem()), IoError);
  }
}

TEST(DataSafety, OnlyRegularFilesASetThatHoldsOneIsRefusedBeforeAnythingIsWritten) {
  for (const auto& [kind, what] : kHostile) {
    SCOPED_TRACE(what);
    {
      ScratchFolder dir;
      WriteBytes(dir / L"a.bin.001", "0123456789");
      Plant(kind, dir / L"a.bin.002");
      WriteBytes(dir / L"a.bin", "the old file");
      const SegmentSet set{dir / L"a.bin.001", dir / L"a.bin.002"};
      RecordingView view;
      EXPECT_THROW(MergeSegments(dir / L"a.bin", set, view, nullptr, SystemFileSystem()), IoError);
      EXPECT_EQ(ReadBytes(dir / L"a.bin"), "the old file");
      EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002"}));
    }
    {
      // The unattended merge refuses such a set as incomplete; nothing goes.
      Start s;
      WriteBytes(s.files / L"a.bin.001", "0123456789");
      Plant(kind, s.files / L"a.bin.002");
      s.form.FormCreate(s.files / L"a.bin.001");
      EXPECT_EQ(s.host.signals, 1);
      EXPECT_EQ(Names(s.files.path()), (std::vector<std::wstring>{L"a.bin.001", L"a.bin.002"}));
    }
    {
      // Nor is a target of that kind written through or replaced.
      ScratchFolder dir;
      WriteBytes(dir / L"a.bin.001", "0123456789");
      Plant(kind, dir / L"a.bin");
      RecordingView view;
      EXPECT_THROW(MergeSegments(dir / L"a.bin", SegmentSet{dir / L"a.bin.001"}, view, nullptr, SystemFileSystem()), IoError);
      EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001"}));
    }
  }
}

// The user is told what is wrong with the entry, not "Operation not
// permitted"; the error codes stay what callers test.
TEST(DataSafety, OnlyRegularFilesAChecksumFileThatIsNoneStopsTheMergeAndIsNamedForWhatItIs) {
  for (const auto& [kind, what] : kHostile) {
    SCOPED_TRACE(what);
    ScratchFolder dir;
    WriteBytes(dir / L"a.bin.001", "0123456789");
    WriteBytes(dir / L"a.bin.002", "01234");
    WriteBytes(dir / L"a.bin", "the old file");
    Plant(kind, dir / L"a.bin.sha256");
    const SegmentSet set{dir / L"a.bin.001", dir / L"a.bin.002"};
    RecordingView view;
    try {
      RunMerge(MergeRequest{set.front(), L"", AfterMerge::KeepSet}, view, SystemFileSystem());
      ADD_FAILURE() << "merged";
    } catch (const IoError& error) {
      const bool folder = kind == Hostile::Folder || kind == Hostile::FolderLink;
      EXPECT_EQ(error.code_value(), folder ? EISDIR : EPERM);
      EXPECT_EQ(DescribeError(error),
                dir / L"a.bin.sha256: keine reguläre Datei (ein Ordner, ein Gerät, eine FIFO oder ein Socket)");
    }
    EXPECT_EQ(ReadBytes(dir / L"a.bin"), "the old file");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002", L"a.bin.sha256"}));
  }
}

TEST(DataSafety, OnlyRegularFilesASettingsFileThatIsNoneGivesTheDefaults) {
  for (const auto& [kind, what] : kHostile) {
    SCOPED_TRACE(what);
    ScratchFolder dir;
    Plant(kind, dir / L"Parcella.ini");
    const Settings read = ReadSettings(dir / L"Parcella.ini", Settings{7, 0, L"x/"}, SystemFileSystem());
    EXPECT_EQ(read.size, 7);
    EXPECT_EQ(read.unit, 0);
    EXPECT_EQ(read.target, L"x/");
  }
}

// --- links planted at segment names --------------------------------------------

TEST(DataSafety, PlantedLinksAreRemovedNeverFollowed) {
  struct Case {
    const char* what;
    bool dangling;
    const wchar_t* at;  // the segment name the link takes
  };
  const Case cases[] = {
      {"dangling link at the first segment's name", true, L"a.bin.001"},
      {"dangling link at a later segment's name", true, L"a.bin.002"},
      {"link to an existing file elsewhere", false, L"a.bin.002"},
      {"link at a name beyond the new set", false, L"a.bin.007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir, elsewhere;
    const std::string data = Pattern(2500);
    WriteBytes(dir / L"a.bin", data);
    const std::wstring outside = elsewhere / L"victim";
    if (!c.dangling) WriteBytes(outside, "not to be touched");
    fs::create_symlink(fs::path(outside), fs::path(dir / c.at));
    SegmentSet list;
    std::int64_t count = 0;
    RecordingView view;
    ASSERT_TRUE(testing::SplitWith(dir / L"a.bin", 1000, count, list, view));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002",
                                                            L"a.bin.003", L"a.bin.sha256"}));
    for (const auto& name : Names(dir.path())) EXPECT_FALSE(fs::is_symlink(fs::path(dir / name)));
    if (c.dangling) {
      EXPECT_FALSE(Exists(outside));
    } else {
      EXPECT_EQ(ReadBytes(outside), "not to be touched");
    }
  }
}

// --- permissions -----------------------------------------------------------------

fs::perms PermsOf(const std::wstring& path) { return fs::status(fs::path(path)).permissions() & fs::perms::mask; }

TEST(DataSafety, PermissionsSegmentsTakeTheSourcesAndTheRestoredFileTheReplacedOnesOrElseTheFirstSegments) {
  const fs::perms p600 = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms p640 = p600 | fs::perms::group_read;
  const fs::perms p444 = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  ScratchFolder dir;
  WriteBytes(dir / L"private.bin", Pattern(2500));
  fs::permissions(fs::path(dir / L"private.bin"), p600);
  SegmentSet list, set;
  std::int64_t count = 0;
  RecordingView view;
  ASSERT_TRUE(testing::SplitWith(dir / L"private.bin", 1000, count, list, view));
  FindSegments(dir / L"private.bin.001", L"", set, SystemFileSystem());
  for (const auto& segment : set) EXPECT_EQ(PermsOf(segment), p600) << ToUtf8(segment);

  // Onto an existing target: its bits stay.
  fs::permissions(fs::path(dir / L"private.bin"), p640);
  ASSERT_NO_THROW(MergeSegments(dir / L"private.bin", set, view, nullptr, SystemFileSystem()));
  EXPECT_EQ(PermsOf(dir / L"private.bin"), p640);
  // No target: the first segment's bits, as a set from a CD brings them.
  fs::remove(fs::path(dir / L"private.bin"));
  for (const auto& segment : set) fs::permissions(fs::path(segment), p444);
  ASSERT_NO_THROW(MergeSegments(dir / L"private.bin", set, view, nullptr, SystemFileSystem()));
  EXPECT_EQ(PermsOf(dir / L"private.bin"), p444);
}

// Another account that may read the segments, to merge them or to run
// `sha256sum -c` in a shared folder, must be able to read the checksum
// file too.
TEST(DataSafety, PermissionsTheChecksumFileTakesTheSegmentsBits) {
  using P = fs::perms;
  const fs::perms cases[] = {
      P::owner_read | P::owner_write | P::group_read | P::others_read,  // 0644
      P::owner_read | P::owner_write | P::group_read,                   // 0640
      P::owner_read | P::others_read,                                   // 0404
  };
  for (const fs::perms bits : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << std::oct << static_cast<int>(bits));
    ScratchFolder dir;
    WriteBytes(dir / L"shared.bin", Pattern(2500));
    fs::permissions(fs::path(dir / L"shared.bin"), bits);
    SegmentSet list, set;
    std::int64_t count = 0;
    RecordingView view;
    ASSERT_TRUE(testing::SplitWith(dir / L"shared.bin", 1000, count, list, view));
    FindSegments(dir / L"shared.bin.001", L"", set, SystemFileSystem());
    ASSERT_EQ(set.size(), 3u);
    for (const auto& segment : set) EXPECT_EQ(PermsOf(segment), bits) << ToUtf8(segment);
    EXPECT_EQ(PermsOf(dir / L"shared.bin.sha256"), bits);
  }
}

// --- the Linux program needs no temporary folder -------------------------------------

TEST(DataSafety, DirscanSettingsAloneNeedNoTemporaryFolder) {
  ScratchFolder home, tmp;
  // A stale or hostile entry where the temporary folder would go.
  WriteBytes(tmp / (L"parcella-" + std::to_wstring(::getuid())), "in the way");
  const std::string old_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  const std::string old_config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ::setenv("TMPDIR", fs::path(tmp.path()).string().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", fs::path(home.path()).string().c_str(), 1);
  EXPECT_THROW(Dirscan::Scan(), IoError);
  const Dirscan dirs = Dirscan::ScanSettings();
  EXPECT_TRUE(dirs.temp_dir.empty());
  EXPECT_TRUE(dirs.ini_file_name.starts_with(home.path()));
  old_tmpdir.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", old_tmpdir.c_str(), 1);
  old_config.empty() ? ::unsetenv("XDG_CONFIG_HOME") : ::setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
}

#endif  // !_WIN32

}  // namespace
}  // namespace parcella
