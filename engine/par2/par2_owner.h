// Whose PAR2 files lie beside a set. NAME.par2 and NAME.vol*.par2 are also
// the names any PAR2 tool gives the recovery data of the whole file NAME
// ("par2 create NAME"), so a name alone does not make a file the set's.
// A file belongs to the set of NAME only when its intact description
// packets name nothing but segments of that set (NAME.0nn), or, when none
// of them is intact, when every intact packet in it carries the set ID of
// such a file beside it. Anything else, a damaged or unreadable file
// included, protects something else or cannot be shown to be the set's:
// it is never deleted or replaced with the set.
#pragma once

#include <string>
#include <vector>

#include "engine/io/file_system.h"

namespace parcella {

struct Par2Owners {
  std::vector<std::wstring> own;    // file names of the set's own PAR2 files
  std::vector<std::wstring> other;  // file names of the others
};

// Sorts the PAR2 files that FindPar2Files finds for `name` in `folder`.
// Each file is read in pieces of bounded size, whatever its length or
// content; a file that vanishes meanwhile is left out.
Par2Owners SortPar2Files(FileSystem& fs, const std::wstring& folder, const std::wstring& name);

}  // namespace parcella
