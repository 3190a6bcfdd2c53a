// The files one run of an engine has created. Unless the run completes and
// says so (Keep), they are deleted again when the guard goes: a run that
// ends early - an input/output error, a cancel - leaves no set behind that
// could pass the checks and restore a shorter file. Declare the guard
// before the files it records, so that they are closed before it deletes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/file_system.h"

namespace parcella {

class RunOutput {
 public:
  explicit RunOutput(FileSystem& fs) : fs_(fs) {}
  ~RunOutput() {
    if (kept_) return;
    for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) fs_.Delete(*it);
  }
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;

  // A file this run has created (or is about to give its final name).
  void Add(std::wstring path) { paths_.push_back(std::move(path)); }
  // The run is complete: its files stay.
  void Keep() noexcept { kept_ = true; }

 private:
  FileSystem& fs_;
  std::vector<std::wstring> paths_;
  bool kept_ = false;
};

}  // namespace parcella
