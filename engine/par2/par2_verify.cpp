// Par2Repair's verification: the PAR2 files read, the set they describe put
// together, and every file of it checked slice by slice on a team of
// workers, files with slice checksums up to kLanes side by side.
#include "engine/par2/par2_repair.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

#include "engine/hash/crc32.h"
#include "engine/par2/par2_internal.h"
#include "engine/par2/par2_packets.h"
#include "engine/par2/par2_set.h"
#include "engine/work/worker_team.h"

namespace parcella {
namespace {

using par2::kIoPiece;
using par2::kLanes;
using Set = Par2Repair::Set;

// Files checked side by side are read in pieces of this size each.
constexpr std::size_t kVerifyPiece = 64 << 10;

// Every intact packet of the PAR2 files of NAME in `folder`.
par2::FoundPackets ReadSetPackets(FileSystem& fs, const std::wstring& folder, const std::wstring& name,
                                  ProgressView& view) {
  par2::FoundPackets found;
  const std::wstring index = Par2IndexName(name);
  const std::function<void()> pump = [&view] { PumpOrCancel(view); };
  for (const std::wstring& file : FindPar2Files(fs, folder, name)) {
    pump();
    try {
      par2::ReadPackets(fs, folder + file, SameFileName(file, index), found, pump);
    } catch (const IoError& error) {
      if (!error.missing()) throw;  // gone since it was listed: as if it was never there
    }
  }
  return found;
}

// One file of a group checked side by side: a piece of its slice j, then
// the next piece, their digests in vector lanes where the pieces are alike.
struct Lane {
  Lane(Set::Input& i, Par2FileReport& r, File f, std::byte* b)
      : input(&i), report(&r), in(std::move(f)), buffer(b) {}
  Set::Input* input;
  Par2FileReport* report;
  File in;
  std::byte* buffer;
  std::int64_t read = 0;  // bytes of the file so far
  bool short_read = false;
  Md5 slice_md5;                 // of the current slice
  std::int64_t slice_bytes = 0;  // of it so far
  std::uint32_t slice_crc = 0;   // of the current slice, when it is a file's short last one
};

// Checks the files of a set and fills in their reports and which of their
// slices are intact.
class SetCheck {
 public:
  SetCheck(FileSystem& fs, const std::wstring& segment_folder, Set& set, std::vector<Par2FileReport>& reports,
           const std::atomic<bool>& stop)
      : fs_(fs), segment_folder_(segment_folder), set_(set), reports_(reports), stop_(stop) {}

  // A file without slice checksums: its MD5, front to back.
  void CheckWhole(std::size_t i) {
    std::optional<File> in = Open(i);
    if (!in) return;
    const auto buffer = par2::Buffer(kIoPiece);
    Md5 md5;
    std::int64_t read = 0;
    for (;;) {
      if (stop_) return;
      const std::int32_t got = in->Read(std::span(buffer.get(), kIoPiece));
      md5.Update(std::span(buffer.get(), static_cast<std::size_t>(got)));
      read += got;
      if (static_cast<std::size_t>(got) < kIoPiece) break;
    }
    Settle(set_.inputs[i], reports_[i], *in, read, true, md5.Finish());
  }

  // Files with slice checksums, up to kLanes of them side by side. A slice
  // whose MD5 matches is intact: the CRC-32 adds nothing to that.
  void CheckSideBySide(std::span<const std::size_t> group) {
    const auto buffer = par2::Buffer(group.size() * kVerifyPiece);
    std::vector<Lane> lanes;
    std::int32_t most_slices = 0;
    for (const std::size_t i : group) {
      std::optional<File> in = Open(i);
      if (!in) continue;
      lanes.emplace_back(set_.inputs[i], reports_[i], std::move(*in), buffer.get() + lanes.size() * kVerifyPiece);
      most_slices = std::max(most_slices, set_.inputs[i].slices);
    }
    for (std::int32_t j = 0; j < most_slices; ++j) {
      if (stop_) return;
      CheckSlice(lanes, j);
    }
    for (Lane& lane : lanes) Settle(*lane.input, *lane.report, lane.in, lane.read, lane.short_read, std::nullopt);
  }

 private:
  // Opens file i of the set, or reports it missing.
  std::optional<File> Open(std::size_t i) {
    Set::Input& input = set_.inputs[i];
    Par2FileReport& report = reports_[i];
    report.name = input.name;
    report.length = input.length;
    report.slices = input.slices;
    input.intact.assign(static_cast<std::size_t>(input.slices), false);
    std::optional<File> in;
    try {
      in.emplace(fs_.Open(segment_folder_ + input.name, OpenMode::Read));
    } catch (const IoError& error) {
      if (!error.missing()) throw;
    }
    input.present = in.has_value();
    if (!in) {
      report.state = Par2FileState::Missing;
      report.damaged_slices = input.slices;
    }
    return in;
  }

  // The bytes slice j of the lane's file has.
  std::int64_t SliceLength(const Lane& lane, std::int32_t j) const {
    const std::int64_t slice = set_.slice_size;
    return j < lane.input->slices ? std::min(slice, lane.input->length - j * slice) : std::int64_t{0};
  }

  // Slice j of every lane's file, piece by piece, and whether it is intact.
  void CheckSlice(std::vector<Lane>& lanes, std::int32_t j) {
    const std::int64_t slice = set_.slice_size;
    for (Lane& lane : lanes) {
      lane.slice_md5 = Md5();
      lane.slice_bytes = 0;
      lane.slice_crc = 0;
    }
    for (std::int64_t t = 0; t < slice; t += static_cast<std::int64_t>(kVerifyPiece)) {
      if (stop_ || !DigestPieces(lanes, j, t)) break;
    }
    for (Lane& lane : lanes) {
      if (j >= lane.input->slices) continue;
      lane.read += lane.slice_bytes;
      if (stop_ || lane.slice_bytes < SliceLength(lane, j)) continue;
      const auto& [md5, crc] = lane.input->slice_checks[static_cast<std::size_t>(j)];
      const auto padding = static_cast<std::uint64_t>(slice - lane.slice_bytes);
      // A short last slice is padded with zeros up to the slice size, which
      // the recovery data decides: its CRC-32 goes over the padding at
      // once, so that only a slice whose CRC matches pays for the MD5 of it.
      if (padding > 0 && par2::Crc32OverZeros(padding, lane.slice_crc) != crc) continue;
      if (!PadWithZeros(lane.slice_md5, padding)) continue;
      lane.input->intact[static_cast<std::size_t>(j)] = lane.slice_md5.Finish() == md5;
    }
  }

  // The MD5 over `count` zeros, a piece at a time; false when the check
  // was stopped on the way.
  bool PadWithZeros(Md5& md5, std::uint64_t count) const {
    constexpr std::uint64_t kPiece = kIoPiece;
    for (; count > 0; count -= std::min(count, kPiece)) {
      if (stop_) return false;
      md5.UpdateZeros(std::min(count, kPiece));
    }
    return true;
  }

  // Reads the piece at `t` of each lane's slice j and adds it to the
  // slice's digest; false when no lane had one.
  bool DigestPieces(std::vector<Lane>& lanes, std::int32_t j, std::int64_t t) {
    constexpr auto kPiece = static_cast<std::int64_t>(kVerifyPiece);
    Lane* reading[kLanes];
    Md5* digests[kLanes];
    const std::byte* data[kLanes];
    std::size_t live = 0;
    std::int64_t alike = -1;  // the size of every piece, while they are alike
    for (Lane& lane : lanes) {
      const std::int64_t want = lane.short_read ? 0 : std::clamp<std::int64_t>(SliceLength(lane, j) - t, 0, kPiece);
      if (want == 0) continue;
      const std::int32_t got = lane.in.Read(std::span(lane.buffer, static_cast<std::size_t>(want)));
      if (got < want) lane.short_read = true;
      if (got == 0) continue;
      if (SliceLength(lane, j) < set_.slice_size) {
        lane.slice_crc = Crc32(std::span<const std::byte>(lane.buffer, static_cast<std::size_t>(got)), lane.slice_crc);
      }
      lane.slice_bytes += got;
      alike = live == 0 || alike == got ? got : -2;
      reading[live] = &lane;
      digests[live] = &lane.slice_md5;
      data[live++] = lane.buffer;
    }
    if (live == 0) return false;
    // Alike pieces go through the lanes in whole 64 bytes; a piece's rest
    // (only at the end of a slice or a file) and pieces of different sizes
    // go on their own.
    const std::size_t lanes_took = alike > 0 && live > 1 ? static_cast<std::size_t>(alike) / 64 * 64 : 0;
    Md5::UpdateLanes(std::span(digests, live), std::span(data, live), lanes_took);
    for (std::size_t k = 0; k < live; ++k) {
      const auto size = static_cast<std::size_t>(reading[k]->slice_bytes - t);
      digests[k]->Update(std::span(data[k] + lanes_took, size - lanes_took));
    }
    return true;
  }

  // A file that was read to its end: whole when it has its length and not
  // a byte more, and every slice is intact; a file without slice checksums
  // (its IFSC packet was lost) is whole when it gives its MD5, and entirely
  // in doubt when it does not.
  static void Settle(Set::Input& input, Par2FileReport& report, File& in, std::int64_t read, bool short_read,
                     const std::optional<Md5Digest>& whole) {
    std::byte extra[1];
    const bool too_long = !short_read && in.Read(std::span(extra)) > 0;
    in.Close();
    bool same = read == input.length && !too_long;
    if (input.slice_checks.empty()) {
      same = same && whole == input.md5;
      input.intact.assign(input.intact.size(), same);
    } else {
      same = same && std::find(input.intact.begin(), input.intact.end(), false) == input.intact.end();
    }
    report.state = same ? Par2FileState::Intact : Par2FileState::Damaged;
    report.damaged_slices = static_cast<std::int32_t>(std::count(input.intact.begin(), input.intact.end(), false));
  }

  FileSystem& fs_;
  const std::wstring& segment_folder_;
  Set& set_;
  std::vector<Par2FileReport>& reports_;  // by input
  const std::atomic<bool>& stop_;         // the team's: a file left half checked is not settled
};

// The files with slice checksums in groups of kLanes, the others alone.
std::vector<std::vector<std::size_t>> CheckGroups(const Set& set) {
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < set.inputs.size(); ++i) {
    if (set.inputs[i].slice_checks.empty()) {
      groups.push_back({i});
    } else {
      if (groups.empty() || set.inputs[groups.back().front()].slice_checks.empty() ||
          groups.back().size() == kLanes) {
        groups.emplace_back();
      }
      groups.back().push_back(i);
    }
  }
  return groups;
}

// Checks every file of the set, the groups shared out among `threads`
// workers in even ranges, while this thread keeps `view` responsive;
// `reports` by input.
void CheckFiles(FileSystem& fs, const std::wstring& segment_folder, unsigned threads, Set& set,
                std::vector<Par2FileReport>& reports, ProgressView& view) {
  PumpOrCancel(view);
  WorkerTeam team(threads);
  SetCheck check(fs, segment_folder, set, reports, team.stop_flag());
  const std::vector<std::vector<std::size_t>> groups = CheckGroups(set);
  const std::size_t parts = std::min(groups.size(), team.size());
  for (std::size_t part = 0; part < parts; ++part) {
    team.Post([&, begin = groups.size() * part / parts, end = groups.size() * (part + 1) / parts] {
      for (std::size_t g = begin; g < end && !team.stopping(); ++g) {
        if (set.inputs[groups[g].front()].slice_checks.empty()) {
          check.CheckWhole(groups[g].front());
        } else {
          check.CheckSideBySide(groups[g]);
        }
      }
    });
  }
  team.Wait(view);
}

}  // namespace

std::int32_t Par2Verdict::damaged_files() const {
  return static_cast<std::int32_t>(
      std::count_if(files.begin(), files.end(),
                    [](const Par2FileReport& f) { return f.state != Par2FileState::Intact; }));
}

std::int32_t Par2Verdict::restorable_files() const {
  if (!found) return 0;
  if (repairable()) return damaged_files();
  return static_cast<std::int32_t>(
      std::count_if(files.begin(), files.end(), [](const Par2FileReport& f) {
        return f.state == Par2FileState::Damaged && f.damaged_slices == 0;
      }));
}

Par2Repair::Par2Repair(FileSystem& fs, std::wstring par2_folder, std::wstring name,
                       std::wstring segment_folder, unsigned threads, std::size_t memory)
    : fs_(fs),
      par2_folder_(std::move(par2_folder)),
      name_(std::move(name)),
      segment_folder_(std::move(segment_folder)),
      threads_(std::max(threads, 1u)),
      memory_(std::max<std::size_t>(memory, 1 << 16)) {}

Par2Repair::~Par2Repair() = default;

const Par2Verdict& Par2Repair::Verify(ProgressView& view) {
  verdict_ = Par2Verdict();
  set_.reset();
  set_ = par2::AssembleSet(ReadSetPackets(fs_, par2_folder_, name_, view));
  if (!set_) return verdict_;
  Set& set = *set_;
  verdict_.found = true;
  verdict_.recovery_slices = static_cast<std::int64_t>(set.recovery.size());
  std::vector<Par2FileReport> reports(set.inputs.size());
  try {
    CheckFiles(fs_, segment_folder_, threads_, set, reports, view);
  } catch (...) {
    verdict_ = Par2Verdict();
    set_.reset();
    throw;
  }
  for (const Par2FileReport& report : reports) verdict_.damaged_slices += report.damaged_slices;
  // Reported by name, which for segments is their order.
  set.by_name.resize(set.inputs.size());
  for (std::size_t i = 0; i < set.by_name.size(); ++i) set.by_name[i] = i;
  std::sort(set.by_name.begin(), set.by_name.end(),
            [&](std::size_t a, std::size_t b) { return set.inputs[a].name < set.inputs[b].name; });
  for (const std::size_t i : set.by_name) verdict_.files.push_back(reports[i]);
  return verdict_;
}

}  // namespace parcella
