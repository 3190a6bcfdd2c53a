#include "app/main_form.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#endif

#include "engine/companion/checksum_file.h"
#include "engine/io/file_system.h"
#include "engine/set/segment_set.h"
#include "engine/io/text.h"
#include "support/form_start.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Exists;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::SizeOf;
using testing::WriteBytes;

using testing::Start;

TEST(MainForm, FirstStartWithoutSettings) {
  Start s;
  s.form.FormCreate(L"");
  EXPECT_EQ(s.holders.SizeText(), L"0");
  EXPECT_EQ(s.holders.UnitIndex(), 1);
  EXPECT_EQ(s.form.Targetpath, L"");
  EXPECT_EQ(s.form.Tmpname, s.temp / L"Tempdatei.xyz");
  EXPECT_EQ(s.form.Dateiname, L"");
  EXPECT_EQ(s.host.terminations, 0);
  s.form.FormDestroy();
  EXPECT_EQ(s.IniText(), "[Einstellungen]\nGroesse=0\nMByte=1\nZielverzeichnis=\n");
}

TEST(MainForm, LoadsTheSettingsIntoTheirHolders) {
  Start s;
  s.Settings("Groesse=-5\nMByte=-3\nZielverzeichnis=X\n");
  s.form.FormCreate(L"");
  EXPECT_EQ(s.holders.SizeText(), L"-5");
  EXPECT_EQ(s.holders.UnitIndex(), -1);
  EXPECT_EQ(s.form.Targetpath, std::wstring(L"X") + kSeparator);  // a folder ends in a separator
  s.holders.SetSizeText(L"");  // an emptied size field is stored as 0
  s.form.FormDestroy();
  // Only the value that changed is written; the others mean to the program
  // what they say as written, and stay so.
  EXPECT_EQ(s.IniText(), "[Einstellungen]\nGroesse=0\nMByte=-3\nZielverzeichnis=X\n");
}

TEST(MainForm, UnattendedSplitUsesTheStoredSettings) {
  Start s;
  s.Settings("Groesse=10\nMByte=0\n");
  const std::string data = Pattern(25000);
  WriteBytes(s.files / L"bericht.pdf", data);
  s.form.FormCreate(s.files / L"bericht.pdf");
  EXPECT_EQ(s.host.signals, 0);
  EXPECT_EQ(s.host.terminations, 1);
  EXPECT_EQ(Names(s.files.path()),
            (std::vector<std::wstring>{L"bericht.pdf", L"bericht.pdf.001", L"bericht.pdf.002",
                                       L"bericht.pdf.003", L"bericht.pdf.sha256"}));
  EXPECT_EQ(SizeOf(s.files / L"bericht.pdf.001"), 10240);
  EXPECT_EQ(SizeOf(s.files / L"bericht.pdf.002"), 10240);
  EXPECT_EQ(SizeOf(s.files / L"bericht.pdf.003"), 4520);
  s.form.FormDestroy();  // unchanged settings written back
  EXPECT_EQ(s.IniText(), "[Einstellungen]\nGroesse=10\nMByte=0\nZielverzeichnis=\n");
}

TEST(MainForm, UnattendedSplitIntoTheTargetFolder) {
  Start s;
  ScratchFolder target;
  s.Settings("Groesse=1\nMByte=1\nZielverzeichnis=" + ToUtf8(target.path()) + "\n");
  WriteBytes(s.files / L"a.bin", Pattern(3 * 1048576 + 1));
  s.form.FormCreate(s.files / L"a.bin");
  EXPECT_EQ(s.host.signals, 0);
  EXPECT_EQ(Names(target.path()).size(), 5u);  // with the checksum file
  EXPECT_EQ(Names(s.files.path()), std::vector<std::wstring>{L"a.bin"});
}

TEST(MainForm, UnattendedSplitRefusesBadSettingsBeforeTouchingAnything) {
  const char* cases[] = {
      "Groesse=10\nMByte=-1\n",       // no unit
      "Groesse=0\nMByte=0\n",         // no size
      "Groesse=-5\nMByte=1\n",
      "MByte=1\n",                    // first start: the size field's 0
      "Groesse=2048\nMByte=1\n",      // segments above 2147483647 bytes
      "Groesse=2097152\nMByte=0\n",
      "Groesse=1\nMByte=0\n",         // 100 segments of 1 KiB
  };
  for (const char* settings : cases) {
    SCOPED_TRACE(settings);
    Start s;
    s.Settings(settings);
    WriteBytes(s.files / L"a.bin", Pattern(100 * 1024));
    WriteBytes(s.files / L"a.bin.001", "old segment");
    s.form.FormCreate(s.files / L"a.bin");
    EXPECT_EQ(s.host.signals, 1);
    EXPECT_EQ(s.host.terminations, 1);
    EXPECT_EQ(Names(s.files.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.001"}));
    EXPECT_EQ(ReadBytes(s.files / L"a.bin.001"), "old segment");
  }
  Start s;  // 99 segments are fine
  s.Settings("Groesse=1\nMByte=0\n");
  WriteBytes(s.files / L"a.bin", Pattern(99 * 1024));
  s.form.FormCreate(s.files / L"a.bin");
  EXPECT_EQ(s.host.signals, 0);
  // with the checksum file; segments of 1 KiB are too small for recovery
  // data, so the default writes none
  EXPECT_EQ(Names(s.files.path()).size(), 101u);
}

TEST(MainForm, UnattendedSplitOfAMissingFileRaises) {
  Start s;
  s.Settings("Groesse=10\nMByte=0\n");
  EXPECT_THROW(s.form.FormCreate(s.files / L"missing.bin"), IoError);
  EXPECT_EQ(s.host.signals, 0);
  EXPECT_EQ(s.host.terminations, 0);  // the window stays open
}

TEST(MainForm, UnattendedMergeRestoresAndRemovesTheSet) {
  for (const wchar_t* given : {L"movie.avi.001", L"movie.avi.003"}) {
    Start s;
    const std::string data = Pattern(25000);
    WriteBytes(s.files / L"movie.avi.001", data.substr(0, 10240));
    WriteBytes(s.files / L"movie.avi.002", data.substr(10240, 10240));
    WriteBytes(s.files / L"movie.avi.003", data.substr(20480));
    WriteBytes(s.files / L"movie.avi", "an older movie.avi");
    WriteBytes(s.files / L"other.avi.001", "not ours");
    s.form.FormCreate(s.files / given);
    EXPECT_EQ(s.host.signals, 0);
    EXPECT_EQ(s.host.terminations, 1);
    EXPECT_EQ(ReadBytes(s.files / L"movie.avi"), data);
    EXPECT_EQ(Names(s.files.path()), (std::vector<std::wstring>{L"movie.avi", L"other.avi.001"}));
  }
}

TEST(MainForm, UnattendedMergeChecksTheChecksumFileAndDeletesItWithTheSet) {
  const std::string data = Pattern(25000);
  auto checksums = [&](const std::string& second) {
    std::vector<ChecksumEntry> entries;
    for (int i = 1; i <= 3; ++i) {
      Sha256 hash;
      const std::string part = i == 2 ? second : data.substr(static_cast<std::size_t>(i - 1) * 10240, 10240);
      hash.Update(std::as_bytes(std::span(part)));
      entries.push_back({L"movie.avi" + SegmentExtension(i), hash.Finish()});
    }
    return FormatChecksums(entries);
  };
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "intact");
    Start s;
    WriteBytes(s.files / L"movie.avi.001", data.substr(0, 10240));
    WriteBytes(s.files / L"movie.avi.002", data.substr(10240, 10240));
    WriteBytes(s.files / L"movie.avi.003", data.substr(20480));
    WriteBytes(s.files / L"movie.avi.sha256", checksums(damaged ? Pattern(10240, 4) : data.substr(10240, 10240)));
    WriteBytes(s.files / L"movie.avi", "an older movie.avi");
    const auto before = Names(s.files.path());
    s.form.FormCreate(s.files / L"movie.avi.003");
    EXPECT_EQ(s.host.terminations, 1);
    if (damaged) {
      EXPECT_EQ(s.host.refusals,
                std::vector<std::wstring>{L"Das Segment movie.avi.002 ist beschädigt (Prüfsumme stimmt nicht)."});
      EXPECT_EQ(s.host.signals, 1);
      EXPECT_EQ(Names(s.files.path()), before);
      EXPECT_EQ(ReadBytes(s.files / L"movie.avi"), "an older movie.avi");
    } else {
      EXPECT_TRUE(s.host.refusals.empty());
      EXPECT_EQ(s.host.signals, 0);
      EXPECT_EQ(Names(s.files.path()), std::vector<std::wstring>{L"movie.avi"});
      EXPECT_EQ(ReadBytes(s.files / L"movie.avi"), data);
    }
  }
}

TEST(MainForm, UnattendedMergeRefusesABrokenSetAndChangesNothing) {
  struct Case {
    std::vector<std::pair<const wchar_t*, std::size_t>> files;
    std::string settings;
  };
  const Case cases[] = {
      {{{L"m.avi.001", 10}, {L"m.avi.003", 4}}, ""},                     // a gap
      {{{L"m.avi.001", 10}, {L"m.avi.002", 4}, {L"m.avi.0ab", 1}}, ""},  // a stray match
      {{{L"m.avi.001", 4}, {L"m.avi.002", 10}}, ""},                     // sizes of no split
      {{{L"m.avi.001", 10}, {L"m.avi.002", 4}}, "Zielverzeichnis=elsewhere\\\n"},  // looked for there
  };
  for (const Case& c : cases) {
    Start s;
    s.Settings(c.settings);
    for (const auto& [name, size] : c.files) WriteBytes(s.files / name, Pattern(size));
    const auto before = Names(s.files.path());
    s.form.FormCreate(s.files / L"m.avi.001");
    EXPECT_EQ(s.host.signals, 1);
    EXPECT_EQ(s.host.terminations, 1);
    EXPECT_EQ(Names(s.files.path()), before);
  }
}

#ifndef _WIN32
// Names as the Linux file system holds them: bytes, read and written without
// any conversion.
void WriteRaw(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::string ReadRaw(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(missing)";
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

std::vector<std::string> RawNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* d = dir != nullptr ? ::readdir(dir) : nullptr) {
    if (d->d_name[0] != '.') names.emplace_back(d->d_name);
  }
  if (dir != nullptr) ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A name that is not UTF-8 is split and restored under its own bytes, and
// the file whose name holds a real U+FFFD beside it is left alone.
TEST(MainForm, UnattendedModeKeepsNamesThatAreNotUtf8) {
  ScratchFolder files;
  const std::string folder = ToNativeName(files.path());
  const std::string name = "caf\xE9.bin";
  const std::string look_alike = "caf\xEF\xBF\xBD.bin";
  const std::string data = Pattern(25000);
  WriteRaw(folder + name, data);
  WriteRaw(folder + look_alike, "another file");
  {
    Start s;
    s.Settings("Groesse=10\nMByte=0\n");
    s.form.FormCreate(files.path() + FromNativeName(name));
    EXPECT_EQ(s.host.signals, 0);
    s.form.FormDestroy();
  }
  EXPECT_EQ(RawNames(folder), (std::vector<std::string>{name, name + ".001", name + ".002", name + ".003",
                                                        name + ".sha256", look_alike}));
  // The checksum file names the segments by their own bytes, as sha256sum does.
  EXPECT_NE(ReadRaw(folder + name + ".sha256").find("  " + name + ".001\n"), std::string::npos);
  EXPECT_EQ(ReadRaw(folder + name + ".001") + ReadRaw(folder + name + ".002") + ReadRaw(folder + name + ".003"),
            data);

  ASSERT_EQ(::unlink((folder + name).c_str()), 0);
  {
    Start s;
    s.form.FormCreate(files.path() + FromNativeName(name + ".002"));
    EXPECT_EQ(s.host.signals, 0);
    s.form.FormDestroy();
  }
  EXPECT_EQ(RawNames(folder), (std::vector<std::string>{name, look_alike}));
  EXPECT_EQ(ReadRaw(folder + name), data);
  EXPECT_EQ(ReadRaw(folder + look_alike), "another file");
}
#endif


// Escape and "Ja" in the briefly shown window, or Ctrl+C, at the first, a
// middle and the last block, and for a merge also during the flush that
// follows: the run leaves as OperationCancelled (the window ends the
// program with its own exit status) and leaves nothing half-done; above
// all, the unattended merge deletes no segment.
TEST(MainForm, UnattendedRunsStopWhenCancelled) {
  const std::string data = Pattern(5 * 1048576 + 1000);
  for (const bool merge : {false, true}) {
    // 2 MiB segments: the split copies 6 blocks, the merge 8 (one empty
    // read after each full segment) and then, once its file is on the
    // device, looks for a cancel that came meanwhile.
    const int blocks = merge ? 8 : 6;
    std::vector<int> stops{1, blocks / 2, blocks};
    if (merge) stops.push_back(blocks + 1);
    for (const int at : stops) {
      SCOPED_TRACE(::testing::Message() << (merge ? "merge" : "split") << ", block " << at);
      Start s;
      s.Settings("Groesse=2\nMByte=1\n");
      const std::wstring source = s.files / L"data.bin";
      std::vector<std::wstring> before{L"data.bin"};
      if (merge) {
        for (int i = 0; i < 3; ++i) {
          WriteBytes(source + L".00" + std::to_wstring(i + 1), data.substr(i * 2097152, 2097152));
          before.push_back(L"data.bin.00" + std::to_wstring(i + 1));
        }
        WriteBytes(source, "older");
      } else {
        WriteBytes(source, data);
      }
      s.view.on_block = [&] { s.view.cancel = s.view.pumps == at; };
      EXPECT_THROW(s.form.FormCreate(merge ? source + L".001" : source), OperationCancelled);
      EXPECT_EQ(s.view.pumps, at);
      EXPECT_EQ(s.host.signals, 0);
      EXPECT_EQ(s.host.terminations, 0);
      EXPECT_EQ(Names(s.files.path()), before);
      EXPECT_EQ(ReadBytes(source), merge ? "older" : data);
      if (merge) {
        EXPECT_EQ(ReadBytes(source + L".003"), data.substr(2 * 2097152));
      }
    }
  }
}

}  // namespace
}  // namespace parcella
