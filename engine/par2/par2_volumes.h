// How a set's recovery data is laid out in files that each fit wherever a
// segment fits. People choose the segment size for a limit (a mail
// server's attachment size, a disc, a stick, an upload form), so the index
// and every recovery volume are at most the segment size too: the recovery
// slices go into as many volumes as that takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/par2/par2_layout.h"

namespace parcella {

// One recovery volume: the recovery slices [first, first + count), each
// in a packet of its own after a copy of the set's description, and
// closed by the description again where that still fits.
struct Par2Volume {
  std::int32_t first = 0;
  std::int32_t count = 0;
  bool closing_description = true;
  bool operator==(const Par2Volume&) const = default;
};

// Every PAR2 file of one split is a temporary file until all are written,
// and a file has at most 100 temporary names: one is the index's.
inline constexpr std::int32_t kMaxPar2Volumes = 99;

// The bytes of the description of the set of `name` (the source's file
// name) with `layout`: the main packet and each segment's description and
// slice checksums. Its size does not depend on the segments' bytes.
std::int64_t Par2DescriptionBytes(const std::wstring& name, const Par2Layout& layout);
// The creator packet that closes every PAR2 file.
std::int64_t Par2CreatorBytes();

// The volumes of the set's recovery data, in order of their slices, each
// holding as many slices as the others or one more: as few volumes as keep
// every file at most `layout.file_limit` bytes (without a limit, one).
// Nothing when the index does not fit in the limit, a volume would hold
// not even one recovery slice beside the description, or more than
// kMaxPar2Volumes volumes would be needed. No volumes for a layout without
// recovery slices.
std::optional<std::vector<Par2Volume>> PlanPar2Volumes(const std::wstring& name, const Par2Layout& layout);

// A volume's size in bytes as the writer writes it.
std::int64_t Par2VolumeBytes(const Par2Volume& volume, std::int64_t description, const Par2Layout& layout);

// The volume's name as PAR2 tools give it: NAME.volF+C.par2, its first
// exponent F and its count C zero-padded to the digits of `total`, the
// set's recovery slices (NAME.vol00+08.par2, NAME.vol08+08.par2).
std::wstring Par2VolumeName(const std::wstring& name, const Par2Volume& volume, std::int32_t total);

// The names of every file the split writes for the recovery data: the
// index, then each volume (PlanPar2Volumes). Empty when it does not fit.
std::vector<std::wstring> Par2FileNames(const std::wstring& name, const Par2Layout& layout);

}  // namespace parcella
