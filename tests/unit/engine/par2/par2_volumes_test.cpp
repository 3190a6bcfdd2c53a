// The recovery data laid out in files no larger than a segment: how many
// volumes, which slices each holds, their names, and what the writer puts
// on the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/io/text.h"
#include "engine/par2/par2.h"
#include "engine/set/segment_set.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Pattern;
using testing::ScratchFolder;

TEST(Par2Volumes, NamesAsPar2ToolsGiveThem) {
  EXPECT_EQ(Par2VolumeName(L"a.bin", {0, 16}, 16), L"a.bin.vol00+16.par2");
  EXPECT_EQ(Par2VolumeName(L"a.bin", {0, 8}, 8), L"a.bin.vol0+8.par2");
  EXPECT_EQ(Par2VolumeName(L"a.bin", {0, 8}, 16), L"a.bin.vol00+08.par2");
  EXPECT_EQ(Par2VolumeName(L"a.bin", {8, 8}, 16), L"a.bin.vol08+08.par2");
  EXPECT_EQ(Par2VolumeName(L"a.bin", {150, 10}, 160), L"a.bin.vol150+010.par2");
}

// Every file at most a segment, every recovery slice in exactly one volume,
// the slices shared out evenly, and no fewer volumes would do.
TEST(Par2Volumes, EveryFileFitsInASegmentAndNoFewerVolumesWould) {
  struct Case {
    std::int64_t source;
    std::int32_t segment;
    std::int32_t recovery_segments;
  };
  const Case cases[] = {
      {94LL * 11534336, 11534336, 1},   // 11 MiB segments: 16 slices of exactly a 16th
      {10LL * 5242880, 5242880, 1},     // 5 MiB, the mail attachment
      {10LL * 5242880, 5242880, 3},
      {99LL * 65536, 65536, 1},         // 99 segments of 64 KiB
      {99LL * 1048576, 1048576, 90},    // 96 volumes
      {12 * 20000 + 777, 20000, 2},     // slices of the smallest size, 5 per segment
      {3 * 700000000LL + 5, 700000000, 1},  // a CD
      {50000, 2147483647, 1},           // one short segment: the limit is the size chosen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " in " << c.segment << ", " << c.recovery_segments);
    const Par2Layout layout = PlanPar2(c.source, c.segment, c.recovery_segments);
    const auto volumes = PlanPar2Volumes(L"film.mkv", layout);
    ASSERT_TRUE(volumes);
    const std::int64_t description = Par2DescriptionBytes(L"film.mkv", layout);
    EXPECT_LE(description + Par2CreatorBytes(), c.segment);  // the index
    std::int32_t next = 0, smallest = layout.recovery_slices, largest = 0;
    for (const Par2Volume& volume : *volumes) {
      EXPECT_EQ(volume.first, next);
      EXPECT_GE(volume.count, 1);
      EXPECT_LE(Par2VolumeBytes(volume, description, layout), c.segment);
      // The closing copy is left out only where it does not fit.
      Par2Volume closed = volume;
      closed.closing_description = true;
      EXPECT_EQ(volume.closing_description, Par2VolumeBytes(closed, description, layout) <= c.segment);
      next += volume.count;
      smallest = std::min(smallest, volume.count);
      largest = std::max(largest, volume.count);
    }
    EXPECT_EQ(next, layout.recovery_slices);
    EXPECT_LE(largest - smallest, 1);
    // One volume less would need a volume larger than a segment.
    if (volumes->size() > 1) {
      const std::int32_t crowded =
          (layout.recovery_slices + static_cast<std::int32_t>(volumes->size()) - 2) /
          static_cast<std::int32_t>(volumes->size() - 1);
      EXPECT_GT(Par2VolumeBytes({0, crowded, false}, description, layout), c.segment);
    }
  }
  // Without a limit, everything in one volume (what a reader of any size
  // takes).
  Par2Layout unlimited = PlanPar2(10LL * 5242880, 5242880, 3);
  unlimited.file_limit = 0;
  EXPECT_EQ(*PlanPar2Volumes(L"film.mkv", unlimited), (std::vector<Par2Volume>{{0, 48, true}}));
}

TEST(Par2Volumes, SegmentsTooSmallForTheirRecoveryDataGetNone) {
  struct Case {
    const char* what;
    std::int64_t source;
    std::int32_t segment;
    std::int32_t recovery_segments;
  };
  const Case cases[] = {
      {"a slice and its description exceed the segment", 10, 3, 1},
      {"the index alone exceeds the segment", 99LL * 8000, 8000, 1},
      {"more than 99 volumes", 99LL * 65536, 65536, 99},
      {"more than 99 volumes of 1 MiB", 99LL * 1048576, 1048576, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Par2Layout layout = PlanPar2(c.source, c.segment, c.recovery_segments);
    EXPECT_FALSE(PlanPar2Volumes(L"film.mkv", layout));
    EXPECT_TRUE(Par2FileNames(L"film.mkv", layout).empty());
  }
  // A longer name makes a longer description.
  const Par2Layout layout = PlanPar2(99LL * 60000, 60000, 1);
  EXPECT_TRUE(PlanPar2Volumes(L"f.bin", layout));
  EXPECT_FALSE(PlanPar2Volumes(std::wstring(200, L'n') + L".bin", layout));
}

// What the documentation promises: from 64 KiB, every set of a name of up
// to 50 characters takes recovery data; from 136 KiB any name (255
// characters, each of up to three bytes in UTF-8).
TEST(Par2Volumes, SegmentsFromTheDocumentedSizeOnAlwaysTakeRecoveryData) {
  const std::wstring names[] = {std::wstring(46, L'n') + L".bin", std::wstring(251, L'\u20ac') + L".bin"};
  const std::int64_t from[] = {65536, 136 * 1024};
  for (int n = 0; n < 2; ++n) {
    for (std::int64_t segment = from[n]; segment < 8 * 1048576; segment = segment * 21 / 20 + 1) {
      for (const std::int32_t count : {1, 2, 10, 99}) {
        for (const std::int32_t recovery : {1, 3}) {
          SCOPED_TRACE(::testing::Message() << segment << " x " << count << ", " << recovery);
          const Par2Layout layout = PlanPar2(segment * count, static_cast<std::int32_t>(segment), recovery);
          EXPECT_TRUE(PlanPar2Volumes(names[n], layout));
        }
      }
    }
  }
}

// The files on the disk have the sizes planned, in one pass and in
// stripes, and hold the same bytes either way.
TEST(Par2Volumes, TheWriterWritesTheFilesAsPlanned) {
  const std::int32_t segment = 50000;
  const std::string data = Pattern(7 * segment + 1234, 3);
  const std::wstring name = L"v.bin";
  const Par2Layout layout = PlanPar2(static_cast<std::int64_t>(data.size()), segment, 2);
  const std::vector<std::wstring> files = Par2FileNames(name, layout);
  ASSERT_GT(files.size(), 2u);
  const auto write = [&](const ScratchFolder& dir, std::size_t memory) {
    std::vector<std::string> heads;
    for (std::int32_t k = 0; k < layout.segment_count(); ++k) {
      const std::string part = data.substr(static_cast<std::size_t>(k) * segment,
                                           static_cast<std::size_t>(layout.segment_length(k)));
      testing::WriteBytes(dir / (name + SegmentExtension(k + 1)), part);
      heads.push_back(part.substr(0, kPar2HeadBytes));
    }
    Par2Writer writer(name, layout, heads, memory);
    writer.Add(std::as_bytes(std::span(data)));
    writer.Write(SystemFileSystem(), dir.path(), 0, dir.path());
  };
  ScratchFolder single, striped;
  write(single, kDefaultPar2Memory);
  write(striped, 4096);
  const std::int64_t description = Par2DescriptionBytes(name, layout);
  const auto volumes = *PlanPar2Volumes(name, layout);
  EXPECT_EQ(testing::SizeOf(single / files[0]), description + Par2CreatorBytes());
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    SCOPED_TRACE(ToUtf8(files[v + 1]));
    EXPECT_EQ(testing::SizeOf(single / files[v + 1]), Par2VolumeBytes(volumes[v], description, layout));
    EXPECT_LE(testing::SizeOf(single / files[v + 1]), segment);
  }
  for (const std::wstring& file : files) EXPECT_EQ(testing::ReadBytes(striped / file), testing::ReadBytes(single / file));
  std::vector<std::wstring> par2;
  for (const std::wstring& file : testing::Names(single.path())) {
    if (file.ends_with(L".par2")) par2.push_back(file);
  }
  std::vector<std::wstring> sorted = files;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(par2, sorted);
}

}  // namespace
}  // namespace parcella
