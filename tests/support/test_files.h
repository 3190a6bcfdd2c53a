// Helpers for tests that work on real files in a folder of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/work/progress_view.h"

namespace parcella::testing {

// A fresh folder for one test, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's path with a trailing separator, as the program keeps folders.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// `size` bytes that differ from block to block, so a misplaced block shows.
std::string Pattern(std::size_t size, unsigned seed = 1);

void WriteBytes(const std::wstring& path, const std::string& bytes);
// Adds `bytes` at the end of the file, as another program may meanwhile.
void AppendBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
std::int64_t SizeOf(const std::wstring& path);
void MakeSparse(const std::wstring& path, std::int64_t size);
void SetReadOnly(const std::wstring& path, bool read_only);
// False where the user may write read-only files anyway (root on Linux, and
// Wine run as root); tests of read-only behaviour skip there.
bool ReadOnlyFilesAreProtected();

// A file's modification time as the system itself reports and sets it (not
// through the engine's port): 100 ns steps on Windows, nanoseconds on Linux.
FileTime ModifiedTimeOf(const std::wstring& path);
void SetModifiedTime(const std::wstring& path, const FileTime& time);

// File names in the folder, sorted.
std::vector<std::wstring> Names(const std::wstring& folder);

// Turns a path written with "\" into this platform's form.
std::wstring Native(std::wstring path);

// The value of the environment variable `name`; empty when it is not set.
std::wstring FromEnvironment(const char* name);
// The same for a folder, with a separator at its end.
std::wstring FolderFromEnvironment(const char* name);
// Sets the environment variable `name` for this process and the processes
// it starts.
void SetEnvironment(const char* name, const std::wstring& value);

// Records what the engines report; `on_block` runs inside ProcessMessages.
class RecordingView final : public ProgressView {
 public:
  void ClearList() override { list.clear(), ++clears; }
  void AddToList(const std::wstring& name) override { list.push_back(name); }
  void SetMax(std::int64_t total) override { max = total; }
  void SetPosition(std::int64_t done) override { positions.push_back(done); }
  void Update() override { ++updates; }
  void ProcessMessages() override {
    ++pumps;
    if (on_block) on_block();
  }
  bool CancelRequested() override { return cancel; }

  std::vector<std::wstring> list;
  std::vector<std::int64_t> positions;
  std::int64_t max = -1;
  int clears = 0, updates = 0, pumps = 0;
  std::function<void()> on_block;
  bool cancel = false;  // asked after each block's ProcessMessages
};

}  // namespace parcella::testing

namespace parcella {

// How a failing test shows a time: seconds and nanoseconds since 1970.
inline void PrintTo(const FileTime& time, std::ostream* out) {
  *out << time.seconds << "s+" << time.nanoseconds << "ns";
}

}  // namespace parcella
