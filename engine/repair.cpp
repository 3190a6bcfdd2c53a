#include "engine/repair.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace parcella {
namespace {

std::optional<std::size_t> IndexIn(const SegmentSet& set, const std::wstring& segment) {
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (FolderOf(set[i]) == FolderOf(segment) && SameFileName(FileNameOf(set[i]), FileNameOf(segment))) return i;
  }
  return std::nullopt;
}

// True when every one of `segments` that is there may be replaced: opened
// for writing, which changes nothing. False when the system refuses (a
// read-only file, another program holds it); any other failure is raised.
bool MayBeReplaced(const SegmentSet& segments, FileSystem& fs) {
  for (const std::wstring& segment : segments) {
    try {
      fs.Open(segment, OpenMode::Write).Abandon();
    } catch (const IoError& error) {
      if (error.missing()) continue;
      if (error.denied()) return false;
      throw;
    }
  }
  return true;
}

// The permission bits of the first segment of `set` that is not broken,
// so that a segment rebuilt in place looks like the rest of its set; 0
// when none can be read.
std::uint32_t IntactPermissions(const SegmentSet& set, const std::vector<SetVerdict::Broken>& broken,
                                FileSystem& fs) {
  for (const std::wstring& segment : set) {
    const bool is_broken = std::any_of(broken.begin(), broken.end(), [&](const SetVerdict::Broken& b) {
      return SameFileName(b.name, FileNameOf(segment));
    });
    if (is_broken) continue;
    try {
      return fs.Open(segment, OpenMode::Read).Facts().permissions;
    } catch (const IoError&) {
    }
  }
  return 0;
}

// A companion whose file lies beside the set.
struct Beside {
  Companion* companion;
  std::wstring path;
};

}  // namespace

void RebuiltSegments::Take(std::vector<File> files, SegmentSet segments) {
  for (std::size_t k = 0; k < files.size(); ++k) {
    try {
      output_.Add(files[k]);
    } catch (const IoError& error) {
      for (std::size_t j = k + 1; j < files.size(); ++j) {
        const std::wstring path = files[j].path();
        files[j].Abandon();
        fs_.Delete(path);
      }
      throw error.About(segments[k]);  // the user knows it by that name
    }
    files_.push_back(std::move(files[k]));
    segments_.push_back(segments[k]);
  }
}

void RebuiltSegments::PutInPlace(std::uint32_t permissions) {
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (permissions != 0) {
      try {
        files_[k].SetPermissions(permissions);
      } catch (const IoError& error) {
        throw error.About(segments_[k]);  // the user knows it by that name
      }
    }
    files_[k].RenameTo(segments_[k], Replace::Plain);
  }
  files_.clear();
  segments_.clear();
}

void RebuiltSegments::Complete(SegmentSet& set) const {
  for (const std::wstring& segment : segments_) {
    if (IndexIn(set, segment)) continue;
    const std::wstring number = ExtensionOf(segment);
    const auto at = std::find_if(set.begin(), set.end(),
                                 [&](const std::wstring& entry) { return ExtensionOf(entry) > number; });
    set.insert(at, segment);
  }
}

SegmentSet RebuiltSegments::FilesOf(const SegmentSet& set) const {
  SegmentSet files = set;
  for (std::size_t k = 0; k < segments_.size(); ++k) {
    if (const std::optional<std::size_t> i = IndexIn(set, segments_[k])) files[*i] = files_[k].path();
  }
  return files;
}

std::optional<std::wstring> RebuiltSegments::SegmentOf(const std::wstring& path) const {
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (files_[k].path() == path) return segments_[k];
  }
  return std::nullopt;
}

namespace {

bool Lists(const std::vector<std::wstring>& names, const std::wstring& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::wstring& n) { return SameFileName(n, name); });
}

// The number of the segment `name` (".007" -> 7), a segment of the set.
int NumberOf(const std::wstring& name) {
  const std::wstring digits = ExtensionOf(name).substr(1);
  return (digits[0] - L'0') * 100 + (digits[1] - L'0') * 10 + (digits[2] - L'0');
}

// Of `broken`, the segments a repair may rebuild: the set's own, which the
// listing names where a companion file lists the set (it is the set's
// authority). Without a listing the set is an unbroken run from .001, as a
// merge reads it, that ends with its only short segment: a segment the
// recovery data describes beyond its first gap, or after a segment shorter
// than the others, is no part of it. Nothing when the set would still have
// a gap after the repair (the merge would refuse it all the same).
std::optional<std::vector<SetVerdict::Broken>> OwnSegments(const std::vector<SetVerdict::Broken>& broken,
                                                          const SegmentSet& set, const std::wstring& name,
                                                          const std::optional<std::vector<std::wstring>>& listed,
                                                          FileSystem& fs) {
  std::vector<SetVerdict::Broken> own;
  for (const SetVerdict::Broken& b : broken) {
    if (IsSegmentOf(b.name, name) && (!listed || Lists(*listed, b.name))) own.push_back(b);
  }
  std::vector<bool> there(kMaxSegments + 2, false);
  for (const std::wstring& segment : set) {
    if (!IsSegmentOf(FileNameOf(segment), name)) return std::nullopt;  // the merge takes no such set
    there[NumberOf(FileNameOf(segment))] = true;
  }
  for (const SetVerdict::Broken& b : own) there[NumberOf(b.name)] = true;
  if (listed) {
    for (const std::wstring& segment : *listed) {
      if (!there[NumberOf(segment)]) return std::nullopt;
    }
    return own;
  }
  int end = 1;
  while (there[end]) ++end;  // the first number missing after the repair
  std::int64_t largest = 0;
  std::vector<std::pair<int, std::int64_t>> sizes;
  for (const std::wstring& segment : set) {
    if (std::any_of(own.begin(), own.end(), [&](const SetVerdict::Broken& b) {
          return SameFileName(b.name, FileNameOf(segment));
        })) {
      continue;  // its size is the damage
    }
    sizes.emplace_back(NumberOf(FileNameOf(segment)), FileSize64(segment, fs));
    largest = std::max(largest, sizes.back().second);
  }
  for (const auto& [number, size] : sizes) {
    if (size < largest) end = std::min(end, number + 1);
  }
  std::erase_if(own, [&](const SetVerdict::Broken& b) { return NumberOf(b.name) >= end; });
  for (const std::wstring& segment : set) {
    if (NumberOf(FileNameOf(segment)) >= end) return std::nullopt;
  }
  return own;
}

}  // namespace

RepairOutcome RepairSet(const RepairPlaces& places, const std::wstring& name, const SegmentSet& set,
                        std::span<Companion* const> companions, std::span<const CompanionVerdict> found,
                        FileSystem& fs, ProgressView& view, RebuiltSegments& stand_ins) {
  using Kind = RepairOutcome::Kind;
  RepairOutcome outcome;
  const std::wstring& folder = places.set_folder;
  std::vector<Beside> beside;
  for (Companion* companion : companions) {
    const std::wstring path = companion->FileOf(folder, name);
    if (LiesBeside(*companion, fs, folder, name)) beside.push_back({companion, path});
  }
  const auto refuse = [&](SetRefusal why) {
    outcome.kind = Kind::Mismatch;
    outcome.mismatch = std::move(why);
    return outcome;
  };
  // First what the set is: a companion file that lists it is its
  // authority, judged before anything else is read; one that does not fit
  // the set can vouch for nothing rebuilt, and refuses the repair.
  std::optional<std::vector<std::wstring>> listed;
  std::vector<std::wstring> authorities;
  for (const Beside& companion : beside) {
    Companion::SetListing listing = companion.companion->ListSet(fs, companion.path, set);
    if (listing.refusal) return refuse(std::move(*listing.refusal));
    if (!listing.segments) continue;
    authorities.push_back(companion.path);
    if (!listed) {
      listed = std::move(listing.segments);
    } else {
      std::erase_if(*listed, [&](const std::wstring& n) { return !Lists(*listing.segments, n); });
    }
  }
  // The verdict: what a companion already found at the merge, else what
  // the first that can judge the set finds now.
  SetVerdict verdict;
  const auto given = std::find_if(found.begin(), found.end(),
                                  [](const CompanionVerdict& v) { return v.verdict.judged(); });
  if (given != found.end()) {
    verdict = given->verdict;
    outcome.judged_by = given->path;
  } else {
    for (const Beside& companion : beside) {
      verdict = companion.companion->Judge(fs, view, folder, name);
      if (!verdict.judged()) continue;
      outcome.judged_by = companion.path;
      break;
    }
  }
  if (verdict.state == SetVerdict::State::Unjudged || verdict.state == SetVerdict::State::Intact) return outcome;
  // Only the set's own segments, and all it needs: a plan that leaves the
  // set incomplete, or the segment a check found damaged as it is, is not
  // begun, so that nothing is written for a merge that would fail anyway.
  const std::optional<std::vector<SetVerdict::Broken>> own = OwnSegments(verdict.broken, set, name, listed, fs);
  if (!own || own->empty()) return outcome;
  const std::vector<SetVerdict::Broken>& broken = *own;
  if (!places.damaged.empty() && std::none_of(broken.begin(), broken.end(), [&](const SetVerdict::Broken& b) {
        return SameFileName(b.name, places.damaged);
      })) {
    return outcome;
  }
  std::vector<const Beside*> witnesses;
  for (const Beside& companion : beside) {
    if (companion.path != outcome.judged_by) witnesses.push_back(&companion);
  }
  // Another companion file may have the last word on which segment is
  // whole: a verdict that calls damaged what it vouches for is another
  // set's of the same name.
  for (const SetVerdict::Broken& b : broken) {
    const std::wstring path = folder + b.name;
    if (b.missing || !fs.LookUp(path)) continue;
    for (const Beside* witness : witnesses) {
      if (witness->companion->Confirms(fs, witness->path, b.name, path) == true) return outcome;
    }
  }
  SegmentSet segments;
  std::vector<std::wstring> names;
  for (const SetVerdict::Broken& b : broken) {
    segments.push_back(folder + b.name);
    names.push_back(b.name);
  }
  if (verdict.state == SetVerdict::State::BeyondRepair) {
    outcome.kind = Kind::BeyondRepair;
    outcome.damaged = static_cast<int>(broken.size());
    outcome.rebuildable = verdict.rebuildable;
    return outcome;
  }
  // In place where the set's folder takes a new file and every damaged
  // segment may be replaced; else beside the target, unless that is the
  // same folder, which takes nothing.
  const bool in_place = places.set_folder_takes_files && MayBeReplaced(segments, fs);
  const std::wstring& place = in_place ? folder : places.target_folder;
  const auto cannot_write = [&] {
    outcome.kind = Kind::ReadOnly;
    outcome.segments = segments;
    return outcome;
  };
  if (!in_place && !places.set_folder_takes_files && place == folder) return cannot_write();
  std::vector<File> files;
  try {
    files = verdict.rebuilder->Rebuild(names, place, view);
  } catch (const SetRefused& refused) {
    return refuse(refused.refusal);
  } catch (const IoError& error) {
    // The target's folder takes no file either (errors about the set's
    // own files name those in the set's folder).
    if (in_place || place == folder || !error.denied() || FolderOf(error.path()) != place) throw;
    return cannot_write();
  }
  stand_ins.Take(std::move(files), segments);
  // Checked by the other companions too, before any takes its name: the
  // set's authority must vouch for each, any other must not object. A
  // rebuilt segment that fails is removed with the others.
  const SegmentSet rebuilt = stand_ins.FilesOf(segments);
  for (std::size_t k = 0; k < broken.size(); ++k) {
    const std::wstring& segment = broken[k].name;
    for (const Beside* witness : witnesses) {
      std::optional<bool> confirmed;
      try {
        confirmed = witness->companion->Confirms(fs, witness->path, segment, rebuilt[k]);
      } catch (const IoError& error) {
        if (error.path() != rebuilt[k]) throw;
        throw error.About(segments[k]);  // the user knows it by that name
      }
      const bool authority = Lists(authorities, witness->path);
      if (confirmed == true || (!authority && !confirmed)) continue;
      return refuse(SetRefusal{SetRefusal::Kind::Damaged, segment, FileNameOf(witness->path), 0});
    }
  }
  if (in_place) stand_ins.PutInPlace(IntactPermissions(set, verdict.broken, fs));
  outcome.kind = Kind::Repaired;
  outcome.rebuilt = names;
  return outcome;
}

}  // namespace parcella
