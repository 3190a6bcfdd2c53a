/*
 * Holds the parts of IoError and File that do not depend on the platform; moving a File hands its
 * handle over, and -1 marks an object that owns none.
 */
#include "engine/file_system.h"

#include "engine/text.h"

namespace parcella {

IoError::IoError(int code, std::wstring path)
    : std::system_error(code, std::system_category(), ToUtf8(path)), path_(std::move(path)) {}

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed first, or it would leak when overwritten.
    Abandon();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { Abandon(); }

}  // namespace parcella
