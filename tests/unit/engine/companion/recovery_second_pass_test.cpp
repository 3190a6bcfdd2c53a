// Recovery data that does not fit in memory: the split computes it in a
// second pass over the segments it wrote, a stripe at a time, while the
// first segment still has its temporary name. The files are the same as
// from a single pass, the merge rebuilds a lost segment from them, the pass
// shows its progress and can be cancelled, and nothing of a split that
// fails or is cancelled stays. One case works at the segment size limit
// with a sparse source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/companion/checksum_companion.h"
#include "engine/copy/compare.h"
#include "engine/operations.h"
#include "engine/par2/par2.h"
#include "engine/companion/recovery_companion.h"
#include "engine/set/segment_set.h"
#include "engine/io/text.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace parcella {
namespace {

namespace fs = std::filesystem;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

// Every run of the bar: each SetMax starts one.
class BarView final : public ProgressView {
 public:
  struct Run {
    std::int64_t max = 0;
    std::vector<std::int64_t> positions;
  };
  void ClearList() override {}
  void AddToList(const std::wstring&) override {}
  void SetMax(std::int64_t total) override { runs.push_back({total, {}}); }
  void SetPosition(std::int64_t done) override {
    if (!runs.empty()) runs.back().positions.push_back(done);
  }
  void Update() override {}
  void ProcessMessages() override {}
  // Cancels once the `cancel_in_run`-th run (from 1) has had `after` positions.
  bool CancelRequested() override {
    return cancel_in_run != 0 && runs.size() == cancel_in_run &&
           runs.back().positions.size() >= after;
  }

  std::vector<Run> runs;
  std::size_t cancel_in_run = 0;
  std::size_t after = 0;
};

// The checksum file and recovery data that goes in stripes above `memory`.
struct Companions {
  explicit Companions(std::size_t memory) : recovery(memory) {}
  ChecksumCompanion checksums;
  RecoveryCompanion recovery;
  Companion* all[2] = {&checksums, &recovery};
};

SplitRequest Request(const std::wstring& source, std::int32_t segment, int recovery,
                     std::span<Companion* const> companions = StandardCompanions()) {
  SplitRequest request{source, segment};
  request.recovery_segments = recovery;
  request.companions = companions;
  return request;
}

bool IsPar2(const std::wstring& name) {
  return name.ends_with(L".par2");
}

std::map<std::wstring, std::string> Par2Files(const std::wstring& folder) {
  std::map<std::wstring, std::string> files;
  for (const std::wstring& name : Names(folder)) {
    if (IsPar2(name)) files[name] = ReadBytes(folder + name);
  }
  return files;
}

bool Par2ToolVerifies(const std::wstring& folder, const std::wstring& index) {
#ifdef _WIN32
  (void)folder, (void)index;
  return true;  // the reference tool is a Linux program; the native run asks it
#else
  if (std::system("par2 -V >/dev/null 2>&1") != 0) return true;  // not installed here
  const std::string command = "cd '" + ToNativeName(folder) + "' && par2 v -q '" +
                              ToNativeName(index) + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
#endif
}

// Sets whose recovery data is larger than the memory allowed for it, so
// that it goes in stripes, against the same split in one pass.
TEST(RecoveryStripes, GiveTheFilesOfASinglePassAndRebuildALostSegment) {
  struct Case {
    const char* what;
    std::size_t size;
    std::int32_t segment;
    int recovery;
    std::size_t memory;
    std::size_t files;  // the index and the volumes, each at most a segment
  };
  // Slices of 6272 bytes for segments of 100000; 16 per segment's worth.
  const Case cases[] = {
      {"two stripes, a short last segment", 3 * 100000 + 777, 100000, 1, 64 * 1024, 3},
      {"many stripes, two segments' worth", 5 * 100000 + 3, 100000, 2, 8 * 1024, 4},
      {"one segment", 90000, 100000, 1, 16 * 1024, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = Pattern(c.size, 21);
    ScratchFolder single, striped;
    WriteBytes(single / L"s.bin", data);
    WriteBytes(striped / L"s.bin", data);
    Companions small(c.memory);
    BarView view;
    ASSERT_FALSE(RunSplit(Request(single / L"s.bin", c.segment, c.recovery), view, SystemFileSystem()).refusal);
    ASSERT_EQ(view.runs.size(), 1u);  // one pass: the copy's bar only

    BarView pass_view;
    const SplitResult split =
        RunSplit(Request(striped / L"s.bin", c.segment, c.recovery, small.all), pass_view, SystemFileSystem());
    ASSERT_FALSE(split.refusal);
    EXPECT_EQ(split.companion_files.size(), 2u);
    EXPECT_EQ(Par2Files(striped.path()), Par2Files(single.path()));
    EXPECT_EQ(Par2Files(striped.path()).size(), c.files);
    EXPECT_TRUE(Par2ToolVerifies(striped.path(), L"s.bin.par2"));
    // The bar starts again for the pass and runs to its end.
    ASSERT_EQ(pass_view.runs.size(), 2u);
    const BarView::Run& pass = pass_view.runs[1];
    EXPECT_GT(pass.max, 0);
    ASSERT_GE(pass.positions.size(), 2u);
    EXPECT_TRUE(std::is_sorted(pass.positions.begin(), pass.positions.end() - 1));
    EXPECT_EQ(pass.positions[pass.positions.size() - 2], pass.max);
    EXPECT_EQ(pass.positions.back(), 0);

    // The first segment, which had its temporary name during the pass.
    fs::remove(fs::path(striped / L"s.bin"));
    fs::remove(fs::path(striped / L"s.bin.001"));
    BarView merge_view;
    const MergeResult merged =
        RunMerge(MergeRequest{striped / L"s.bin.001", L"", AfterMerge::KeepSet}, merge_view, SystemFileSystem());
    ASSERT_FALSE(merged.refusal);
    EXPECT_EQ(merged.rebuilt, std::vector<std::wstring>{L"s.bin.001"});
    EXPECT_EQ(ReadBytes(striped / L"s.bin"), data);
  }
}

// A cancel during the pass, or a failure of any file-system call of a
// striped split, leaves no segment, no recovery file and no temporary file
// of the run; the source and an unrelated file stay as they were.
TEST(RecoveryStripes, ACancelOrAFailureLeavesNothingOfTheSplit) {
  const std::string data = Pattern(3 * 20000 + 500, 22);
  const auto only_the_source = [](const ScratchFolder& dir) {
    EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"c.bin", L"other.txt"}));
  };
  for (const std::size_t after : {std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE(::testing::Message() << "cancelled after " << after << " steps of the pass");
    ScratchFolder dir;
    WriteBytes(dir / L"c.bin", data);
    WriteBytes(dir / L"other.txt", "unrelated");
    Companions small(4096);
    BarView view;
    view.cancel_in_run = 2;
    view.after = after;
    EXPECT_THROW(RunSplit(Request(dir / L"c.bin", 20000, 1, small.all), view, SystemFileSystem()), OperationCancelled);
    EXPECT_EQ(view.runs.size(), 2u);
    only_the_source(dir);
    EXPECT_EQ(ReadBytes(dir / L"c.bin"), data);
  }

  // Every file-system call fails in turn, with the recovery data in
  // stripes and in memory; a worker that fails while another one reads must
  // not leave the split waiting for ever.
  for (const std::size_t memory : {std::size_t{4096}, kSplitRecoveryMemory}) {
    SCOPED_TRACE(memory == 4096 ? "in stripes" : "in memory");
    int completed_at = 0;
    for (int n = 1; n < 5000 && completed_at == 0; ++n) {
      SCOPED_TRACE(::testing::Message() << "failing call " << n);
      ScratchFolder dir;
      WriteBytes(dir / L"c.bin", data);
      WriteBytes(dir / L"other.txt", "unrelated");
      Companions small(memory);
      testing::FaultyFileSystem faulty(n);
      BarView view;
      bool split = false;
      try {
        split = !RunSplit(Request(dir / L"c.bin", 20000, 1, small.all), view, faulty).refusal;
      } catch (const IoError& error) {
        EXPECT_FALSE(FileNameOf(error.path()).starts_with(L"~pc")) << ToUtf8(error.path());
      }
      EXPECT_EQ(ReadBytes(dir / L"c.bin"), data);
      EXPECT_EQ(ReadBytes(dir / L"other.txt"), "unrelated");
      if (!faulty.failed()) {
        completed_at = n;
        EXPECT_TRUE(split);
      }
      if (!split) {
        only_the_source(dir);
      } else {
        // A call whose failure the split survives (a listing, a clean-up):
        // the whole set with its recovery data (the index, two volumes).
        EXPECT_EQ(Par2Files(dir.path()).size(), 3u);
        EXPECT_EQ(Names(dir.path()).size(), 2u + 4u + 1u + 3u);
      }
    }
    EXPECT_GT(completed_at, 20);
  }
}

void WriteAt(const std::wstring& path, std::int64_t offset, const std::string& bytes) {
  std::fstream out(fs::path(path), std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A segment at the size limit: 2147483647 bytes, in slices of 128 MiB, so
// one segment's worth of recovery data is 2 GiB and goes in stripes. The
// source is sparse, with marks every 37 MiB, so that every stripe of many
// slices holds bytes other than zeros. PAR2 tools accept the files, and
// the merge rebuilds the lost segment byte for byte.
TEST(RecoveryStripes, ASegmentAtTheSizeLimitGetsRecoveryDataThatRebuildsIt) {
  if (std::getenv("PARCELLA_SKIP_BIG") != nullptr) GTEST_SKIP() << "PARCELLA_SKIP_BIG is set";
  constexpr std::int32_t kSegment = 2147483647;
  constexpr std::int64_t kSize = std::int64_t{kSegment} + 5 * 1048576 + 3;
  ScratchFolder dir;
  // The segments, the volume and the merged file; the sources are sparse.
  if (fs::space(fs::path(dir.path())).available <
      static_cast<std::uintmax_t>(3 * kSize + (1LL << 30))) {
    GTEST_SKIP() << "needs about 7 GB free in the temporary folder";
  }
  const std::wstring source = dir / L"big.img";
  testing::MakeSparse(source, kSize);
  for (std::int64_t at = 0; at < kSize - 4096; at += 37 * 1048576 + 4093) {
    WriteAt(source, at, Pattern(4096, static_cast<unsigned>(at % 1000)));
  }
  WriteAt(source, kSegment - 2, "seam");
  WriteAt(source, kSize - 4, "tail");

  BarView view;
  const SplitResult split = RunSplit(Request(source, kSegment, 1), view, SystemFileSystem());
  ASSERT_FALSE(split.refusal);
  ASSERT_EQ(split.segments.size(), 2u);
  ASSERT_EQ(view.runs.size(), 2u);  // the copy, then the pass
  EXPECT_EQ(view.runs[1].positions[view.runs[1].positions.size() - 2], view.runs[1].max);
  // 16 recovery slices of 128 MiB, each in a packet of its own, in two
  // volumes that each fit where a segment fits.
  for (const std::wstring volume : {L"big.img.vol00+08.par2", L"big.img.vol08+08.par2"}) {
    EXPECT_GT(testing::SizeOf(dir / volume), 8 * (134217728LL + 68));
    EXPECT_LE(testing::SizeOf(dir / volume), kSegment);
  }
  EXPECT_TRUE(Par2ToolVerifies(dir.path(), L"big.img.par2"));

  fs::rename(fs::path(source), fs::path(dir / L"original.img"));
  fs::remove(fs::path(dir / L"big.img.001"));
  BarView merge_view;
  const MergeResult merged =
      RunMerge(MergeRequest{dir / L"big.img.002", L"", AfterMerge::KeepSet}, merge_view, SystemFileSystem());
  ASSERT_FALSE(merged.refusal);
  EXPECT_EQ(merged.rebuilt, std::vector<std::wstring>{L"big.img.001"});
  EXPECT_EQ(testing::SizeOf(dir / L"big.img.001"), kSegment);
  EXPECT_TRUE(CompareFiles(dir / L"big.img", dir / L"original.img", SystemFileSystem()));
}

}  // namespace
}  // namespace parcella
