#include "engine/set/set_lock.h"

#include "engine/io/path.h"

namespace parcella {

SetLock::SetLock(FileSystem& fs, const std::wstring& folder, const std::wstring& file_name)
    : fs_(fs), path_(folder + TemporaryName(file_name, TemporaryKind::Lock, 0)) {
  try {
    handle_ = fs_.TakeLock(path_);
    busy_ = handle_ == FileSystem::kNoHandle;
  } catch (const IoError&) {
    // No lock can be made here; see the constructor's description.
  }
}

SetLock::~SetLock() {
  if (handle_ != FileSystem::kNoHandle) fs_.ReleaseLock(handle_, path_);
}

}  // namespace parcella
