// The checksum file that travels with a segment set: "<name>.sha256" beside
// the segments of <name>, one line per segment in the text format of GNU
// sha256sum ("<64 lowercase hex digits>  <file name>\n"), so that
// `sha256sum -c` checks the set where this program is not at hand.
//
// It also carries the split file's modification time, so that the merge
// can give it back, as one comment line ahead of the digests, which
// sha256sum -c passes over like every line beginning with "#":
//
//   # mtime 2026-12-18T08:15:30.123456700Z
//
// UTC in the extended form of ISO 8601, always with nine digits of the
// second: a Linux file system keeps nanoseconds, Windows steps of 100 ns,
// and both come back as they were. The line is written only for a time
// from 1970 to 9999, and read only in exactly this form (one to nine
// digits of the second, or none); anything else is no record at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/io/run_output.h"
#include "engine/set/segment_set.h"
#include "engine/hash/sha256.h"

namespace parcella {

inline constexpr wchar_t kChecksumExtension[] = L".sha256";

// A checksum file is read only up to this size: 99 lines with the longest
// file names fit several times over.
inline constexpr std::size_t kMaxChecksumFileBytes = 262144;

struct ChecksumEntry {
  std::wstring name;  // a file name, without a folder
  Sha256Digest digest;
  bool operator==(const ChecksumEntry&) const = default;
};

// The file's bytes. Names are the file system's bytes (UTF-8, or on POSIX
// whatever bytes the name has, as sha256sum writes them); a name holding "\", a line feed or a
// carriage return is escaped the way sha256sum writes it (the line starts
// with "\"). With `modified` (and one the record can hold), the record of
// the split file's modification time comes first.
std::string FormatChecksums(std::span<const ChecksumEntry> entries,
                            const std::optional<FileTime>& modified = std::nullopt);

struct ParsedChecksums {
  std::vector<ChecksumEntry> entries;
  // The number (from 1) of each entry's line in the file, empty and
  // comment lines counted.
  std::vector<std::size_t> lines;
  // The number (from 1) of the first line that is not in the format; 0
  // when every line is.
  std::size_t bad_line = 0;
  // The split file's modification time the text records. Nothing where it
  // records none, where a record line is out of its form or out of range,
  // or where two of them disagree: a record only ever adds the time, and
  // never makes a text fail.
  std::optional<FileTime> modified;
  bool ok() const noexcept { return bad_line == 0; }
};

// Reads what FormatChecksums writes, and what sha256sum writes for the same
// files: either case of hex digits, the binary marker "*" in place of the
// second blank, CR LF line ends and a last line without its line feed.
// Like `sha256sum -c` it passes over empty lines and lines that begin with
// "#" (the record of the modification time among them), and reads
// "./name" as "name"; a UTF-8 byte-order mark may come
// first. A text with no entry at all parses, and lists nothing. An empty
// text (no byte at all), a line without a name, a name that is not a plain
// file name (any other folder part, "." or ".."), a name listed twice
// (also once with "./") and every other shape of line make the text fail
// at that line.
ParsedChecksums ParseChecksums(std::string_view text);

// Reads and parses the checksum file at `path`. A file larger than
// kMaxChecksumFileBytes fails at the first line beyond that size. Raises
// IoError when the file cannot be opened or read.
ParsedChecksums ReadChecksumFile(const std::wstring& path, FileSystem& fs);

// Writes `entries` to `path` through a temporary file beside it that
// replaces `path` only when it is complete; it gets the POSIX permission
// bits `permissions` (those of the segments it lists). On a failure the
// temporary file is removed and the error raised. With `written`, the file
// is recorded there under its final name before it takes it, so that the
// run's clean-up removes it too. `modified` is recorded as FormatChecksums
// does.
void WriteChecksumFile(const std::wstring& path, std::span<const ChecksumEntry> entries,
                       std::uint32_t permissions, FileSystem& fs,
                       RunOutput* written = nullptr, const std::optional<FileTime>& modified = std::nullopt);

// The checksum file that belongs beside `set` (not empty): the first
// segment's folder and name without its number, plus ".sha256".
std::wstring ChecksumFileOf(const SegmentSet& set);

// How a checksum file fits the set beside it.
struct ChecksumMatch {
  enum class Problem {
    None,
    Malformed,       // `line` is not in the format
    Foreign,         // `line` names `name`, which is no segment of this set
    ListedMissing,   // `name` is listed, but the set has no such segment
    NotListed,       // the set's segment `name` is not in the file
  };
  Problem problem = Problem::None;
  std::wstring name;
  std::size_t line = 0;
  // With Problem::None: the expected digest of each entry of the set, in
  // the set's order.
  std::vector<Sha256Digest> expected;
};

// Matches the parsed checksum file of `set` (ChecksumFileOf) against the
// set. Every entry must name a segment of this file (the set's name plus
// ".001" ... ".099"); every one it names must be in the set, and every
// segment of the set must be named, so a file without entries leaves the
// first segment not listed. The first problem, in the order of the lines
// and then of the set, is the one reported, with the line's number in the
// file.
ChecksumMatch MatchChecksums(const SegmentSet& set, const ParsedChecksums& parsed);

}  // namespace parcella
