// Every call the engines make to the file system fails once, in turn: the
// 1st, the 2nd, ... until a run completes without meeting the failure.
// After each failure no existing file is lost or changed, no set is left
// that passes the checks but restores something else, no temporary file of
// the run is left, and the failure was reported.
#include <gtest/gtest.h>

#include <map>

#include "engine/compare.h"
#include "engine/copy_engine.h"
#include "engine/file_system.h"
#include "engine/operations.h"
#include "engine/text.h"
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
  FindSegments(source + L".000", L"", set);
  FoundSet found;
  found.passes = CheckSequence(set) && CheckSizes(set);
  for (const std::wstring& entry : set) found.restores += ReadBytes(entry);
  return found;
}

constexpr int kMaxCalls = 10000;  // far above what the small runs below need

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
    int completed_at = 0;
    for (int n = 1; n < kMaxCalls && completed_at == 0; ++n) {
      SCOPED_TRACE(::testing::Message() << "failing call " << n);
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

      FaultyFileSystem fs(n);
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
        completed_at = n;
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
    }
    EXPECT_GT(completed_at, 10) << "the run made too few calls to be worth testing";
  }
}

TEST(FaultInjection, MergeLeavesTheTargetAsItWasAndNoTemporaryFile) {
  const std::vector<std::string> parts{Pattern(1000, 1), Pattern(1000, 2), Pattern(1000, 3), Pattern(400, 4)};
  std::string whole;
  for (const std::string& part : parts) whole += part;
  for (const bool existing_target : {true, false}) {
    SCOPED_TRACE(existing_target ? "onto an existing target" : "without a target");
    int completed_at = 0;
    for (int n = 1; n < kMaxCalls && completed_at == 0; ++n) {
      SCOPED_TRACE(::testing::Message() << "failing call " << n);
      ScratchFolder dir;
      SegmentSet set;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        set.push_back(dir / (L"x.bin" + SegmentExtension(static_cast<int>(i + 1))));
        WriteBytes(set.back(), parts[i]);
      }
      if (existing_target) WriteBytes(dir / L"x.bin", "the old target");
      WriteBytes(dir / TemporaryName(L"x.bin", TemporaryKind::Merge, 7), "a killed merge");
      const Snapshot before = Take(dir.path());

      FaultyFileSystem fs(n);
      RecordingView view;
      bool ok = false;
      try {
        ok = MergeSegments(dir / L"x.bin", set, view, nullptr, fs);
      } catch (const IoError& error) {
        EXPECT_FALSE(IsTemporary(FileNameOf(error.path()))) << "the error names " << ToUtf8(error.path());
      }
      if (!fs.failed()) {
        ASSERT_TRUE(ok);
        completed_at = n;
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
    }
    EXPECT_GT(completed_at, 10);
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
    int completed_at = 0;
    for (int n = 1; n < kMaxCalls && completed_at == 0; ++n) {
      SCOPED_TRACE(::testing::Message() << "failing call " << n);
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

      FaultyFileSystem fs(n);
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
        completed_at = n;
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
    }
    EXPECT_GT(completed_at, 10);
  }
}

TEST(FaultInjection, VerificationLeavesNoTemporaryFileAndNeverClaimsADifference) {
  const std::string data = Pattern(3500, 5);
  int completed_at = 0;
  for (int n = 1; n < kMaxCalls && completed_at == 0; ++n) {
    SCOPED_TRACE(::testing::Message() << "failing call " << n);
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
    FindSegments(source + L".000", L"", set);
    const Snapshot segments = Take(dir.path());
    const std::wstring temp = temp_dir / L"Tempdatei.xyz";

    FaultyFileSystem fs(n);
    RecordingView view;
    std::optional<VerifyOutcome> outcome;
    try {
      outcome = VerifySplit(set, source, temp, view, fs);
    } catch (const IoError&) {
    }
    if (!fs.failed()) {
      ASSERT_EQ(outcome, VerifyOutcome::ContentEqual);
      completed_at = n;
    }
    EXPECT_EQ(Take(dir.path()), segments);  // source and segments untouched
    EXPECT_NE(outcome, VerifyOutcome::ContentDiffers) << "a failure reported as a difference";
    if (outcome == VerifyOutcome::ContentEqual) {
      EXPECT_EQ(ReadBytes(temp), data);
      EXPECT_EQ(Names(temp_dir.path()), std::vector<std::wstring>{L"Tempdatei.xyz"});
    } else {
      EXPECT_TRUE(Names(temp_dir.path()).empty());
    }
  }
  EXPECT_GT(completed_at, 10);
}

}  // namespace
}  // namespace parcella
