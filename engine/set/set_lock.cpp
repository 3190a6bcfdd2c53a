#include "engine/set/set_lock.h"

#include "engine/io/path.h"

namespace parcella {

SetLock::SetLock(FileSystem& fs, const std::wstring& folder, const std::wstring& file_name)
    : fs_(fs), path_(folder + TemporaryName(file_name, TemporaryKind::Lock, 0)) {
  FileSystem::Lock lock;
  try {
    lock = fs_.TakeLock(path_);
  } catch (const IoError& error) {
    // The user knows the set's folder, not the lock file in it.
    throw error.About(folder);
  }
  state_ = lock.state;
  if (state_ == FileSystem::LockState::Held) handle_ = lock.handle;
}

SetLock::~SetLock() {
  if (handle_ != FileSystem::kNoHandle) fs_.ReleaseLock(handle_, path_);
}

}  // namespace parcella
