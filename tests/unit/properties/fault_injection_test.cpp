// Every call the engines make to the file system fails once, in turn: the
// 1st, the 2nd, ... until a run completes without meeting the failure.
// After each failure no existing file is lost or changed, no set is left
// that passes the checks but restores something else, no temporary file of
// the run is left, and the failure was reported.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/copy/compare.h"
#include "engine/copy/copy_engine.h"
#include "engine/io/file_system.h"
#include "engine/operations.h"
#include "engine/io/text.h"
#include "support/faulty_file_system.h"
#include "support/split_with.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::FaultyFileSystem;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::RecordingView;
using testing::ScratchFolder;
using testing::WriteBytes;

using Snapshot = std::map<std::wstring, std::string>;

Snapshot Take(const std::wstring& folder) {
  Snapshot files;
  for (const std::wstring& name : Names(folder)) files[name] = ReadBytes(folder + name);
  return files;
}

bool IsTemporary(const std::wstring& name) { return name.starts_with(L"~pc") && name.ends_with(L".tmp"); }

std::vector<std::wstring> Temporaries(const std::wstring& folder) {
  std::vector<std::wstring> found;
  for (const std::wstring& name : Names(folder)) {
    if (IsTemporary(name)) found.push_back(name);
  }
  return found;
}

// The set of `source` in `folder` as the merge would find and check it.
struct FoundSet {
  bool passes = false;
  std::string restores;
};
FoundSet SetOf(const std::wstring& source) {
  SegmentSet set;
  FindSegments(source + L".000", L"", set, SystemFileSystem());
  FoundSet found;
  found.passes = CheckSequence(set) && CheckSizes(set, SystemFileSystem());
  for (const std::wstring& entry : set) found.restores += ReadBytes(entry);
  return found;
}

constexpr int kMaxCalls = 10000;  // far above what the small runs below need

// Runs `attempt` with the 1st file-system call failing, then the 2nd, ...
// until a run meets no failure, so that every call of the operation has
// failed once. Each attempt prepares its own files, runs against the file
// system it is given and checks what is left.
void FailEveryCallInTurn(const std::function<void(FaultyFileSystem&)>& attempt) {
  int completed_at = 0;
  for (int n = 1; n < kMaxCalls && completed_at == 0; ++n) {
    SCOPED_TRACE(::testing::Message() << "failing call " << n);
    FaultyFileSystem fs(n);
    attempt(fs);
    if (::testing::Test::HasFatalFailure()) return;
    if (!fs.failed()) completed_at = n;
  }
  EXPECT_GT(completed_at, 10) << "the run made too few calls to be worth testing";
}

TEST(FaultInjection, SplitLeavesTheOldSetOrNoneThatRestoresAndNoTemporaryFile) {
  const std::string data = Pattern(3500, 1);
  const std::string old_data = Pattern(3200, 2);
  struct Case {
    const char* what;
    bool old_set;   // the source was split before, with another size
    bool leftover;  // a killed run left its temporary first segment
    std::int32_t size;
  };
  const Case cases[] = {
      {"fresh folder", false, false, 1000},
      {"old set and a killed run's leftover", true, true, 1000},
      {"one segment", true, false, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailEveryCallInTurn([&](FaultyFileSystem& fs) {
      ScratchFolder dir;
      const std::wstring source = dir / L"a.bin";
      WriteBytes(source, data);
      WriteBytes(dir / L"other.txt", "unrelated");
      if (c.old_set) {
        for (int i = 1; i <= 4; ++i) {
          WriteBytes(dir / (L"a.bin" + SegmentExtension(i)), old_data.substr((i - 1) * 800, 800));
        }
      }
      const std::wstring leftover = TemporaryName(L"a.bin", TemporaryKind::FirstSegment, 7);
      if (c.leftover) WriteBytes(dir / leftover, "killed run");
      const Snapshot before = Take(dir.path());

      RecordingView view;
      SegmentSet list;
      std::int64_t count = 0;
      bool ok = false;
      bool raised = false;
      try {
        ok = testing::SplitWith(source, c.size, count, list, view, fs);
      } catch (const IoError& error) {
        raised = true;
        // The user knows the files by their final names.
        EXPECT_FALSE(IsTemporary(FileNameOf(error.path()))) << "the error names " << ToUtf8(error.path());
      }
      if (!fs.failed()) {
        ASSERT_TRUE(ok);
      }
      EXPECT_EQ(ReadBytes(source), data);
      EXPECT_EQ(ReadBytes(dir / L"other.txt"), "unrelated");
      const FoundSet found = SetOf(source);
      if (ok) {
        EXPECT_TRUE(found.passes);
        EXPECT_EQ(found.restores, data);
      } else {
        EXPECT_TRUE(raised || !ok) << "a failure that nobody hears of";
        // Whatever is left either is the old set, whole, or fails the checks.
        if (found.passes) {
          EXPECT_EQ(found.restores, c.old_set ? old_data : std::string()) << "a set that restores something else";
        }
      }
      // No temporary file of this run; a leftover that could not be removed
      // this time may stay.
      for (const std::wstring& name : Temporaries(dir.path())) {
        EXPECT_TRUE(before.count(name) != 0) << "left behind: " << ToUtf8(name);
      }
      if (ok && c.leftover && !fs.failed()) {
        EXPECT_FALSE(testing::Exists(dir / leftover));
      }
    });
  }
}

TEST(FaultInjection, MergeLeavesTheTargetAsItWasAndNoTemporaryFile) {
  const std::vector<std::string> parts{Pattern(1000, 1), Pattern(1000, 2), Pattern(1000, 3), Pattern(400, 4)};
  std::string whole;
  for (const std::string& part : parts) whole += part;
  for (const bool existing_target : {true, false}) {
    SCOPED_TRACE(existing_target ? "onto an existing target" : "without a target");
    FailEveryCallInTurn([&](FaultyFileSystem& fs) {
      ScratchFolder dir;
      SegmentSet set;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        set.push_back(dir / (L"x.bin" + SegmentExtension(static_cast<int>(i + 1))));
        WriteBytes(set.back(), parts[i]);
      }
      if (existing_target) WriteBytes(dir / L"x.bin", "the old target");
      WriteBytes(dir / TemporaryName(L"x.bin", TemporaryKind::Merge, 7), "a killed merge");
      const Snapshot before = Take(dir.path());

      RecordingView view;
      bool ok = false;
      try {
        MergeSegments(dir / L"x.bin", set, view, nullptr, fs);
        ok = true;
      } catch (const IoError& error) {
        EXPECT_FALSE(IsTemporary(FileNameOf(error.path()))) << "the error names " << ToUtf8(error.path());
      }
      if (!fs.failed()) {
        ASSERT_TRUE(ok);
      }
      Snapshot after = Take(dir.path());
      if (ok) {
        EXPECT_EQ(after[L"x.bin"], whole);
      } else if (existing_target) {
        EXPECT_EQ(after[L"x.bin"], "the old target");
      } else {
        EXPECT_EQ(after.count(L"x.bin"), 0u);
      }
      for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(ReadBytes(set[i]), parts[i]);
      for (const std::wstring& name : Temporaries(dir.path())) {
        EXPECT_TRUE(before.count(name) != 0) << "left behind: " << ToUtf8(name);
      }
    });
  }
}

// The merge as the Explorer's unattended mode runs it: checked against the
// checksum file, then the set deleted. Whatever call fails, the target is
// the old one or the whole file, and what is left of the set never
// restores a shorter file: either the whole set with its checksum file
// stays, or .001 is gone.
TEST(FaultInjection, CheckedMergeLeavesTheSetOrTheWholeFileAndNoTemporaryFile) {
  const std::string data = Pattern(3500, 8);
  for (const AfterMerge after : {AfterMerge::KeepSet, AfterMerge::DeleteSet}) {
    SCOPED_TRACE(after == AfterMerge::KeepSet ? "keeping the set" : "deleting the set");
    FailEveryCallInTurn([&](FaultyFileSystem& fs) {
      ScratchFolder dir;
      const std::wstring source = dir / L"x.bin";
      WriteBytes(source, data);
      {
        SegmentSet list;
        std::int64_t count = 0;
        RecordingView view;
        ASSERT_TRUE(testing::SplitWith(source, 1000, count, list, view));
      }
      WriteBytes(source, "the old target");
      const Snapshot before = Take(dir.path());

      RecordingView view;
      std::optional<MergeResult> merged;
      try {
        merged = RunMerge(MergeRequest{dir / L"x.bin.002", L"", after}, view, fs);
      } catch (const IoError& error) {
        EXPECT_FALSE(IsTemporary(FileNameOf(error.path()))) << "the error names " << ToUtf8(error.path());
      }
      const bool restored = merged && !merged->refusal;
      if (!fs.failed()) {
        ASSERT_TRUE(restored);
      }
      if (merged && merged->refusal && merged->refusal->companion) {
        EXPECT_NE(merged->refusal->companion->kind, SetRefusal::Kind::Damaged) << "an I/O error called damage";
      }
      Snapshot after_run = Take(dir.path());
      EXPECT_EQ(after_run[L"x.bin"], restored ? data : "the old target");
      if (!restored || after == AfterMerge::KeepSet || after_run.count(L"x.bin.001") != 0) {
        for (const auto& [name, bytes] : before) {
          if (name == L"x.bin") continue;
          EXPECT_EQ(after_run[name], bytes) << ToUtf8(name);
        }
      }
      if (restored && after == AfterMerge::DeleteSet && merged->left_behind.empty()) {
        EXPECT_EQ(after_run.size(), 1u) << ToUtf8(after_run.rbegin()->first);  // the restored file alone
      }
      for (const std::wstring& name : Temporaries(dir.path())) {
        EXPECT_TRUE(before.count(name) != 0) << "left behind: " << ToUtf8(name);
      }
    });
  }
}

// The repairing merge as the Explorer runs it (deleting the set; the
// window's merge, which keeps it, makes a subset of these calls) of a set
// with one segment missing and another damaged, in a folder that takes
// files and in one that does not (the rebuilt segments then go beside the
// target), with and without the checksum file. Whatever call fails (also
// a read of the checksum check's or the repair's), every file of the set
// stays as it was, but for the spoiled segments, which may come back
// whole, and what a completed merge deleted; an existing target is the old one or the whole
// file; and no temporary file stays, but for a rebuilt segment beside a
// restored file when the very call that removes it failed (the next run
// for the file removes it).
TEST(FaultInjection, RepairingMergeLeavesTheSetOrRepairsItAndNoTemporaryFile) {
  // Four segments, with the checksum file and two segments' worth of
  // recovery data in three volumes.
  const std::string data = Pattern(3 * 20000 + 300, 3);
  ScratchFolder model;
  {
    WriteBytes(model / L"r.bin", data);
    SplitRequest request{model / L"r.bin", 20000};
    request.recovery_segments = 2;
    RecordingView view;
    ASSERT_FALSE(RunSplit(request, view, SystemFileSystem()).refusal);
    ASSERT_TRUE(DeleteFileAt(model / L"r.bin"));
    ASSERT_TRUE(testing::Exists(model / L"r.bin.par2"));
  }
  const Snapshot set_files = Take(model.path());
  const std::wstring missing = L"r.bin.001", damaged = L"r.bin.003";

  // Without the checksum file the recovery data's own check finds the
  // damage, and the repair acts on what it found.
  struct Case {
    bool read_only;
    bool checksums;
  };
  for (const Case c : {Case{false, true}, Case{true, true}, Case{false, false}}) {
    const bool read_only = c.read_only;
    SCOPED_TRACE(read_only ? "a folder that takes no file" : "a folder that takes files");
    SCOPED_TRACE(c.checksums ? "with the checksum file" : "without the checksum file");
    FailEveryCallInTurn([&](FaultyFileSystem& fs) {
      ScratchFolder dir, elsewhere;
      for (const auto& [name, bytes] : set_files) {
        if (name == missing || (!c.checksums && name == L"r.bin.sha256")) continue;
        std::string spoiled = bytes;
        if (name == damaged) spoiled[10] = static_cast<char>(spoiled[10] ^ 0x5A);
        WriteBytes(dir / name, spoiled);
      }
      const std::wstring target_folder = read_only ? elsewhere.path() : dir.path();
      WriteBytes(target_folder + L"r.bin", "the old target");
      Snapshot before = Take(dir.path());
      before.erase(L"r.bin");
      if (read_only) fs.read_only.push_back(dir.path());

      RecordingView view;
      std::optional<MergeResult> merged;
      try {
        merged = RunMerge(MergeRequest{target_folder + L"r.bin.002", dir.path(), AfterMerge::DeleteSet}, view, fs);
      } catch (const IoError& error) {
        EXPECT_FALSE(IsTemporary(FileNameOf(error.path()))) << "the error names " << ToUtf8(error.path());
      }
      const bool restored = merged && !merged->refusal;
      if (!fs.failed()) {
        ASSERT_TRUE(restored);
        EXPECT_EQ(merged->rebuilt, (std::vector<std::wstring>{missing, damaged}));
      }
      if (merged && merged->refusal && merged->refusal->companion &&
          merged->refusal->companion->kind == SetRefusal::Kind::Damaged) {
        EXPECT_EQ(merged->refusal->companion->segment, damaged) << "an I/O error called damage";
      }

      EXPECT_TRUE(ReadBytes(target_folder + L"r.bin") == (restored ? data : "the old target"))
          << (restored ? "restored, but not the whole file" : "the old target changed");
      Snapshot after = Take(dir.path());
      after.erase(L"r.bin");
      if (read_only) {
        EXPECT_EQ(after, before) << "written where the set lies";
      }
      for (const auto& [name, bytes] : before) {
        if (after.count(name) == 0) {
          EXPECT_TRUE(restored) << "lost: " << ToUtf8(name);
        }
      }
      for (const auto& [name, bytes] : after) {
        if (IsTemporary(name)) continue;
        if ((name == missing || name == damaged) && bytes == set_files.at(name)) continue;  // rebuilt
        EXPECT_TRUE(before.count(name) != 0 && before.at(name) == bytes) << "changed: " << ToUtf8(name);
      }
      if (restored && !read_only && merged->left_behind.empty()) {
        for (const auto& [name, bytes] : after) ADD_FAILURE() << "not deleted: " << ToUtf8(name);
      }
      for (const std::wstring& folder : {dir.path(), elsewhere.path()}) {
        for (const std::wstring& name : Temporaries(folder)) {
          const bool rebuilt_beside = restored && folder == target_folder &&
                                      TemporaryKindOf(folder + name, folder, L"r.bin") == TemporaryKind::Rebuilt;
          EXPECT_TRUE(rebuilt_beside) << "left behind: " << ToUtf8(name);
        }
      }
    });
  }
}

TEST(FaultInjection, VerificationLeavesNoTemporaryFileAndNeverClaimsADifference) {
  const std::string data = Pattern(3500, 5);
  FailEveryCallInTurn([&](FaultyFileSystem& fs) {
    ScratchFolder dir, temp_dir;
    const std::wstring source = dir / L"s.bin";
    WriteBytes(source, data);
    {
      SegmentSet list;
      std::int64_t count = 0;
      RecordingView view;
      ASSERT_TRUE(testing::SplitWith(source, 1000, count, list, view));
    }
    SegmentSet set;
    FindSegments(source + L".000", L"", set, SystemFileSystem());
    const Snapshot segments = Take(dir.path());
    const std::wstring temp = temp_dir / L"Tempdatei.xyz";

    RecordingView view;
    std::optional<VerifyOutcome> outcome;
    try {
      outcome = VerifySplit(set, source, temp, view, fs);
    } catch (const IoError&) {
    }
    if (!fs.failed()) {
      ASSERT_EQ(outcome, VerifyOutcome::ContentEqual);
    }
    EXPECT_EQ(Take(dir.path()), segments);  // source and segments untouched
    EXPECT_NE(outcome, VerifyOutcome::ContentDiffers) << "a failure reported as a difference";
    if (outcome == VerifyOutcome::ContentEqual) {
      EXPECT_EQ(ReadBytes(temp), data);
      EXPECT_EQ(Names(temp_dir.path()), std::vector<std::wstring>{L"Tempdatei.xyz"});
    } else {
      EXPECT_TRUE(Names(temp_dir.path()).empty());
    }
  });
}

}  // namespace
}  // namespace parcella
