// The PAR2 recovery data of a segment set: written as a split feeds it,
// accepted and used by par2cmdline (the reference PAR2 tool, where it is
// installed), and used by this program's own repair for the same damage;
// sets that par2cmdline made are read the other way round. Damaged,
// foreign and cut PAR2 files are never trusted, and no failure of the disk
// leaves a temporary file or touches a segment.
#include "engine/par2/par2.h"
#include "engine/par2/par2_packets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "engine/set/segment_set.h"
#include "engine/io/text.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Exists;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

ProgressView& Quiet() {
  static SilentProgress silent;
  return silent;
}

std::vector<std::string> Cut(const std::string& data, std::size_t size) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < data.size(); at += size) parts.push_back(data.substr(at, size));
  return parts;
}

std::wstring SegmentName(const std::wstring& name, std::size_t index) {
  return name + SegmentExtension(static_cast<std::int32_t>(index + 1));
}

bool IsTemporary(const std::wstring& name) {
  return name.starts_with(L"~pc") && name.ends_with(L".tmp");
}

std::vector<std::wstring> Temporaries(const std::wstring& folder) {
  std::vector<std::wstring> found;
  for (const std::wstring& name : Names(folder)) {
    if (IsTemporary(name)) found.push_back(name);
  }
  return found;
}

// A split's output: the segments of `name` in `dir`, and the data.
struct SplitSet {
  std::wstring name = L"film.mkv";
  std::string data;
  std::int32_t segment = 0;
  std::vector<std::string> parts;

  SplitSet(std::size_t size, std::int32_t segment_size, unsigned seed = 1)
      : data(Pattern(size, seed)),
        segment(segment_size),
        parts(Cut(data, static_cast<std::size_t>(segment_size))) {}

  void WriteSegments(const ScratchFolder& dir) const {
    for (std::size_t i = 0; i < parts.size(); ++i) WriteBytes(dir / SegmentName(name, i), parts[i]);
  }
  // Without a limit on the files' size: every recovery slice in the one
  // volume VolumeName, which the tests of the arithmetic read and spoil.
  Par2Layout Layout(std::int32_t recovery_segments) const {
    Par2Layout layout = PlanPar2(static_cast<std::int64_t>(data.size()), segment, recovery_segments);
    layout.file_limit = 0;
    return layout;
  }
  std::wstring VolumeName(std::int32_t recovery_segments) const {
    return Par2FileNames(name, Layout(recovery_segments)).at(1);
  }
  std::vector<std::string> Heads() const {
    std::vector<std::string> heads;
    for (const std::string& part : parts) heads.push_back(part.substr(0, kPar2HeadBytes));
    return heads;
  }
  // Feeds the data as a split does, in blocks of `block` bytes, and writes
  // the PAR2 files beside the segments.
  void WritePar2(const ScratchFolder& dir, std::int32_t recovery_segments,
                 std::size_t block = 1 << 20, std::size_t memory = kDefaultPar2Memory,
                 FileSystem& fs = SystemFileSystem()) const {
    Par2Writer writer(name, Layout(recovery_segments), Heads(), memory);
    const auto bytes = std::as_bytes(std::span(data));
    for (std::size_t at = 0; at < bytes.size(); at += block)
      writer.Add(bytes.subspan(at, std::min(block, bytes.size() - at)));
    writer.Write(fs, dir.path(), 0, dir.path());
  }
  std::wstring IndexName() const { return Par2IndexName(name); }
};

// What a test does to a set before it is checked.
struct Damage {
  enum Kind { Delete, Flip, Truncate, BadSector } kind;
  std::size_t segment;
  std::size_t at = 0;  // Flip, BadSector: where; Truncate: the size left
};

void Apply(const SplitSet& set, const ScratchFolder& dir, const Damage& damage) {
  const std::wstring path = dir / SegmentName(set.name, damage.segment);
  std::string bytes = set.parts[damage.segment];
  switch (damage.kind) {
    case Damage::Delete:
      std::filesystem::remove(std::filesystem::path(path));
      return;
    case Damage::Flip:
      bytes[damage.at] = static_cast<char>(bytes[damage.at] ^ 0x5A);
      bytes[damage.at + 1] = static_cast<char>(bytes[damage.at + 1] ^ 0x01);
      break;
    case Damage::Truncate:
      bytes.resize(damage.at);
      break;
    case Damage::BadSector:
      for (std::size_t i = damage.at; i < std::min(bytes.size(), damage.at + 512); ++i)
        bytes[i] = '\0';
      break;
  }
  WriteBytes(path, bytes);
}

bool Untouched(const SplitSet& set, const ScratchFolder& dir, std::size_t segment) {
  const std::wstring path = dir / SegmentName(set.name, segment);
  return Exists(path) && ReadBytes(path) == set.parts[segment];
}

// Repairs with this program: every damaged or missing segment rebuilt into
// a temporary file and given its name. Returns the verdict before.
Par2Verdict RepairOurselves(const SplitSet& set, const ScratchFolder& dir,
                            std::size_t memory = kDefaultPar2Memory, unsigned threads = 2) {
  Par2Repair repair(SystemFileSystem(), dir.path(), set.name, dir.path(), threads, memory);
  const Par2Verdict verdict = repair.Verify(Quiet());
  std::vector<std::size_t> damaged;
  for (std::size_t i = 0; i < verdict.files.size(); ++i) {
    if (verdict.files[i].state != Par2FileState::Intact) damaged.push_back(i);
  }
  if (!verdict.repairable() || damaged.empty()) return verdict;
  std::vector<File> rebuilt = repair.Rebuild(damaged, dir.path(), Quiet());
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    rebuilt[i].RenameTo(dir / verdict.files[damaged[i]].name, Replace::Plain);
  }
  return verdict;
}

#ifndef _WIN32
// par2cmdline's exit status for a command run in `folder`.
int RunPar2(const ScratchFolder& folder, const std::string& arguments,
            std::string* output = nullptr) {
  const std::string command = "cd '" + ToUtf8(folder.path()) + "' && par2 " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  const int status = ::pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HavePar2() {
  return std::system("par2 -V > /dev/null 2>&1") == 0;
}
#endif

TEST(Par2Layout, SlicesPerSegmentMinimumSizeAndRecoveryAmount) {
  struct Case {
    std::int64_t source;
    std::int32_t segment;
    std::int32_t recovery_segments;
    std::int64_t slice;
    std::int32_t per_segment;
    std::int32_t recovery;
  };
  const Case cases[] = {
      {1073741824, 11534336, 1, 720896, 16, 16},  // 11 MiB segments: 16 slices of 704 KiB
      {1073741824, 11534336, 3, 720896, 16, 48},
      {99LL * 2147483647, 2147483647, 1, 134217728, 16, 16},  // the largest segments
      {100000, 30000, 1, 4096, 8, 8},                         // small segments: slices of 4 KiB
      {10, 3, 2, 4096, 1, 2},                                 // tiny: one slice each
      {10, 3, 0, 4096, 1, 0},
      {10000, 10000, 5, 4096, 3, 3},  // never more than there are input slices
      {100001, 100000, 1, 6272, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.source << " in " << c.segment << ", " << c.recovery_segments);
    const Par2Layout layout = PlanPar2(c.source, c.segment, c.recovery_segments);
    EXPECT_EQ(layout.slice_size, c.slice);
    EXPECT_EQ(layout.slice_size % 64, 0);
    EXPECT_EQ(layout.slices_per_segment(), c.per_segment);
    EXPECT_EQ(layout.recovery_slices, c.recovery);
    EXPECT_LE(layout.input_slices(), 32768);
  }
  EXPECT_THROW(PlanPar2(0, 10, 1), std::invalid_argument);
  EXPECT_THROW(PlanPar2(1000, 10, 1), std::invalid_argument);  // 100 segments
}

#ifndef _WIN32
// The interplay with par2cmdline, and the same damage repaired by both.
TEST(Par2Interop, Par2cmdlineVerifiesAndBothRepairTheSameDamage) {
  if (!HavePar2()) GTEST_SKIP() << "par2 (par2cmdline) is not installed";
  struct Case {
    const char* what;
    std::size_t size;
    std::int32_t segment;
    std::int32_t recovery_segments;
    std::vector<Damage> damage;
  };
  const Case cases[] = {
      {"a deleted middle segment", 5 * 64000 + 1000, 64000, 1, {{Damage::Delete, 2}}},
      {"a deleted last, shorter segment", 5 * 64000 + 1000, 64000, 1, {{Damage::Delete, 5}}},
      {"flipped bytes in the first segment", 5 * 64000 + 1000, 64000, 1, {{Damage::Flip, 0, 4097}}},
      {"a truncated segment", 5 * 64000 + 1000, 64000, 1, {{Damage::Truncate, 3, 20001}}},
      {"segment size no multiple of the slice size",
       7 * 100000 + 333,
       100000,
       1,
       {{Damage::Delete, 4}}},
      {"a tiny set", 10, 3, 1, {{Damage::Delete, 1}}},
      {"any two with two segments' worth: first and last",
       6 * 50000 + 7,
       50000,
       2,
       {{Damage::Delete, 0}, {Damage::Truncate, 6, 3}}},
      {"any two with two segments' worth: neighbours",
       6 * 50000 + 7,
       50000,
       2,
       {{Damage::Flip, 2, 49998}, {Damage::Delete, 3}}},
      {"a bad sector in each of three segments, one segment's worth",
       8 * 200000,
       200000,
       1,
       {{Damage::BadSector, 1, 4096},
        {Damage::BadSector, 4, 100352},
        {Damage::BadSector, 7, 199680}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitSet set(c.size, c.segment, 3);
    ScratchFolder made;
    set.WriteSegments(made);
    // Blocks of an odd size, so that they start anywhere in a slice.
    set.WritePar2(made, c.recovery_segments, 65537);
    const std::wstring volume =
        set.VolumeName(c.recovery_segments);
    EXPECT_TRUE(Exists(made / set.IndexName()));
    EXPECT_TRUE(Exists(made / volume));
    EXPECT_TRUE(Temporaries(made.path()).empty());
    std::string output;
    EXPECT_EQ(RunPar2(made, "v -q " + ToUtf8(set.IndexName()), &output), 0) << output;

    ScratchFolder theirs, ours;
    for (const std::wstring& name : Names(made.path())) {
      WriteBytes(theirs / name, ReadBytes(made / name));
      WriteBytes(ours / name, ReadBytes(made / name));
    }
    for (const Damage& d : c.damage) {
      Apply(set, theirs, d);
      Apply(set, ours, d);
    }
    EXPECT_NE(RunPar2(theirs, "v -q " + ToUtf8(set.IndexName())), 0) << "the damage went unnoticed";
    EXPECT_EQ(RunPar2(theirs, "r -q " + ToUtf8(set.IndexName()), &output), 0) << output;
    const Par2Verdict verdict = RepairOurselves(set, ours);
    EXPECT_TRUE(verdict.found);
    EXPECT_EQ(verdict.damaged_files(), static_cast<std::int32_t>(c.damage.size()));
    EXPECT_EQ(verdict.restorable_files(), verdict.damaged_files());
    EXPECT_TRUE(verdict.repairable());
    for (std::size_t i = 0; i < set.parts.size(); ++i) {
      EXPECT_TRUE(Untouched(set, theirs, i)) << "par2cmdline, segment " << i + 1;
      EXPECT_TRUE(Untouched(set, ours, i)) << "ours, segment " << i + 1;
    }
    EXPECT_TRUE(Temporaries(ours.path()).empty());
    EXPECT_EQ(RunPar2(ours, "v -q " + ToUtf8(set.IndexName())), 0);
  }
}

// par2cmdline's own sets of the same segments, with slice sizes that are no
// multiple of 64, are read and used.
TEST(Par2Interop, RepairsWithASetThatPar2cmdlineMade) {
  if (!HavePar2()) GTEST_SKIP() << "par2 (par2cmdline) is not installed";
  struct Case {
    const char* options;
    Damage damage;
  };
  const Case cases[] = {
      {"-s4000 -c20", {Damage::Delete, 1}},
      {"-s8196 -c12 -n3", {Damage::Truncate, 0, 10}},
      {"-s4096 -r30", {Damage::BadSector, 2, 5000}},
  };
  const SplitSet set(3 * 40000 + 123, 40000, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ScratchFolder dir;
    set.WriteSegments(dir);
    std::string names;
    for (std::size_t i = 0; i < set.parts.size(); ++i)
      names += " " + ToUtf8(SegmentName(set.name, i));
    std::string output;
    ASSERT_EQ(RunPar2(dir, std::string("c -q ") + c.options + " " + ToUtf8(set.IndexName()) + names,
                      &output),
              0)
        << output;
    Par2Repair check(SystemFileSystem(), dir.path(), set.name, dir.path());
    EXPECT_TRUE(check.Verify(Quiet()).complete());
    Apply(set, dir, c.damage);
    const Par2Verdict verdict = RepairOurselves(set, dir);
    EXPECT_EQ(verdict.damaged_files(), 1);
    EXPECT_TRUE(verdict.repairable());
    for (std::size_t i = 0; i < set.parts.size(); ++i) EXPECT_TRUE(Untouched(set, dir, i)) << i + 1;
  }
}
#endif

// Without recovery data the index alone checks the set.
TEST(Par2Repair, AnIndexWithoutRecoveryDataChecksButRepairsNothing) {
  const SplitSet set(3 * 50000 + 1, 50000, 13);
  ScratchFolder dir;
  set.WriteSegments(dir);
  set.WritePar2(dir, 0);
  EXPECT_EQ(Names(dir.path()).size(), set.parts.size() + 1);
#ifndef _WIN32
  if (HavePar2()) {
    EXPECT_EQ(RunPar2(dir, "v -q " + ToUtf8(set.IndexName())), 0);
  }
#endif
  {
    Par2Repair repair(SystemFileSystem(), dir.path(), set.name, dir.path());
    EXPECT_TRUE(repair.Verify(Quiet()).complete());
  }
  Apply(set, dir, {Damage::Flip, 3, 0});
  const Par2Verdict verdict = RepairOurselves(set, dir);
  EXPECT_EQ(verdict.files[3].state, Par2FileState::Damaged);
  EXPECT_EQ(verdict.damaged_slices, 1);
  EXPECT_EQ(verdict.recovery_slices, 0);
  EXPECT_FALSE(verdict.repairable());
}

TEST(Par2Repair, ReportsEachFileAndTheCounts) {
  const SplitSet set(6 * 64000 + 100, 64000, 4);
  ScratchFolder dir;
  set.WriteSegments(dir);
  set.WritePar2(dir, 1);
  {
    Par2Repair repair(SystemFileSystem(), dir.path(), set.name, dir.path());
    const Par2Verdict& verdict = repair.Verify(Quiet());
    EXPECT_TRUE(verdict.complete());
    ASSERT_EQ(verdict.files.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(verdict.files[i].name, SegmentName(set.name, i));
      EXPECT_EQ(verdict.files[i].state, Par2FileState::Intact);
      EXPECT_EQ(verdict.files[i].length, static_cast<std::int64_t>(set.parts[i].size()));
    }
    EXPECT_EQ(verdict.recovery_slices, 16);
    EXPECT_EQ(verdict.damaged_slices, 0);
  }
  Apply(set, dir, {Damage::Delete, 1});
  Apply(set, dir, {Damage::BadSector, 3, 8192});
  Apply(set, dir, {Damage::Truncate, 5, 64000 - 4096 - 1});
  Par2Repair repair(SystemFileSystem(), dir.path(), set.name, dir.path());
  const Par2Verdict& verdict = repair.Verify(Quiet());
  EXPECT_EQ(verdict.files[1].state, Par2FileState::Missing);
  EXPECT_EQ(verdict.files[1].damaged_slices, 16);
  EXPECT_EQ(verdict.files[3].state, Par2FileState::Damaged);
  EXPECT_EQ(verdict.files[3].damaged_slices, 1);
  EXPECT_EQ(verdict.files[5].state, Par2FileState::Damaged);
  EXPECT_EQ(verdict.files[5].damaged_slices, 2);  // the cut runs into the second-to-last slice
  EXPECT_EQ(verdict.damaged_files(), 3);
  EXPECT_EQ(verdict.restorable_files(), 0);
  EXPECT_EQ(verdict.damaged_slices, 19);
  EXPECT_FALSE(verdict.repairable());
}

TEST(Par2Repair, BeyondRepairIsSaidAndNothingIsWritten) {
  const SplitSet set(5 * 64000, 64000, 5);
  ScratchFolder dir, out;
  set.WriteSegments(dir);
  set.WritePar2(dir, 1);
  Apply(set, dir, {Damage::Delete, 0});
  Apply(set, dir, {Damage::Flip, 4, 100});
  Par2Repair repair(SystemFileSystem(), dir.path(), set.name, dir.path());
  const Par2Verdict& verdict = repair.Verify(Quiet());
  EXPECT_TRUE(verdict.found);
  EXPECT_EQ(verdict.damaged_files(), 2);
  EXPECT_EQ(verdict.damaged_slices, 17);
  EXPECT_EQ(verdict.recovery_slices, 16);
  EXPECT_FALSE(verdict.repairable());
  const std::size_t damaged[] = {0, 4};
  EXPECT_THROW(repair.Rebuild(damaged, out.path(), Quiet()), Par2Unrepairable);
  EXPECT_TRUE(Names(out.path()).empty());
  EXPECT_FALSE(Exists(dir / SegmentName(set.name, 0)));
  // A segment that only grew is cut back all the same.
  WriteBytes(dir / SegmentName(set.name, 2), set.parts[2] + "tail");
  Par2Repair again(SystemFileSystem(), dir.path(), set.name, dir.path());
  const Par2Verdict& longer = again.Verify(Quiet());
  EXPECT_EQ(longer.files[2].state, Par2FileState::Damaged);
  EXPECT_EQ(longer.files[2].damaged_slices, 0);
  EXPECT_FALSE(longer.repairable());
  EXPECT_EQ(longer.damaged_files(), 3);
  EXPECT_EQ(longer.restorable_files(), 1);
  const std::size_t grown[] = {2};
  std::vector<File> cut = again.Rebuild(grown, out.path(), Quiet());
  ASSERT_EQ(cut.size(), 1u);
  cut[0].RenameTo(out / L"cut", Replace::Plain);
  EXPECT_EQ(ReadBytes(out / L"cut"), set.parts[2]);
}

// The PAR2 files themselves damaged, cut, or of another set.
TEST(Par2Repair, DamagedForeignOrCutPar2FilesAreNotTrusted) {
  const SplitSet set(4 * 64000 + 5, 64000, 6);
  const SplitSet other(4 * 64000 + 5, 64000, 7);  // another source of the same shape
  const std::wstring volume2 = set.VolumeName(2);
  struct Case {
    const char* what;
    std::function<void(const ScratchFolder&)> spoil;
    bool found;
    std::int64_t recovery_slices;
    bool repaired;  // the deleted segment 2 comes back
  };
  const auto flip = [](const std::wstring& path, std::size_t at) {
    std::string bytes = ReadBytes(path);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    WriteBytes(path, bytes);
  };
  const Case cases[] = {
      {"a flipped byte in one recovery slice",
       [&](const ScratchFolder& dir) {
         const std::string bytes = ReadBytes(dir / volume2);
         flip(dir / volume2, bytes.find("PAR 2.0\0RecvSlic", 0, 16) + 100);
       },
       true, 31, true},
      {"the volume cut in the middle of its eleventh slice",
       [&](const ScratchFolder& dir) {
         std::string bytes = ReadBytes(dir / volume2);
         std::size_t at = 0;
         for (int i = 0; i < 11; ++i) at = bytes.find("PAR 2.0\0RecvSlic", at + 1, 16);
         WriteBytes(dir / volume2, bytes.substr(0, at + 1000));
       },
       true, 10, false},
      {"the index cut short, the volume whole",
       [&](const ScratchFolder& dir) {
         const std::string bytes = ReadBytes(dir / set.IndexName());
         WriteBytes(dir / set.IndexName(), bytes.substr(0, bytes.size() / 3));
       },
       true, 32, true},
      {"the index's main packet damaged, the volume whole",
       [&](const ScratchFolder& dir) { flip(dir / set.IndexName(), 70); }, true, 32, true},
      {"the index lost, the volume whole", [&](const ScratchFolder& dir) {
         std::filesystem::remove(std::filesystem::path(dir / set.IndexName()));
       },
       true, 32, true},
      {"the index cut short and no volume",
       [&](const ScratchFolder& dir) {
         const std::string bytes = ReadBytes(dir / set.IndexName());
         WriteBytes(dir / set.IndexName(), bytes.substr(0, bytes.size() / 3));
         std::filesystem::remove(std::filesystem::path(dir / volume2));
       },
       false, 0, false},
      {"the volume of another set",
       [&](const ScratchFolder& dir) {
         ScratchFolder elsewhere;
         other.WriteSegments(elsewhere);
         other.WritePar2(elsewhere, 2);
         WriteBytes(dir / volume2, ReadBytes(elsewhere / volume2));
       },
       true, 0, false},
      {"garbage in place of the index, the volume whole",
       [&](const ScratchFolder& dir) { WriteBytes(dir / set.IndexName(), Pattern(5000, 99)); },
       true, 32, true},
      {"every slice checksum packet damaged: the files are checked whole",
       [&](const ScratchFolder& dir) {
         for (const std::wstring& file : {set.IndexName(), volume2}) {
           const std::string bytes = ReadBytes(dir / file);
           for (std::size_t at = bytes.find("PAR 2.0\0IFSC", 0, 12); at != std::string::npos;
                at = bytes.find("PAR 2.0\0IFSC", at + 1, 12)) {
             flip(dir / file, at + 20);
           }
         }
       },
       true, 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    set.WriteSegments(dir);
    set.WritePar2(dir, 2);
    c.spoil(dir);
    Apply(set, dir, {Damage::Delete, 2});
    const Par2Verdict verdict = RepairOurselves(set, dir);
    EXPECT_EQ(verdict.found, c.found);
    EXPECT_EQ(verdict.recovery_slices, c.recovery_slices);
    if (c.found) {
      EXPECT_EQ(verdict.damaged_slices, 16);
    }
    EXPECT_EQ(Untouched(set, dir, 2), c.repaired);
    for (const std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_TRUE(Untouched(set, dir, i));
    EXPECT_TRUE(Temporaries(dir.path()).empty());
  }
}

// PAR2 files damaged at random (bytes changed, cut, bytes put in or taken
// out): the repair never fails other than by saying so, and whatever it
// hands over is right.
TEST(Par2Repair, RandomDamageToThePar2FilesNeverMisleads) {
  const SplitSet set(3 * 30000 + 17, 30000, 15);
  ScratchFolder made;
  set.WriteSegments(made);
  set.WritePar2(made, 2);
  const std::wstring volume = set.VolumeName(2);
  const std::string index_bytes = ReadBytes(made / set.IndexName());
  const std::string volume_bytes = ReadBytes(made / volume);
  std::mt19937 random(16);
  const auto spoil = [&](std::string bytes) {
    const auto at = [&] { return static_cast<std::size_t>(random() % bytes.size()); };
    switch (random() % 4) {
      case 0:
        for (int i = 0; i < 1 + static_cast<int>(random() % 20); ++i)
          bytes[at()] = static_cast<char>(random());
        break;
      case 1:
        bytes.resize(at());
        break;
      case 2:
        bytes.insert(at(), std::string(1 + random() % 100, static_cast<char>(random())));
        break;
      default: {
        const std::size_t from = at();
        bytes.erase(from, random() % 5000);
      }
    }
    return bytes;
  };
  int repaired = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ScratchFolder dir;
    set.WriteSegments(dir);
    WriteBytes(dir / set.IndexName(), round % 3 == 0 ? index_bytes : spoil(index_bytes));
    WriteBytes(dir / volume, round % 3 == 1 ? volume_bytes : spoil(volume_bytes));
    Apply(set, dir,
          {round % 2 ? Damage::Delete : Damage::BadSector, static_cast<std::size_t>(round % 4),
           1000});
    try {
      RepairOurselves(set, dir);
    } catch (const Par2Error&) {
    }
    for (std::size_t i = 0; i < set.parts.size(); ++i) {
      const std::wstring path = dir / SegmentName(set.name, i);
      if (i != static_cast<std::size_t>(round % 4)) {
        EXPECT_TRUE(Untouched(set, dir, i));
      } else if (Untouched(set, dir, i)) {
        ++repaired;
      } else if (Exists(path)) {
        EXPECT_NE(ReadBytes(path), set.parts[i]);  // still the damaged one
      }
    }
    EXPECT_TRUE(Temporaries(dir.path()).empty());
  }
  EXPECT_GT(repaired, 10) << "the damage left too little to repair with to be worth testing";
}

// Recovery data larger than the memory it may use is computed a stripe at a
// time, the rest from the segments on disk, and repaired the same way; the
// files are the same as from a single pass.
TEST(Par2Writer, StripesGiveTheSameFilesAsASinglePass) {
  const SplitSet set(5 * 100000 + 77, 100000, 8);
  ScratchFolder single, striped;
  set.WriteSegments(single);
  set.WriteSegments(striped);
  set.WritePar2(single, 2, 1 << 20);
  set.WritePar2(striped, 2, 4099, 32 * 1024);  // 1 KiB of each of 32 slices at a time
  const std::wstring volume = set.VolumeName(2);
  EXPECT_EQ(ReadBytes(striped / volume), ReadBytes(single / volume));
  EXPECT_EQ(ReadBytes(striped / set.IndexName()), ReadBytes(single / set.IndexName()));
  Apply(set, striped, {Damage::Delete, 1});
  Apply(set, striped, {Damage::Flip, 5, 10});
  // A Write that failed half way, then one that succeeds: the same files.
  {
    ScratchFolder again;
    set.WriteSegments(again);
    Par2Writer writer(set.name, set.Layout(2), set.Heads(), 32 * 1024);
    writer.Add(std::as_bytes(std::span(set.data)));
    testing::FaultyFileSystem fs(100);  // while the second stripe is read
    EXPECT_THROW(writer.Write(fs, again.path(), 0, again.path()), IoError);
    writer.Write(SystemFileSystem(), again.path(), 0, again.path());
    EXPECT_EQ(ReadBytes(again / volume), ReadBytes(single / volume));
  }
  const Par2Verdict verdict = RepairOurselves(set, striped, 3000, 3);
  EXPECT_EQ(verdict.damaged_files(), 2);
  for (std::size_t i = 0; i < set.parts.size(); ++i)
    EXPECT_TRUE(Untouched(set, striped, i)) << i + 1;
}

// Shares and segments on different threads give the same files as one caller.
TEST(Par2Writer, SharesFedSeparatelyGiveTheSameVolume) {
  const SplitSet set(6 * 70000, 70000, 10);
  ScratchFolder whole, shared;
  set.WriteSegments(whole);
  set.WriteSegments(shared);
  set.WritePar2(whole, 2);
  Par2Writer writer(set.name, set.Layout(2), set.Heads());
  const auto bytes = std::as_bytes(std::span(set.data));
  const std::vector<Par2Share> shares = writer.Shares(3);
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_EQ(shares.front().first, 0);
  EXPECT_EQ(shares.back().end, 32);
  for (std::size_t i = 1; i < shares.size(); ++i) EXPECT_EQ(shares[i].first, shares[i - 1].end);
  std::vector<std::thread> threads;
  for (const Par2Share& share : shares) {
    threads.emplace_back([&, share] {
      // Back to front: the order does not matter for recovery data.
      for (std::size_t end = bytes.size(); end > 0;) {
        const std::size_t begin = end > 10000 ? end - 10000 : 0;
        writer.AddRecovery(static_cast<std::int64_t>(begin), bytes.subspan(begin, end - begin),
                           share);
        end = begin;
      }
    });
  }
  // Checksums segment by segment, two segments on threads of their own.
  for (const std::size_t k : {1u, 4u}) {
    threads.emplace_back([&, k] {
      for (std::size_t at = k * 70000; at < (k + 1) * 70000; at += 9999) {
        writer.AddChecksums(static_cast<std::int64_t>(at),
                            bytes.subspan(at, std::min<std::size_t>(9999, (k + 1) * 70000 - at)));
      }
    });
  }
  for (const std::size_t k : {0u, 2u, 3u, 5u})
    writer.AddChecksums(static_cast<std::int64_t>(k * 70000), bytes.subspan(k * 70000, 70000));
  for (std::thread& t : threads) t.join();
  writer.Write(SystemFileSystem(), shared.path());
  const std::wstring volume = set.VolumeName(2);
  EXPECT_EQ(ReadBytes(shared / volume), ReadBytes(whole / volume));
  EXPECT_EQ(ReadBytes(shared / set.IndexName()), ReadBytes(whole / set.IndexName()));

  // Whole segments on three threads, as workers that each read a segment
  // back would feed them: every thread adds to every recovery slice.
  ScratchFolder by_segment;
  Par2Writer second(set.name, set.Layout(2), set.Heads());
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t k = w; k < 6; k += 3) {
        for (std::size_t at = k * 70000; at < (k + 1) * 70000; at += 4097) {
          const auto block = bytes.subspan(at, std::min<std::size_t>(4097, (k + 1) * 70000 - at));
          second.AddChecksums(static_cast<std::int64_t>(at), block);
          second.AddRecovery(static_cast<std::int64_t>(at), block, second.all());
        }
      }
    });
  }
  for (std::thread& t : workers) t.join();
  second.Write(SystemFileSystem(), by_segment.path());
  EXPECT_EQ(ReadBytes(by_segment / volume), ReadBytes(whole / volume));
}

// Segments side by side, as the split's workers read them back: a few
// segments at a time on each of two threads, a block of each in turn. The
// files are those of a single caller, also when the blocks cannot go
// through the lanes together (an odd block size) and when only a stripe of
// the recovery data is kept in memory.
TEST(Par2Writer, SegmentsSideBySideGiveTheSameFiles) {
  struct Case {
    std::size_t size;
    std::int32_t segment;
    std::int32_t recovery_segments;
    std::size_t block;
    std::size_t side_by_side;
    std::size_t memory;
  };
  const Case cases[] = {
      {9 * 100000 + 77, 100000, 1, 4096, 3, kDefaultPar2Memory},  // segments not a multiple of 64
      {12 * 65536, 65536, 2, 8192, 8, kDefaultPar2Memory},        // two groups of recovery slices
      {7 * 70000 + 1000, 70000, 1, 4099, 4, kDefaultPar2Memory},  // blocks one by one
      {6 * 100000, 100000, 2, 4096, 2, 32 * 1024},                // in stripes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes in segments of " << c.segment << ", blocks of "
                                      << c.block << ", " << c.side_by_side << " side by side");
    const SplitSet set(c.size, c.segment, 12);
    ScratchFolder whole, lanes;
    set.WriteSegments(whole);
    set.WriteSegments(lanes);
    set.WritePar2(whole, c.recovery_segments);
    Par2Writer writer(set.name, set.Layout(c.recovery_segments), set.Heads(), c.memory);
    const std::size_t batches = (set.parts.size() + c.side_by_side - 1) / c.side_by_side;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t batch = t; batch < batches; batch += 2) {
          const std::size_t first = batch * c.side_by_side;
          const std::size_t end = std::min(first + c.side_by_side, set.parts.size());
          for (std::size_t at = 0; at < static_cast<std::size_t>(c.segment); at += c.block) {
            std::vector<Par2Writer::Block> blocks;
            for (std::size_t k = first; k < end; ++k) {
              const std::string& part = set.parts[k];
              if (at >= part.size()) continue;
              blocks.push_back({static_cast<std::int32_t>(k), static_cast<std::int64_t>(at),
                                std::as_bytes(std::span(part)).subspan(at, std::min(c.block, part.size() - at))});
            }
            writer.AddSegments(blocks);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    writer.Write(SystemFileSystem(), lanes.path(), 0, lanes.path());
    const std::wstring volume = set.VolumeName(c.recovery_segments);
    EXPECT_EQ(ReadBytes(lanes / volume), ReadBytes(whole / volume));
    EXPECT_EQ(ReadBytes(lanes / set.IndexName()), ReadBytes(whole / set.IndexName()));
  }
  // Blocks out of order are refused.
  const SplitSet set(4 * 10000, 10000, 13);
  Par2Writer writer(set.name, set.Layout(1), set.Heads());
  const auto bytes = std::as_bytes(std::span(set.data));
  const Par2Writer::Block skipping[] = {{0, 0, bytes.first(64)}, {1, 64, bytes.subspan(10064, 64)}};
  EXPECT_THROW(writer.AddSegments(skipping), Par2Error);
  const Par2Writer::Block beyond[] = {{3, 9990, bytes.subspan(0, 64)}};
  EXPECT_THROW(writer.AddSegments(beyond), Par2Error);
}

TEST(Par2Writer, SharesCoverEverySliceOnceAndSpareTheChecksumThread) {
  struct Case {
    std::int32_t recovery_segments;
    unsigned count;
    bool checksums;
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
  };
  const Case cases[] = {
      {1, 1, false, {{0, 16}}},
      {1, 1, true, {{0, 16}}},
      {1, 2, false, {{0, 8}, {8, 16}}},
      {1, 2, true, {{0, 2}, {2, 16}}},  // (16 + 12) / 2 = 14 each, 12 of them checksums
      {1, 4, true, {{0, 0}, {0, 2}, {2, 9}, {9, 16}}},
      {3, 2, true, {{0, 18}, {18, 48}}},
      {1, 40, false, {}},  // no more shares than slices
  };
  const SplitSet set(4 * 64000, 64000, 14);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.recovery_segments << " segments' worth, " << c.count << " shares");
    const Par2Writer writer(set.name, set.Layout(c.recovery_segments), set.Heads());
    const std::vector<Par2Share> shares = writer.Shares(c.count, c.checksums);
    if (c.expected.empty()) {
      EXPECT_EQ(shares.size(), 16u);
      continue;
    }
    ASSERT_EQ(shares.size(), c.expected.size());
    for (std::size_t i = 0; i < shares.size(); ++i) {
      EXPECT_EQ(shares[i].first, c.expected[i].first) << i;
      EXPECT_EQ(shares[i].end, c.expected[i].second) << i;
    }
  }
}

TEST(Par2Writer, RefusesBytesThatDoNotFitTheSet) {
  const SplitSet set(3 * 10000, 10000, 11);
  Par2Writer writer(set.name, set.Layout(1), set.Heads());
  const auto bytes = std::as_bytes(std::span(set.data));
  ScratchFolder dir;
  // Not complete yet.
  writer.Add(bytes.first(15000));
  EXPECT_THROW(writer.Write(SystemFileSystem(), dir.path()), Par2Error);
  EXPECT_TRUE(Names(dir.path()).empty());
  // A segment whose first bytes are not the head it was announced with.
  std::string changed = set.data.substr(15000);
  changed[20000 - 15000 + 5] ^= 1;
  EXPECT_THROW(writer.Add(std::as_bytes(std::span(changed))), Par2Error);
  Par2Writer complete(set.name, set.Layout(1), set.Heads());
  complete.Add(bytes);
  EXPECT_THROW(complete.Add(bytes.first(1)), Par2Error);
  // A segment's bytes out of order.
  Par2Writer skipping(set.name, set.Layout(1), set.Heads());
  skipping.AddChecksums(0, bytes.first(100));
  EXPECT_THROW(skipping.AddChecksums(200, bytes.subspan(200, 100)), Par2Error);
  skipping.AddChecksums(10000, bytes.subspan(10000, 100));  // another segment's start is fine
}

// Every file system call of writing and of repairing fails in turn.
TEST(Par2FaultInjection, NoTemporaryFileStaysAndNoSegmentChanges) {
  const SplitSet set(3 * 20000 + 11, 20000, 12);
  constexpr int kMaxCalls = 20000;
  for (const std::size_t memory : {std::size_t{kDefaultPar2Memory}, std::size_t{8192}}) {
    SCOPED_TRACE(memory == kDefaultPar2Memory ? "one pass" : "in stripes");
    int completed_at = 0;
    for (int n = 1; n < kMaxCalls && completed_at == 0; ++n) {
      SCOPED_TRACE(::testing::Message() << "writing, failing call " << n);
      ScratchFolder dir;
      set.WriteSegments(dir);
      testing::FaultyFileSystem fs(n);
      bool done = false;
      try {
        set.WritePar2(dir, 1, 1 << 20, memory, fs);
        done = true;
      } catch (const IoError& error) {
        EXPECT_FALSE(IsTemporary(FileNameOf(error.path()))) << ToUtf8(error.path());
      }
      if (!fs.failed()) completed_at = n;
      EXPECT_EQ(done, !fs.failed());
      EXPECT_TRUE(Temporaries(dir.path()).empty());
      // Both files or none.
      const bool index = Exists(dir / set.IndexName());
      const bool volume = Exists(dir / set.VolumeName(1));
      EXPECT_EQ(index, done);
      EXPECT_EQ(volume, done);
      for (std::size_t i = 0; i < set.parts.size(); ++i) EXPECT_TRUE(Untouched(set, dir, i));
    }
    EXPECT_GT(completed_at, 5);

    for (const bool index_lost : {false, true}) {
    SCOPED_TRACE(index_lost ? "the index lost: the volume describes the set" : "with the index");
    completed_at = 0;
    for (int n = 1; n < kMaxCalls && completed_at == 0; ++n) {
      SCOPED_TRACE(::testing::Message() << "repairing, failing call " << n);
      ScratchFolder dir, out;
      set.WriteSegments(dir);
      set.WritePar2(dir, 1);
      if (index_lost) std::filesystem::remove(std::filesystem::path(dir / set.IndexName()));
      Apply(set, dir, {Damage::BadSector, 1, 100});
      testing::FaultyFileSystem fs(n);
      std::vector<File> rebuilt;
      try {
        Par2Repair repair(fs, dir.path(), set.name, dir.path(), 1, memory);
        const Par2Verdict verdict = repair.Verify(Quiet());
        ASSERT_TRUE(verdict.repairable());
        const std::size_t damaged[] = {1};
        rebuilt = repair.Rebuild(damaged, out.path(), Quiet());
      } catch (const IoError& error) {
        EXPECT_FALSE(IsTemporary(FileNameOf(error.path()))) << ToUtf8(error.path());
      }
      if (!fs.failed()) {
        completed_at = n;
        ASSERT_EQ(rebuilt.size(), 1u);
        rebuilt[0].Abandon();  // closed first: Windows shares it with no reader
        EXPECT_EQ(ReadBytes(rebuilt[0].path()), set.parts[1]);
        std::filesystem::remove(std::filesystem::path(rebuilt[0].path()));
      } else if (!rebuilt.empty()) {
        // A call that failed was not one the result depends on (a
        // listing's extra entry, a deletion): the result still holds.
        rebuilt[0].Abandon();
        EXPECT_EQ(ReadBytes(rebuilt[0].path()), set.parts[1]);
        std::filesystem::remove(std::filesystem::path(rebuilt[0].path()));
      }
      EXPECT_TRUE(Temporaries(out.path()).empty());
      EXPECT_TRUE(Temporaries(dir.path()).empty());
      for (std::size_t i = 0; i < set.parts.size(); ++i) {
        if (i != 1) {
          EXPECT_TRUE(Untouched(set, dir, i));
        }
      }
    }
    EXPECT_GT(completed_at, 5);
    }
  }
}

// A view that asks to stop at its n-th pump.
class CancelAt final : public ProgressView {
 public:
  explicit CancelAt(int n) : n_(n) {}
  void ClearList() override {}
  void AddToList(const std::wstring&) override {}
  void SetMax(std::int64_t) override {}
  void SetPosition(std::int64_t) override {}
  void Update() override {}
  void ProcessMessages() override { ++pumps; }
  bool CancelRequested() override { return pumps >= n_; }
  int pumps = 0;

 private:
  int n_;
};

// The view asked to stop at every pump in turn, through every stage: the
// packets read, the segments checked, the matrix inverted, the rows summed
// and written, the results' MD5 taken. Each run leaves with
// OperationCancelled, no temporary file and the set as it was, until the
// stop comes too late and the repair completes.
TEST(Par2Repair, AStopAtAnyPumpLeavesTheSetAsItWas) {
  const SplitSet set(4 * 64000 + 7, 64000, 21);
  for (const std::size_t memory : {std::size_t{kDefaultPar2Memory}, std::size_t{8192}}) {
    SCOPED_TRACE(memory == kDefaultPar2Memory ? "one pass" : "in stripes");
    int completed_at = 0;
    for (int n = 1; n < 100000 && completed_at == 0; ++n) {
      SCOPED_TRACE(n);
      ScratchFolder dir, out;
      set.WriteSegments(dir);
      set.WritePar2(dir, 2);
      Apply(set, dir, {Damage::Delete, 1});
      Apply(set, dir, {Damage::BadSector, 3, 5000});
      const std::vector<std::wstring> before = Names(dir.path());
      CancelAt view(n);
      std::vector<File> rebuilt;
      try {
        Par2Repair repair(SystemFileSystem(), dir.path(), set.name, dir.path(), 2, memory);
        const Par2Verdict& verdict = repair.Verify(view);
        ASSERT_TRUE(verdict.repairable());
        const std::size_t damaged[] = {1, 3};
        rebuilt = repair.Rebuild(damaged, out.path(), view);
        completed_at = n;
      } catch (const OperationCancelled&) {
      }
      EXPECT_TRUE(Temporaries(dir.path()).empty());
      EXPECT_EQ(Names(dir.path()), before);
      for (const std::size_t i : {0u, 2u, 4u}) EXPECT_TRUE(Untouched(set, dir, i));
      if (completed_at != 0) {
        ASSERT_EQ(rebuilt.size(), 2u);
        for (File& file : rebuilt) file.Abandon();
        EXPECT_EQ(ReadBytes(rebuilt[0].path()), set.parts[1]);
        EXPECT_EQ(ReadBytes(rebuilt[1].path()), set.parts[3]);
      } else {
        EXPECT_TRUE(Names(out.path()).empty());
      }
    }
    // Every stage pumps: the reading, the check, the inversion (32 rows),
    // the sums and the MD5 of the two results.
    EXPECT_GT(completed_at, 40);
  }
}

// Recovery slices that agree with their own checksums but not with the
// set: the rebuilt file does not give its MD5, which is said by its name,
// and nothing stays behind.
TEST(Par2Repair, RecoverySlicesThatRebuildOtherBytesAreAMismatch) {
  const SplitSet set(3 * 64000 + 11, 64000, 22);
  ScratchFolder dir, out;
  set.WriteSegments(dir);
  set.WritePar2(dir, 1);
  const std::wstring volume = dir / set.VolumeName(1);
  std::string bytes = ReadBytes(volume);
  // Every recovery slice's data changed and its checksum made anew.
  const std::string_view type("PAR 2.0\0RecvSlic", 16);
  for (std::size_t at = bytes.find(type); at != std::string::npos; at = bytes.find(type, at + 1)) {
    const std::size_t packet = at - 48;
    const auto length = static_cast<std::size_t>(par2::LoadLe(bytes, packet + 8, 8));
    bytes[packet + 64 + 4 + 10] = static_cast<char>(bytes[packet + 64 + 4 + 10] ^ 0x33);
    const Md5Digest md5 = Md5Of(std::as_bytes(std::span(bytes.data() + packet + 32, length - 32)));
    std::memcpy(bytes.data() + packet + 16, md5.data(), md5.size());
  }
  WriteBytes(volume, bytes);
  Apply(set, dir, {Damage::Delete, 2});
  Par2Repair repair(SystemFileSystem(), dir.path(), set.name, dir.path());
  const Par2Verdict& verdict = repair.Verify(Quiet());
  ASSERT_TRUE(verdict.repairable());
  const std::size_t lost[] = {2};
  try {
    repair.Rebuild(lost, out.path(), Quiet());
    ADD_FAILURE() << "a mismatch was handed over";
  } catch (const Par2Mismatch& mismatch) {
    EXPECT_EQ(mismatch.file(), SegmentName(set.name, 2));
  }
  EXPECT_TRUE(Names(out.path()).empty());
}

}  // namespace
}  // namespace parcella
