// What happens to a set after its merge, and what the unattended mode says
// when it refuses: a segment that cannot be deleted never leaves behind
// something that restores a shorter file, the leftovers of a merge that
// was stopped while deleting are named as such, and every refusal has its
// own reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/run_texts.h"
#include "engine/companion/checksum_file.h"
#include "engine/copy/copy_engine.h"
#include "engine/io/file_system.h"
#include "engine/set/segment_set.h"
#include "support/form_start.h"
#include "support/split_with.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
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

// Splits `data` into `name`'s segments of `size` bytes (with the checksum
// file) in `dir` and removes the source.
SegmentSet SplitAway(const ScratchFolder& dir, const std::wstring& name, const std::string& data,
                     std::int32_t size) {
  WriteBytes(dir / name, data);
  SegmentSet list;
  std::int64_t count = 0;
  RecordingView view;
  EXPECT_TRUE(testing::SplitWith(dir / name, size, count, list, view));
  fs::remove(fs::path(dir / name));
  FindSegments(dir / name + L".000", L"", list, SystemFileSystem());
  return list;
}

// --- the order of deletion ---------------------------------------------------------

// Which segment is no longer the file the merge checked (another program
// replaced it, or, on Windows, holds it open without delete sharing): what
// stays must never look like a whole set, with or without checksum file.
TEST(SameSet, DeleteMergedSetWhatStaysNeverLooksLikeAWholeSet) {
  struct Case {
    int changed;  // 1-based; 0: none
    std::vector<std::wstring> left;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {0, {}, {}},
      // The first stays: so does everything, checksum file included.
      {1, {L"s.bin.001"}, {L"s.bin.001", L"s.bin.002", L"s.bin.003", L"s.bin.sha256"}},
      // A later one stays: the first is gone, so nothing restores; the
      // checksum file waits until every segment is gone.
      {2, {L"s.bin.002"}, {L"s.bin.002", L"s.bin.sha256"}},
      {3, {L"s.bin.003"}, {L"s.bin.003", L"s.bin.sha256"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed);
    ScratchFolder dir;
    const SegmentSet set = SplitAway(dir, L"s.bin", Pattern(2500), 1000);
    std::vector<FileId> checked;
    for (const std::wstring& entry : set) checked.push_back(*SystemFileSystem().Identify(entry));
    if (c.changed != 0) {
      const std::wstring& entry = set[static_cast<std::size_t>(c.changed - 1)];
      const std::string bytes = ReadBytes(entry);
      fs::remove(fs::path(entry));
      WriteBytes(entry, bytes);  // the same bytes, another file
    }
    std::vector<std::wstring> left;
    for (const std::wstring& path : DeleteMergedSet(set, checked, {ChecksumFileOf(set)}, SystemFileSystem())) left.push_back(FileNameOf(path));
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(Names(dir.path()), c.names);
  }
}

// The first segment changes while the unattended merge runs (touched,
// replaced, or held by another program): the restored file stays, the set
// stays whole and is reported, and the next merge restores the whole file
// again instead of its first segment.
TEST(SameSet, UnattendedMergeAFirstSegmentThatStaysKeepsTheSetAndIsReported) {
  Start s;
  const std::string data = Pattern(3 * 10000 + 77);
  SplitAway(s.files, L"a.bin", data, 10000);
  // Without the checksum file: with it, a segment that changes during the
  // merge makes the merge refuse before anything is deleted.
  fs::remove(fs::path(s.files / L"a.bin.sha256"));
  const std::wstring first = s.files / L"a.bin.001";
  bool replaced = false;
  s.view.on_block = [&] {
    if (replaced || s.view.positions.back() != static_cast<std::int64_t>(data.size())) return;
    replaced = true;
    const std::string bytes = ReadBytes(first);
    fs::remove(fs::path(first));
    WriteBytes(first, bytes);
  };
  s.form.FormCreate(first);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(s.host.signals, 0);
  EXPECT_EQ(ReadBytes(s.files / L"a.bin"), data);
  EXPECT_EQ(Names(s.files.path()),
            (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002", L"a.bin.003", L"a.bin.004"}));
  ASSERT_EQ(s.host.left_behind.size(), 1u);
  EXPECT_NE(s.host.left_behind[0].find(L"a.bin.001"), std::wstring::npos);
  EXPECT_EQ(s.host.left_behind[0], LeftBehindText(s.files / L"a.bin", {s.files / L"a.bin.001"}, {s.files / L"a.bin.001"}));

  Start again;
  again.form.FormCreate(first);
  EXPECT_EQ(again.host.signals, 0);
  EXPECT_TRUE(again.host.left_behind.empty());
  EXPECT_EQ(ReadBytes(s.files / L"a.bin"), data);
  EXPECT_EQ(Names(s.files.path()), std::vector<std::wstring>{L"a.bin"});
}

#ifdef _WIN32
// A media player, a virus scanner or the preview pane holds the first
// segment open without delete sharing: the merge reads it, but cannot
// delete it, and so deletes nothing.
TEST(SameSet, UnattendedMergeAFirstSegmentAnotherProgramHoldsKeepsTheSet) {
  Start s;
  const std::string data = Pattern(3 * 10000 + 77);
  SplitAway(s.files, L"a.bin", data, 10000);
  const HANDLE held = ::CreateFileW((s.files / L"a.bin.001").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  s.form.FormCreate(s.files / L"a.bin.001");
  ::CloseHandle(held);
  EXPECT_EQ(s.host.signals, 0);
  EXPECT_EQ(ReadBytes(s.files / L"a.bin"), data);
  EXPECT_EQ(Names(s.files.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002", L"a.bin.003",
                                                               L"a.bin.004", L"a.bin.sha256"}));
  EXPECT_EQ(s.host.left_behind.size(), 1u);
}
#endif

// --- a split's clean-up --------------------------------------------------------------

// A split that stops removes the files it created, and only those: a file
// that another process put at one of their names meanwhile stays.
TEST(SameSet, SplitFileItsCleanUpDeletesOnlyTheFilesItCreated) {
#ifdef _WIN32
  GTEST_SKIP() << "the split holds its segments without delete sharing: nobody can replace one meanwhile";
#endif
  ScratchFolder dir;
  const std::wstring source = dir / L"c.bin";
  WriteBytes(source, Pattern(3500));
  RecordingView view;
  view.on_block = [&] {
    if (view.cancel || view.positions.back() < 2500) return;
    fs::remove(fs::path(source + L".002"));
    WriteBytes(source + L".002", "another run's own segment");
    view.cancel = true;
  };
  SegmentSet list;
  std::int64_t count = 0;
  EXPECT_THROW(testing::SplitWith(source, 1000, count, list, view), OperationCancelled);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"c.bin", L"c.bin.002"}));
  EXPECT_EQ(ReadBytes(source + L".002"), "another run's own segment");
}

// --- what a merge stopped while deleting leaves ------------------------------------

TEST(SameSet, UnattendedMergeTheLeftoversOfACompletedMergeAreNamedAsSuch) {
  struct Case {
    const char* what;
    int deleted;          // the first segments the stopped merge deleted
    bool target_changed;  // the restored file was changed since
    bool leftovers;
  };
  const Case cases[] = {
      {"first gone", 1, false, true},
      {"first two gone", 2, false, true},
      {"the last one alone left", 4, false, true},
      {"restored file changed since", 1, true, false},
      {"nothing restored", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start s;
    const std::string data = Pattern(4 * 1000 + 300, 5);
    SplitAway(s.files, L"r.bin", data, 1000);
    if (std::string(c.what) != "nothing restored") {
      std::string restored = data;
      if (c.target_changed) restored[4100] ^= 1;
      WriteBytes(s.files / L"r.bin", restored);
    }
    for (int i = 1; i <= c.deleted; ++i) fs::remove(fs::path(s.files / (L"r.bin" + SegmentExtension(i))));
    const auto before = Names(s.files.path());
    s.form.FormCreate(s.files / L"r.bin.005");
    EXPECT_EQ(s.host.signals, 1);
    EXPECT_EQ(Names(s.files.path()), before);
    SegmentSet rest;
    FindSegments(s.files / L"r.bin.005", L"", rest, SystemFileSystem());
    if (c.leftovers) {
      EXPECT_EQ(s.host.refusals, std::vector<std::wstring>{LeftoversText(s.files / L"r.bin", rest)});
    } else {
      EXPECT_TRUE(s.host.refusals.empty());
      EXPECT_EQ(s.host.reasons, std::vector<std::wstring>{Text(Tx::SegmentsMissing)});
    }
  }
}

// --- each refusal says why ---------------------------------------------------------

TEST(SameSet, UnattendedModeEachRefusalHasItsOwnReason) {
  struct Case {
    const char* what;
    std::string settings;
    std::function<std::wstring(const ScratchFolder&)> prepare;  // returns the path to open
    std::wstring reason;
  };
  const auto source = [](std::size_t size) {
    return [size](const ScratchFolder& dir) {
      WriteBytes(dir / L"q.bin", Pattern(size));
      return dir / L"q.bin";
    };
  };
  const auto set = [](std::vector<std::size_t> sizes) {
    return [sizes](const ScratchFolder& dir) {
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] != static_cast<std::size_t>(-1)) {
          WriteBytes(dir / (L"q.bin" + SegmentExtension(static_cast<std::int32_t>(i + 1))), Pattern(sizes[i]));
        }
      }
      return dir / L"q.bin.002";
    };
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const Case cases[] = {
      {"no unit", "Groesse=10\nMByte=-1\n", source(100), Text(Tx::ChooseUnit)},
      {"size 0", "Groesse=0\nMByte=0\n", source(100), Text(Tx::SizePositive)},
      {"segments above 2047 MB", "Groesse=2048\nMByte=1\n", source(100), Text(Tx::SegmentTooLarge)},
      {"more than 99 segments", "Groesse=1\nMByte=0\n", source(100 * 1024), Text(Tx::TooManySegments)},
      {"a set without .001", "", set({kNone, 100, 100, 50}), Text(Tx::SegmentsMissing)},
      {"a gap", "", set({100, 100, kNone, 50}), Text(Tx::SegmentsMissing)},
      {"an empty segment", "", set({100, 0, 100}), Text(Tx::SizesDiffer)},
      {"a last segment too large", "", set({100, 100, 150}), Text(Tx::SizesDiffer)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start s;
    s.Settings(c.settings.empty() ? "Groesse=10\nMByte=0\n" : c.settings);
    const std::wstring path = c.prepare(s.files);
    const auto before = Names(s.files.path());
    s.form.FormCreate(path);
    EXPECT_EQ(s.host.signals, 1);
    EXPECT_EQ(s.host.reasons, std::vector<std::wstring>{c.reason});
    EXPECT_EQ(Names(s.files.path()), before);
  }
  {
    SCOPED_TRACE("an old segment that cannot be deleted");
    Start s;
    s.Settings("Groesse=10\nMByte=0\n");
    WriteBytes(s.files / L"q.bin", Pattern(30000));
    fs::create_directory(fs::path(s.files / L"q.bin.001"));
    WriteBytes(s.files / testing::Native(L"q.bin.001\\inside"), "x");
    s.form.FormCreate(s.files / L"q.bin");
    EXPECT_EQ(s.host.reasons, std::vector<std::wstring>{OldSegmentText({s.files / L"q.bin.001"})});
  }
  {
    SCOPED_TRACE("a segment that is a folder");
    Start s;
    WriteBytes(s.files / L"q.bin.001", "");
    fs::create_directory(fs::path(s.files / L"q.bin.002"));
    s.form.FormCreate(s.files / L"q.bin.001");
    EXPECT_EQ(s.host.reasons, std::vector<std::wstring>{NotARegularSegmentText(s.files / L"q.bin.002")});
  }
}

}  // namespace
}  // namespace parcella
