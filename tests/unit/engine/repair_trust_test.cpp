// Recovery data is outside input: whatever else it describes, a repair
// writes only the set's own segments, the checksum file has the last word
// on what the set is, and a refusal, whichever check it comes from,
// changes nothing on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/run_texts.h"
#include "engine/hash/md5.h"
#include "engine/io/text.h"
#include "engine/operations.h"
#include "engine/set/segment_set.h"
#include "support/form_start.h"
#include "support/test_files.h"

namespace parcella {
namespace {

namespace fs = std::filesystem;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::RecordingView;
using testing::ScratchFolder;
using testing::WriteBytes;

constexpr std::int32_t kSegment = 20000;

// 12 segments of 20000 bytes and a shorter last one, with the checksum
// file and the default recovery data; the source is removed.
std::string SplitDefault(const std::wstring& folder, unsigned seed = 4) {
  const std::string data = Pattern(12 * kSegment + 777, seed);
  WriteBytes(folder + L"r.bin", data);
  RecordingView view;
  EXPECT_FALSE(RunSplit(SplitRequest{folder + L"r.bin", kSegment}, view, SystemFileSystem()).refusal);
  fs::remove(fs::path(folder + L"r.bin"));
  return data;
}

std::wstring Segment(const ScratchFolder& dir, int n) { return dir / (L"r.bin" + SegmentExtension(n)); }

void RemovePar2(const ScratchFolder& dir) {
  for (const std::wstring& name : Names(dir.path())) {
    if (name.ends_with(L".par2")) fs::remove(fs::path(dir / name));
  }
}

bool HavePar2Tool() { return std::system("par2 --version >/dev/null 2>&1") == 0; }

// `par2 create` in `dir` with ARGUMENTS (shell words): recovery data as a
// user or another tool makes it, in place of the set's own.
void Par2Create(const ScratchFolder& dir, const std::string& arguments) {
  RemovePar2(dir);
  const std::string command = "cd '" + ToNativeName(dir.path()) + "' && par2 create -q -q -b100 -r30 -n1 r.bin.par2 " +
                              arguments + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

using Snapshot = std::map<std::wstring, std::string>;
Snapshot Take(const ScratchFolder& dir) {
  Snapshot files;
  for (const std::wstring& name : Names(dir.path())) files[name] = ReadBytes(dir / name);
  return files;
}

// Each recovery slice of every volume in `dir` changed, its packet's hash
// made to fit again: self-consistent recovery data that is wrong.
void ForgeRecoverySlices(const ScratchFolder& dir) {
  const std::string type("PAR 2.0\0RecvSlic", 16);
  for (const std::wstring& name : Names(dir.path())) {
    if (!name.starts_with(L"r.bin.vol")) continue;
    std::string bytes = ReadBytes(dir / name);
    for (std::size_t at = 0; at + 64 <= bytes.size();) {
      std::uint64_t length = 0;
      for (int i = 7; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(bytes[at + 8 + i]);
      if (bytes.compare(at + 48, 16, type) == 0) {
        bytes[at + 64 + 4 + 100] ^= 0x21;
        const Md5Digest hash = Md5Of(std::as_bytes(std::span(bytes.data() + at + 32, length - 32)));
        for (int i = 0; i < 16; ++i) bytes[at + 16 + i] = static_cast<char>(hash[i]);
      }
      at += length;
    }
    WriteBytes(dir / name, bytes);
  }
}

// Copies the recovery data of another version of r.bin over the set's.
void OtherVersionsRecoveryData(const ScratchFolder& dir) {
  ScratchFolder other;
  SplitDefault(other.path(), 9);
  RemovePar2(dir);
  for (const std::wstring& name : Names(other.path())) {
    if (name.ends_with(L".par2")) fs::copy_file(fs::path(other / name), fs::path(dir / name));
  }
}

// Recovery data that describes more than the set: the set is restored and
// nothing else is written, renamed or deleted.
TEST(RecoveryTrust, OnlyTheSetsOwnSegmentsAreRebuilt) {
  if (!HavePar2Tool()) GTEST_SKIP() << "no par2 tool here";
  struct Case {
    const char* what;
    std::function<void(const ScratchFolder&)> prepare;  // before the segment goes
    bool checksums;
    std::map<std::wstring, std::string> kept;  // files that must stay as they are
  };
  const Case cases[] = {
      // A user protected the whole folder, then edited a note in it.
      {"a folder protected with *, a file edited since",
       [](const ScratchFolder& d) {
         WriteBytes(d / L"notes.txt", "first notes\n");
         Par2Create(d, "r.bin.0* notes.txt");
         WriteBytes(d / L"notes.txt", "notes, edited\n");
       },
       true, {{L"notes.txt", "notes, edited\n"}}},
      {"the same without a checksum file",
       [](const ScratchFolder& d) {
         WriteBytes(d / L"notes.txt", "first notes\n");
         Par2Create(d, "r.bin.0* notes.txt");
         WriteBytes(d / L"notes.txt", "notes, edited\n");
         fs::remove(fs::path(d / L"r.bin.sha256"));
       },
       false, {{L"notes.txt", "notes, edited\n"}}},
      // Self-consistent data that adds a segment and its own checksum file.
      {"a forged extra segment and checksum file",
       [](const ScratchFolder& d) {
         const std::string checksums = ReadBytes(d / L"r.bin.sha256");
         WriteBytes(d / L"r.bin.014", "attacker's text\n");
         WriteBytes(d / L"r.bin.sha256", "forged\n");
         Par2Create(d, "r.bin.0* r.bin.sha256");
         fs::remove(fs::path(d / L"r.bin.014"));
         WriteBytes(d / L"r.bin.sha256", checksums);
       },
       true, {}},
      // Without a checksum file the short .013 ends the set.
      {"a forged extra segment, no checksum file",
       [](const ScratchFolder& d) {
         fs::remove(fs::path(d / L"r.bin.sha256"));
         WriteBytes(d / L"r.bin.014", "attacker's text\n");
         Par2Create(d, "r.bin.0*");
         fs::remove(fs::path(d / L"r.bin.014"));
       },
       false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::string data = SplitDefault(dir.path());
    c.prepare(dir);
    const std::string checksums = c.checksums ? ReadBytes(dir / L"r.bin.sha256") : "";
    fs::remove(fs::path(Segment(dir, 5)));
    RecordingView view;
    const MergeResult merged =
        RunMerge(MergeRequest{Segment(dir, 2), L"", AfterMerge::KeepSet}, view, SystemFileSystem());
    ASSERT_FALSE(merged.refusal) << static_cast<int>(merged.refusal->kind);
    EXPECT_EQ(merged.rebuilt, std::vector<std::wstring>{L"r.bin.005"});
    EXPECT_EQ(ReadBytes(dir / L"r.bin"), data);
    EXPECT_FALSE(fs::exists(fs::path(Segment(dir, 14))));
    if (c.checksums) {
      EXPECT_EQ(ReadBytes(dir / L"r.bin.sha256"), checksums);
    }
    for (const auto& [name, bytes] : c.kept) EXPECT_EQ(ReadBytes(dir / name), bytes) << ToUtf8(name);
  }
}

// Whichever check refuses, it refuses before the first rebuilt segment
// takes its name: every file beside the set is as it was.
TEST(RecoveryTrust, ARefusalChangesNothingOnDisk) {
  struct Case {
    const char* what;
    std::function<void(const ScratchFolder&)> spoil;
    SetRefusal::Kind kind;
    std::wstring segment;
  };
  const auto cut_short = [](const ScratchFolder& d, int n) { fs::resize_file(fs::path(Segment(d, n)), 5000); };
  const Case cases[] = {
      {"a garbled checksum line, another version's recovery data, a segment cut short",
       [&](const ScratchFolder& d) {
         std::string text = ReadBytes(d / L"r.bin.sha256");
         text[text.find('\n') + 3] = 'x';
         WriteBytes(d / L"r.bin.sha256", text);
         OtherVersionsRecoveryData(d);
         cut_short(d, 12);
       },
       SetRefusal::Kind::Malformed, L""},
      {"a checksum file listing .001 to .011, another version's recovery data, a segment cut short",
       [&](const ScratchFolder& d) {
         const std::string text = ReadBytes(d / L"r.bin.sha256");
         std::size_t at = 0;
         // The record of the source's time, then the lines of .001 to .011.
         for (int line = 0; line < 12; ++line) at = text.find('\n', at) + 1;
         WriteBytes(d / L"r.bin.sha256", text.substr(0, at));
         OtherVersionsRecoveryData(d);
         cut_short(d, 12);
       },
       SetRefusal::Kind::NotListed, L"r.bin.012"},
      {"self-consistent recovery slices that are wrong",
       [](const ScratchFolder& d) {
         ForgeRecoverySlices(d);
         fs::remove(fs::path(Segment(d, 6)));
       },
       SetRefusal::Kind::WrongRecovery, L"r.bin.006"},
      {"the same without a checksum file",
       [](const ScratchFolder& d) {
         ForgeRecoverySlices(d);
         fs::remove(fs::path(d / L"r.bin.sha256"));
         fs::remove(fs::path(Segment(d, 6)));
       },
       SetRefusal::Kind::WrongRecovery, L"r.bin.006"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    SplitDefault(dir.path());
    c.spoil(dir);
    const Snapshot before = Take(dir);
    RecordingView view;
    const MergeResult merged =
        RunMerge(MergeRequest{Segment(dir, 2), L"", AfterMerge::DeleteSet}, view, SystemFileSystem());
    ASSERT_TRUE(merged.refusal);
    ASSERT_EQ(merged.refusal->kind, Refusal::Kind::Companion);
    EXPECT_EQ(merged.refusal->companion->kind, c.kind);
    if (!c.segment.empty()) {
      EXPECT_EQ(merged.refusal->companion->segment, c.segment);
    }
    EXPECT_EQ(Take(dir), before);
  }
}

// Wrong recovery data is named as such, in the program's German.
TEST(RecoveryTrust, WrongRecoveryDataIsNamedInTheRefusal) {
  Refusal refusal;
  refusal.kind = Refusal::Kind::Companion;
  refusal.companion = SetRefusal{SetRefusal::Kind::WrongRecovery, L"r.bin.006", L"r.bin.par2", 0};
  EXPECT_EQ(RefusalText(refusal),
            L"Die Wiederherstellungsdaten r.bin.par2 ergeben für das Segment r.bin.006 nicht die Daten, die sie "
            L"selbst dafür angeben. Es wurde nichts ersetzt.");
  EXPECT_TRUE(Explained(refusal));
}

// The unattended merge names each segment it rebuilt for whoever started
// it; the run still ends as a success.
TEST(RecoveryTrust, TheUnattendedMergeNamesTheRebuiltSegments) {
  testing::Start s;
  const std::string data = Pattern(12 * kSegment + 777, 4);
  WriteBytes(s.files / L"r.bin", data);
  RecordingView view;
  ASSERT_FALSE(RunSplit(SplitRequest{s.files / L"r.bin", kSegment}, view, SystemFileSystem()).refusal);
  fs::remove(fs::path(s.files / L"r.bin"));
  fs::remove(fs::path(s.files / L"r.bin.sha256"));
  fs::remove(fs::path(s.files / L"r.bin.004"));
  s.form.FormCreate(s.files / L"r.bin.001");
  EXPECT_EQ(s.host.signals, 0);
  EXPECT_EQ(s.host.rebuilt, std::vector<std::wstring>{RebuiltText({L"r.bin.004"})});
  EXPECT_EQ(ReadBytes(s.files / L"r.bin"), data);
}

}  // namespace
}  // namespace parcella
