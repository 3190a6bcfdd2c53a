#include "app/run_overrides.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/run_texts.h"
#include "engine/set/segment_set.h"
#include "support/form_start.h"
#include "support/in_english.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::SizeOf;
using testing::Start;
using testing::WriteBytes;

RunOverrides Size(std::int64_t bytes) {
  RunOverrides overrides;
  overrides.segment_bytes = bytes;
  return overrides;
}

RunOverrides Parts(std::int32_t parts) {
  RunOverrides overrides;
  overrides.parts = parts;
  return overrides;
}

RunOverrides StoredSize() { return RunOverrides{}; }

TEST(RunOverrides, SegmentSizeForParts) {
  struct Case {
    std::int64_t file_size;
    std::int32_t parts;
    std::optional<std::int64_t> size;
  };
  const Case cases[] = {
      {10, 4, 3},  // 3 + 3 + 3 + 1
      {10, 5, 2},
      {10, 6, std::nullopt},  // 2 bytes give 5 segments, 1 byte gives 10
      {10, 10, 1},
      {10, 11, std::nullopt},  // more segments than bytes
      {10, 1, 10},
      {1, 1, 1},
      {0, 1, std::nullopt},  // an empty file has no segments at all
      {100, 7, 15},
      {100, 99, std::nullopt},
      {99, 99, 1},
      {25000, 3, 8334},
      // Sizes above the engine's limit come back; the split refuses them
      // with the window's text.
      {99LL * 2147483647, 99, 2147483647},
      {99LL * 2147483647 + 1, 99, 2147483648LL},
      {5LL << 30, 2, 5LL << 29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SegmentSizeForParts(c.file_size, c.parts), c.size) << c.file_size << " into " << c.parts;
  }
}

// Against every size by trying: the answer is the smallest size that gives
// exactly that many segments, and there is one whenever any size does.
TEST(RunOverrides, SegmentSizeForPartsIsTheSmallestThatFits) {
  for (std::int64_t file_size = 1; file_size <= 400; ++file_size) {
    for (std::int32_t parts = 1; parts <= kMaxSegments; ++parts) {
      std::optional<std::int64_t> smallest;
      for (std::int64_t size = 1; size <= file_size && !smallest; ++size) {
        if (SegmentCount(file_size, size) == parts) smallest = size;
      }
      ASSERT_EQ(SegmentSizeForParts(file_size, parts), smallest) << file_size << " into " << parts;
    }
  }
}

TEST(RunOverrides, SaysWhyNoSizeFits) {
  struct Case {
    std::int64_t file_size;
    std::int32_t parts;
    const wchar_t* text;
  };
  const Case cases[] = {
      {10, 6,
       L"Die Datei a.bin (10 Bytes) lässt sich nicht in genau 6 Segmente teilen: "
       L"Segmente von 2 Bytes ergeben 5, Segmente von 1 Byte ergeben 10."},
      {100, 99,
       L"Die Datei a.bin (100 Bytes) lässt sich nicht in genau 99 Segmente teilen: "
       L"Segmente von 2 Bytes ergeben 50, Segmente von 1 Byte ergeben 100."},
      {3, 5,
       L"Die Datei a.bin (3 Bytes) lässt sich nicht in genau 5 Segmente teilen: "
       L"Selbst Segmente von 1 Byte ergeben nur 3."},
      {1, 2,
       L"Die Datei a.bin (1 Byte) lässt sich nicht in genau 2 Segmente teilen: "
       L"Selbst Segmente von 1 Byte ergeben nur 1."},
      {0, 1, L"Die Datei a.bin ist leer und lässt sich nicht in 1 Segment teilen."},
      {0, 4, L"Die Datei a.bin ist leer und lässt sich nicht in 4 Segmente teilen."},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(SegmentSizeForParts(c.file_size, c.parts)) << c.file_size << " into " << c.parts;
    EXPECT_EQ(NoSizeForPartsText(L"a.bin", c.file_size, c.parts), c.text);
  }
}

TEST(RunOverrides, SaysWhyNoSizeFitsInEnglish) {
  const testing::InEnglish english;
  EXPECT_EQ(NoSizeForPartsText(L"a.bin", 10, 6),
            L"The file a.bin (10 bytes) cannot be split into exactly 6 segments: segments of 2 bytes make 5, "
            L"segments of 1 byte make 10.");
  EXPECT_EQ(NoSizeForPartsText(L"a.bin", 1, 2),
            L"The file a.bin (1 byte) cannot be split into exactly 2 segments: even segments of 1 byte make only 1.");
  EXPECT_EQ(NoSizeForPartsText(L"a.bin", 0, 1), L"The file a.bin is empty and cannot be split into 1 segment.");
}

// The settings file after a run with options holds exactly what it held
// before: the options are this run's alone. The file is written once by a
// run without options first, so that it is in the form the program writes.
std::string NormalisedSettings(Start& s, const std::string& body) {
  s.Settings(body);
  PlainHolders holders;
  ParcellaMainForm first{s.ini, s.temp.path(), holders, s.view, s.host, SystemFileSystem()};
  first.FormCreate(L"");
  first.FormDestroy();
  return ReadBytes(s.ini);
}

TEST(RunOverrides, TheFormSplitsWithTheOverridesAndKeepsTheSettings) {
  const std::string data = Pattern(25000);
  struct Case {
    const char* label;
    std::string settings;
    RunOverrides overrides;
    bool into_target;  // segments into a folder of their own
    std::vector<std::int64_t> sizes;
  };
  const std::vector<Case> cases = {
      {"-b", "Groesse=1\nMByte=1\n", Size(10000), false, {10000, 10000, 5000}},
      {"-b 1K", "Groesse=1\nMByte=1\n", Size(1024), false, {}},
      // Settings the window would refuse do not matter when the size is given.
      {"-b, no unit stored", "Groesse=10\nMByte=-1\n", Size(20000), false, {20000, 5000}},
      {"-b, no size stored", "Groesse=0\nMByte=0\n", Size(25000), false, {25000}},
      {"-n 3", "Groesse=1\nMByte=0\n", Parts(3), false, {8334, 8334, 8332}},
      {"-n 1", "Groesse=1\nMByte=0\n", Parts(1), false, {25000}},
      {"-n 99", "Groesse=0\nMByte=-1\n", Parts(99), false, {}},
      {"-t", "Groesse=10\nMByte=0\n", StoredSize(), true, {10240, 10240, 4520}},
      {"-t -n", "Groesse=10\nMByte=0\nZielverzeichnis=/nirgends/\n", Parts(2), true, {12500, 12500}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.label);
    Start s;
    ScratchFolder target;
    if (c.into_target) c.overrides.target_folder = target.path();
    const std::string before = NormalisedSettings(s, c.settings);
    WriteBytes(s.files / L"a.bin", data);
    PlainHolders holders;
    ParcellaMainForm form{s.ini, s.temp.path(), holders, s.view, s.host, SystemFileSystem()};
    form.FormCreate(s.files / L"a.bin", c.overrides);
    EXPECT_EQ(s.host.signals, 0);
    const std::wstring folder = c.into_target ? target.path() : s.files.path();
    if (c.sizes.empty()) {  // many segments of one size and the rest
      const std::int64_t each = c.overrides.segment_bytes.value_or(253);  // -n 99: 98 * 253 + 206
      c.sizes.assign(static_cast<std::size_t>(25000 / each), each);
      if (25000 % each != 0) c.sizes.push_back(25000 % each);
    }
    std::string joined;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const std::wstring segment = folder + L"a.bin" + SegmentExtension(static_cast<std::int32_t>(i + 1));
      EXPECT_EQ(SizeOf(segment), c.sizes[i]) << i + 1;
      joined += ReadBytes(segment);
    }
    EXPECT_EQ(joined, data);
    // the checksum file and the source; the cases of ten segments or more
    // have segments too small for recovery data (each file of it would be
    // larger than a segment), so the default leaves it out
    EXPECT_EQ(Names(folder).size(), c.sizes.size() + (c.into_target ? 1 : 2));
    form.FormDestroy();
    EXPECT_EQ(ReadBytes(s.ini), before);
  }
}

TEST(RunOverrides, TheFormRefusesWhatTheFileCannotGive) {
  struct Case {
    const char* label;
    std::size_t file_size;
    RunOverrides overrides;
    std::wstring reason;
  };
  const std::vector<Case> cases = {
      {"-n 6 for 10 bytes", 10, Parts(6), L"(10 Bytes) lässt sich nicht in genau 6 Segmente teilen"},
      {"-n 5 for 3 bytes", 3, Parts(5), L"Selbst Segmente von 1 Byte ergeben nur 3."},
      {"-n 2 for an empty file", 0, Parts(2), L"ist leer"},
      {"-b 1 for 100 bytes", 100, Size(1), Text(Tx::TooManySegments)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Start s;
    const std::string before = NormalisedSettings(s, "Groesse=1\nMByte=0\n");
    WriteBytes(s.files / L"a.bin", Pattern(c.file_size));
    WriteBytes(s.files / L"a.bin.001", "old segment");
    PlainHolders holders;
    ParcellaMainForm form{s.ini, s.temp.path(), holders, s.view, s.host, SystemFileSystem()};
    form.FormCreate(s.files / L"a.bin", c.overrides);
    ASSERT_EQ(s.host.signals, 1);
    EXPECT_NE(s.host.reasons.front().find(c.reason), std::wstring::npos) << s.host.reasons.front();
    // Refused before anything was touched.
    EXPECT_EQ(Names(s.files.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001"}));
    EXPECT_EQ(ReadBytes(s.files / L"a.bin.001"), "old segment");
    form.FormDestroy();
    EXPECT_EQ(ReadBytes(s.ini), before);
  }
}

// -n on a path that is no file fails as the split without it does.
TEST(RunOverrides, PartsOfAMissingFileFailAsWithoutThem) {
  Start s;
  s.Settings("Groesse=1\nMByte=0\n");
  EXPECT_THROW(s.form.FormCreate(s.files / L"missing.bin", Parts(3)), IoError);
  EXPECT_EQ(s.host.signals, 0);
  EXPECT_EQ(Names(s.files.path()), std::vector<std::wstring>{});
}

TEST(RunOverrides, TheFormMergesFromTheGivenFolder) {
  Start s;
  ScratchFolder segments;
  const std::string before = NormalisedSettings(s, "Groesse=1\nMByte=1\n");
  const std::string data = Pattern(25000);
  WriteBytes(segments / L"m.avi.001", data.substr(0, 10240));
  WriteBytes(segments / L"m.avi.002", data.substr(10240, 10240));
  WriteBytes(segments / L"m.avi.003", data.substr(20480));
  PlainHolders holders;
  ParcellaMainForm form{s.ini, s.temp.path(), holders, s.view, s.host, SystemFileSystem()};
  RunOverrides overrides;
  overrides.target_folder = segments.path();
  form.FormCreate(s.files / L"m.avi.001", overrides);
  EXPECT_EQ(s.host.signals, 0);
  EXPECT_EQ(ReadBytes(s.files / L"m.avi"), data);  // beside the segment named
  EXPECT_EQ(Names(segments.path()), std::vector<std::wstring>{});
  form.FormDestroy();
  EXPECT_EQ(ReadBytes(s.ini), before);
}

}  // namespace
}  // namespace parcella
