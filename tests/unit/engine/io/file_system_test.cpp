#include "engine/io/file_system.h"

#include <gtest/gtest.h>

#include "support/in_english.h"

namespace parcella {
namespace {

// The two errors the engine words itself, rather than the system: in the
// language the program was started in.
TEST(FileSystem, DescribeErrorSpeaksTheProgramsLanguage) {
  const IoError fifo = IoError::NotARegularFile(L"a.sha256", false);
  const SourceChanged changed(L"film.mkv");
#ifdef _WIN32
  const std::wstring german_fifo = L"a.sha256:\rDas ist keine reguläre Datei, sondern ein Ordner, ein Gerät oder eine Pipe.";
  const std::wstring english_fifo = L"a.sha256:\rThis is not a regular file but a folder, a device or a pipe.";
#else
  const std::wstring german_fifo = L"a.sha256: keine reguläre Datei (ein Ordner, ein Gerät, eine FIFO oder ein Socket)";
  const std::wstring english_fifo = L"a.sha256: not a regular file (a directory, device, FIFO or socket)";
#endif
  EXPECT_EQ(DescribeError(fifo), german_fifo);
  EXPECT_EQ(DescribeError(changed), L"Die Datei film.mkv wurde während des Splittens geändert.");
  const testing::InEnglish english;
  EXPECT_EQ(DescribeError(fifo), english_fifo);
  EXPECT_EQ(DescribeError(changed), L"The file film.mkv was changed while it was being split.");
  // What the engine says in its exceptions for a log stays as it is.
  EXPECT_STREQ(changed.what(), "changed while it was split: film.mkv");
}

}  // namespace
}  // namespace parcella
