// NAME.par2 and NAME.vol*.par2 are also what a PAR2 tool writes for the
// whole file NAME. A split replaces, and a merge deletes, only the recovery
// files that describe the set's segments; recovery data that protects
// something else stays, and a split that would have to write over it is
// refused before anything is touched.
#include "engine/par2/par2_owner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/run_texts.h"
#include "engine/io/text.h"
#include "engine/operations.h"
#include "support/test_files.h"

namespace parcella {
namespace {

namespace stdfs = std::filesystem;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::RecordingView;
using testing::ScratchFolder;
using testing::WriteBytes;

constexpr std::int32_t kSegment = 20000;
const std::string kData = Pattern(12 * kSegment + 777, 9);  // 13 segments: recovery data by default

using Snapshot = std::map<std::wstring, std::string>;
Snapshot Par2Files(const std::wstring& folder) {
  Snapshot files;
  for (const std::wstring& name : Names(folder)) {
    if (name.ends_with(L".par2")) files[name] = ReadBytes(folder + name);
  }
  return files;
}

bool HavePar2Tool() { return std::system("par2 --version >/dev/null 2>&1") == 0; }

// The bytes of a PAR2 file with every packet but the recovery slices spoiled.
std::string OnlyRecoverySlicesIntact(std::string bytes) {
  const std::string magic("PAR2\0PKT", 8);
  const std::string slice("PAR 2.0\0RecvSlic", 16);
  for (std::size_t at = bytes.find(magic); at != std::string::npos; at = bytes.find(magic, at + 1)) {
    if (bytes.compare(at + 48, 16, slice) != 0) bytes[at + 64] = static_cast<char>(bytes[at + 64] ^ 0x5A);
  }
  return bytes;
}

TEST(Par2Owners, APar2ToolsRecoveryDataForTheWholeFileStaysWithItsFile) {
  if (!HavePar2Tool()) GTEST_SKIP() << "no par2 tool here";
  ScratchFolder dir;
  const std::wstring source = dir / L"f.bin";
  WriteBytes(source, kData);
  ASSERT_EQ(std::system(("cd '" + ToNativeName(dir.path()) + "' && par2 create -q -r5 f.bin >/dev/null 2>&1").c_str()), 0);
  const Snapshot foreign = Par2Files(dir.path());
  ASSERT_GE(foreign.size(), 2u);
  ASSERT_TRUE(foreign.count(L"f.bin.par2"));
  Par2Owners sorted = SortPar2Files(SystemFileSystem(), dir.path(), L"f.bin");
  EXPECT_TRUE(sorted.own.empty());
  EXPECT_EQ(sorted.other.size(), foreign.size());

  RecordingView view;
  FileSystem& fs = SystemFileSystem();
  {
    SCOPED_TRACE("a split that writes recovery data would write over the tool's index: refused");
    const auto names = Names(dir.path());
    const SplitResult split = RunSplit(SplitRequest{source, kSegment}, view, fs);
    ASSERT_TRUE(split.refusal);
    EXPECT_EQ(split.refusal->kind, Refusal::Kind::ForeignRecovery);
    EXPECT_EQ(split.refusal->entry, dir / L"f.bin.par2");
    EXPECT_TRUE(Explained(*split.refusal));
    const std::wstring text = RefusalText(*split.refusal);
    EXPECT_NE(text.find(dir / L"f.bin.par2"), std::wstring::npos);
    EXPECT_NE(text.find(L"Segmente von f.bin"), std::wstring::npos);
    EXPECT_EQ(Names(dir.path()), names);
    EXPECT_EQ(Par2Files(dir.path()), foreign);
  }
  {
    SCOPED_TRACE("a split without recovery data, twice, and the unattended merge of its set");
    SplitRequest request{source, kSegment};
    request.recovery_segments = 0;
    ASSERT_FALSE(RunSplit(request, view, fs).refusal);
    ASSERT_FALSE(RunSplit(request, view, fs).refusal);
    EXPECT_EQ(Par2Files(dir.path()), foreign);
    const MergeResult merged = RunMerge(MergeRequest{source + L".003", L"", AfterMerge::DeleteSet}, view, fs);
    ASSERT_FALSE(merged.refusal);
    EXPECT_TRUE(merged.left_behind.empty());
    EXPECT_EQ(ReadBytes(source), kData);
    EXPECT_EQ(Par2Files(dir.path()), foreign);
    EXPECT_EQ(Names(dir.path()).size(), foreign.size() + 1);  // the tool's files and f.bin
  }
}

// Which files beside a set are its own: those whose intact description
// names only its segments, also when damaged elsewhere; one whose
// description is lost, by the set ID of its intact packets; anything that
// cannot be shown to be the set's stays.
TEST(Par2Owners, OnlyFilesThatDescribeTheSegmentsAreTheSets) {
  ScratchFolder dir, other;
  const std::wstring source = dir / L"r.bin";
  WriteBytes(source, kData);
  RecordingView view;
  FileSystem& fs = SystemFileSystem();
  ASSERT_FALSE(RunSplit(SplitRequest{source, kSegment}, view, fs).refusal);
  Snapshot own = Par2Files(dir.path());
  ASSERT_EQ(own.size(), 3u);  // the index and two volumes
  const std::wstring volume = std::prev(own.end())->first;
  ASSERT_TRUE(volume.starts_with(L"r.bin.vol")) << ToUtf8(volume);

  // Another set of the same name elsewhere, split with other data.
  WriteBytes(other / L"r.bin", Pattern(12 * kSegment + 777, 10));
  ASSERT_FALSE(RunSplit(SplitRequest{other / L"r.bin", kSegment}, view, fs).refusal);

  std::string damaged = own.at(volume);
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);
  const std::map<std::wstring, std::string> extra = {
      {L"r.bin.vol00+90.par2", damaged},                                    // damaged in a slice: own
      {L"r.bin.vol00+91.par2", OnlyRecoverySlicesIntact(own.at(volume))},  // own by its set ID
      {L"r.bin.vol00+92.par2", "not a PAR2 file at all"},
      {L"r.bin.vol00+93.par2", ""},
      {L"r.bin.vol00+94.par2", OnlyRecoverySlicesIntact(ReadBytes(other / volume))},  // another set's ID
      {L"r.bin.vol00+95.par2", ReadBytes(other / L"r.bin.par2").substr(0, 100)},      // cut short
  };
  for (const auto& [name, bytes] : extra) WriteBytes(dir / name, bytes);
  const Par2Owners sorted = SortPar2Files(fs, dir.path(), L"r.bin");
  EXPECT_EQ(sorted.own, (std::vector<std::wstring>{L"r.bin.par2", L"r.bin.vol0+3.par2", L"r.bin.vol00+90.par2",
                                                   L"r.bin.vol00+91.par2", volume}));
  EXPECT_EQ(sorted.other, (std::vector<std::wstring>{L"r.bin.vol00+92.par2", L"r.bin.vol00+93.par2",
                                                     L"r.bin.vol00+94.par2", L"r.bin.vol00+95.par2"}));

  // A new split replaces the set's own and leaves the rest.
  SplitRequest none{source, kSegment};
  none.recovery_segments = 0;
  ASSERT_FALSE(RunSplit(none, view, fs).refusal);
  EXPECT_EQ(Par2Files(dir.path()).size(), 4u);
  for (const std::wstring& name : sorted.other) EXPECT_EQ(ReadBytes(dir / name), extra.at(name)) << ToUtf8(name);
}

}  // namespace
}  // namespace parcella
