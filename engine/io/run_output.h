// The files one run of an engine has created. Unless the run completes and
// says so (Keep), they are deleted again when the guard goes: a run that
// ends early - an input/output error, a cancel - leaves no set behind that
// could pass the checks and restore a shorter file. Declare the guard
// before the files it records, so that they are closed before it deletes.
//
// A file is deleted only while its name still stands for the very file this
// run created: whatever another process has put at that name meanwhile (its
// own segment of the same name, say) is not this run's to delete.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/file_system.h"

namespace parcella {

class RunOutput {
 public:
  explicit RunOutput(FileSystem& fs) : fs_(fs) {}
  ~RunOutput() {
    if (kept_) return;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
      try {
        const std::optional<FileId> now = fs_.Identify(it->path);
        if (now && now->SameFile(it->id)) fs_.DeleteIfSame(it->path, *now);
      } catch (...) {  // a clean-up that fails leaves the file; the error in flight matters more
      }
    }
  }
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;

  // A file this run has just created and holds open; returns which file it
  // is. When even that cannot be learnt, the file is closed and removed at
  // once, under the name it was created with a moment ago, and the error
  // raised.
  FileId Add(File& file) {
    FileId id;
    try {
      id = file.Facts().id;
    } catch (...) {
      const std::wstring path = file.path();
      file.Abandon();
      fs_.Delete(path);
      throw;
    }
    Add(file.path(), id);
    return id;
  }
  // The name `path` that the file `id`, created by this run, has or is
  // about to take.
  void Add(std::wstring path, const FileId& id) { files_.push_back({std::move(path), id}); }
  // The run is complete: its files stay.
  void Keep() noexcept { kept_ = true; }

 private:
  struct Created {
    std::wstring path;
    FileId id;
  };
  FileSystem& fs_;
  std::vector<Created> files_;
  bool kept_ = false;
};

}  // namespace parcella
