#include "app/run_texts.h"

#include "app/checksum_texts.h"

namespace parcella {
namespace {

// File names (or whole paths), one per line.
std::wstring NameLines(const SegmentSet& paths, bool whole_paths = false) {
  // Each name ends in "\r", the last one included, so text appended after the list starts on a
  // line of its own: two names give "a\rb\r".
  std::wstring names;
  for (const std::wstring& path : paths) names += (whole_paths ? path : FileNameOf(path)) + L"\r";
  return names;
}

}  // namespace

std::wstring SegmentCountText(std::size_t count) {
  return Format(count == 1 ? Tx::SegmentCountOne : Tx::SegmentCountMany, {std::to_wstring(count)});
}

std::wstring RebuiltText(const std::vector<std::wstring>& names) {
  std::wstring text = Text(Tx::RebuiltSegments);
  for (const std::wstring& name : names) text += L"\r" + name;
  return text;
}

std::wstring OldSegmentText(const SegmentSet& left) { return Format(Tx::OldSegmentStays, {NameLines(left, true)}); }

std::wstring SetBusyText(const std::wstring& file_name) { return Format(Tx::SetBusy, {file_name}); }

std::wstring NotARegularSegmentText(const std::wstring& path) {
  return Format(Tx::NotARegularSegment, {FileNameOf(path)});
}

std::wstring LockBlockedText(const std::wstring& file_name, const std::wstring& entry) {
  return Format(Tx::LockBlocked, {file_name, entry});
}

std::wstring ForeignRecoveryText(const std::wstring& file_name, const std::wstring& entry) {
  return Format(Tx::ForeignRecovery, {file_name, entry});
}

std::wstring RecoveryTooLargeText(const std::wstring& file_name) {
  return Format(Tx::RecoveryTooLarge, {file_name});
}

std::wstring LeftBehindText(const std::wstring& target, const SegmentSet& set, const std::vector<std::wstring>& left,
                            bool read_only) {
  const std::wstring folder = set.empty() ? std::wstring() : FolderOf(set.front());
  const std::wstring why = read_only ? Format(Tx::LeftBehindReadOnlyFolder, {folder}) : std::wstring();
  if (!set.empty() && !left.empty() && left.front() == set.front()) {
    return Format(Tx::LeftBehindFirstSegment, {target, FileNameOf(left.front())}) +
           (read_only ? why + Text(Tx::LeftBehindFirstSegmentReadOnly) : Text(Tx::LeftBehindFirstSegmentInUse));
  }
  return Format(Tx::LeftBehindFiles, {target}) + NameLines(left) +
         (read_only ? why : Text(Tx::LeftBehindFilesInUse));
}

std::wstring LeftoversText(const std::wstring& target, const SegmentSet& rest) {
  return Format(Tx::Leftovers, {target}) + NameLines(rest);
}

std::wstring RefusalText(const Refusal& refusal) {
  using Kind = Refusal::Kind;
  switch (refusal.kind) {
    case Kind::SetBusy: return SetBusyText(refusal.name);
    case Kind::LockBlocked: return LockBlockedText(refusal.name, refusal.entry);
    case Kind::ForeignRecovery: return ForeignRecoveryText(refusal.name, refusal.entry);
    case Kind::RecoveryTooLarge: return RecoveryTooLargeText(refusal.name);
    case Kind::SegmentTooLarge: return Text(Tx::SegmentTooLarge);
    case Kind::TooManySegments: return Text(Tx::TooManySegments);
    case Kind::OldFilesStay:
      return OldSegmentText(refusal.segments.empty() ? refusal.companion_files : refusal.segments);
    case Kind::SegmentsMissing: return Text(Tx::SegmentsMissing);
    case Kind::SizesDiffer: return Text(Tx::SizesDiffer);
    case Kind::NotARegularFile: return NotARegularSegmentText(refusal.segments.at(0));
    case Kind::Leftovers: return LeftoversText(refusal.name, refusal.segments);
    case Kind::Companion: return ChecksumRefusalText(*refusal.companion);
    case Kind::BeyondRepair:
      return Format(Tx::BeyondRepair,
                    {refusal.name, std::to_wstring(refusal.damaged), std::to_wstring(refusal.repairable)});
    case Kind::RepairReadOnly: return Format(Tx::RepairReadOnly, {NameLines(refusal.segments)});
  }
  return Text(Tx::SegmentsMissing);
}

// A kind missing from this list counts as not explained, without any hint from the compiler, so a
// new kind has to be decided here as well as in RefusalText. Of the kinds handled there,
// SegmentTooLarge, TooManySegments, OldFilesStay, SegmentsMissing, SizesDiffer and NotARegularFile
// give false.
bool Explained(const Refusal& refusal) {
  using Kind = Refusal::Kind;
  return refusal.kind == Kind::SetBusy || refusal.kind == Kind::LockBlocked ||
         refusal.kind == Kind::ForeignRecovery || refusal.kind == Kind::RecoveryTooLarge ||
         refusal.kind == Kind::Leftovers || refusal.kind == Kind::Companion ||
         refusal.kind == Kind::BeyondRepair || refusal.kind == Kind::RepairReadOnly;
}

}  // namespace parcella
