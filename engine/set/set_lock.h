// One run at a time on a segment set. A split, a merge or a verification
// holds the lock of its set for as long as it works, so that a second run
// on the same set (a split while the set is being merged, two splits of one
// file) is refused before it changes anything, instead of deleting or
// rewriting segments the first run still needs.
//
// The lock is a file with a temporary name (TemporaryKind::Lock) in the
// set's folder, held through the operating system, so it ends with the
// process, also when the process is killed.
#pragma once

#include <string>

#include "engine/io/file_system.h"

namespace parcella {

class SetLock {
 public:
  // Takes the lock of the set of `file_name` (the whole file's name, such
  // as "film.mkv") in `folder`. Where no lock file can be made (a read-only
  // medium, a folder without write rights), the run goes on without one:
  // nobody can write or delete the set there through this folder either.
  SetLock(FileSystem& fs, const std::wstring& folder, const std::wstring& file_name);
  ~SetLock();
  SetLock(const SetLock&) = delete;
  SetLock& operator=(const SetLock&) = delete;

  // True when another running process holds the lock: refuse, change nothing.
  bool busy() const noexcept { return busy_; }
  // True when this run holds the lock: a file could be made in the folder.
  bool held() const noexcept { return handle_ != FileSystem::kNoHandle; }

 private:
  FileSystem& fs_;
  std::wstring path_;
  FileSystem::Handle handle_ = FileSystem::kNoHandle;
  bool busy_ = false;
};

}  // namespace parcella
