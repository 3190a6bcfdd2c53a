// Digests of whole files on the worker team: every file's digest by the
// number Add gave it, whatever order the jobs finish in; a file that cannot
// be read fails its own job only; the digests go away without waiting for
// what is still queued.
#include "engine/work/file_digests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/io/file_system.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Pattern;
using testing::ScratchFolder;
using testing::WriteBytes;

Sha256Digest DigestOf(std::string_view data) {
  Sha256 hash;
  hash.Update(std::as_bytes(std::span(data)));
  return hash.Finish();
}

TEST(FileDigests, DigestEveryFileWhateverOrderTheyFinishIn) {
  ScratchFolder dir;
  std::vector<std::string> contents;
  FileDigests digests(SystemFileSystem(), 3);
  std::vector<std::size_t> jobs;
  for (unsigned i = 0; i < 12; ++i) {
    contents.push_back(Pattern(i % 3 == 0 ? 3 * 1048576 + i : 1000 * i, i));
    const std::wstring path = dir / (L"f" + std::to_wstring(i));
    WriteBytes(path, contents.back());
    jobs.push_back(digests.Add(path));
  }
  const std::size_t missing = digests.Add(dir / L"missing");
  EXPECT_EQ(jobs.front(), 0u);
  EXPECT_EQ(missing, 12u);
  // Polling never waits, and a job that is done gives its digest.
  while (!digests.TryGet(jobs.back())) std::this_thread::yield();
  EXPECT_EQ(*digests.TryGet(jobs.back()), DigestOf(contents.back()));
  std::optional<Sha256Digest> first;
  while (!(first = digests.WaitFor(jobs.front(), std::chrono::milliseconds(1)))) {
  }
  EXPECT_EQ(*first, DigestOf(contents.front()));
  for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(digests.Get(jobs[i]), DigestOf(contents[i]));
  EXPECT_THROW(digests.Get(missing), IoError);
  EXPECT_THROW(digests.TryGet(missing), IoError);
}

TEST(FileDigests, StopWithJobsStillQueued) {
  ScratchFolder dir;
  WriteBytes(dir / L"big", Pattern(8 * 1048576));
  {
    FileDigests digests(SystemFileSystem(), 1);
    for (int i = 0; i < 50; ++i) digests.Add(dir / L"big");
  }  // returns without hashing 400 MiB
  SUCCEED();
}

}  // namespace
}  // namespace parcella
