/*
 * Keeps one shared instance of each companion kind, built on first use, and finds whether a
 * companion has files beside a set.
 */
#include "engine/companion/checksum_companion.h"
#include "engine/companion/companion.h"
#include "engine/companion/recovery_companion.h"

namespace parcella {

std::span<Companion* const> StandardCompanions() {
  static ChecksumCompanion checksums;
  static RecoveryCompanion recovery;
  // Order matters: the recovery data's ForMerge skips its own reading of the set when `checked`
  // reports an earlier companion's check.
  static Companion* const kAll[] = {&checksums, &recovery};
  return kAll;
}

bool LiesBeside(Companion& companion, FileSystem& fs, const std::wstring& folder, const std::wstring& file_name) {
  const std::wstring path = companion.FileOf(folder, file_name);
  if (!NameFits(fs, path)) return false;
  if (fs.LookUp(path)) return true;
  for (const std::wstring& file : companion.FilesOf(fs, folder, file_name)) {
    // `path` was already looked up above.
    if (file != path && fs.LookUp(file)) return true;
  }
  return false;
}

}  // namespace parcella
