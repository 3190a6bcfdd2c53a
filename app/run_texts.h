// What the user is told when a split or merge is refused or leaves files
// behind: the window's boxes and the unattended mode share these texts.
#pragma once

#include <string>
#include <vector>

#include "engine/operations.h"
#include "engine/set/segment_set.h"
#include "texts/texts.h"

namespace parcella {


// "1 Segment", "3 Segmente".
std::wstring SegmentCountText(std::size_t count);

// A split that found an old segment (or the old checksum file) it could
// not delete; `left` are the files that stayed.
std::wstring OldSegmentText(const SegmentSet& left);

// The merge rebuilt the segments `names` from the recovery data first.
std::wstring RebuiltText(const std::vector<std::wstring>& names);

// Another run works on the set of `file_name` now.
std::wstring SetBusyText(const std::wstring& file_name);

// Something that is no lock file lies at `entry`, the name of the lock file
// of the set of `file_name`.
std::wstring LockBlockedText(const std::wstring& file_name, const std::wstring& entry);

// The split of `file_name` would write recovery data where `entry` lies,
// which is not the old set's.
std::wstring ForeignRecoveryText(const std::wstring& file_name, const std::wstring& entry);

// The recovery data asked for the split of `file_name` would need a file
// larger than a segment.
std::wstring RecoveryTooLargeText(const std::wstring& file_name);

// A set entry that is no regular file (a folder, FIFO, device or socket).
std::wstring NotARegularSegmentText(const std::wstring& path);

// The merge restored `target`, but the files `left` of its set could not be
// deleted. When the first segment is among them, the whole set was kept.
// `read_only`: the set's folder takes no files (a CD, a read-only share,
// no write rights), which is why; otherwise another program may hold them.
std::wstring LeftBehindText(const std::wstring& target, const SegmentSet& set, const std::vector<std::wstring>& left,
                            bool read_only = false);

// Segments `rest` are what stayed of a set whose merge into `target` had
// completed: the file is whole, they are not needed any more.
std::wstring LeftoversText(const std::wstring& target, const SegmentSet& rest);

// What the user is told for `refusal`: the window's own texts where it has
// one. Only the refusals that `Explained` names need a box in the unattended
// mode of the Windows program; the others are its refusal sound alone.
std::wstring RefusalText(const Refusal& refusal);
bool Explained(const Refusal& refusal);

}  // namespace parcella
