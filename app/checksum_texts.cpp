#include "app/checksum_texts.h"

#include "texts/texts.h"

namespace parcella {

std::wstring ChecksumRefusalText(const SetRefusal& refusal) {
  using Kind = SetRefusal::Kind;
  const std::wstring line = std::to_wstring(refusal.line);
  switch (refusal.kind) {
    case Kind::Damaged: return Format(Tx::SegmentDamaged, {refusal.segment});
    case Kind::Changed: return Format(Tx::SegmentChangedDuringMerge, {refusal.segment});
    case Kind::ListedMissing: return Format(Tx::ListedSegmentMissing, {refusal.segment, refusal.file});
    case Kind::NotListed: return Format(Tx::SegmentNotListed, {refusal.segment, refusal.file});
    case Kind::Foreign: return Format(Tx::ChecksumLineForeign, {refusal.file, line, refusal.segment});
    case Kind::WrongRecovery: return Format(Tx::RecoveryContradicts, {refusal.file, refusal.segment});
    case Kind::Unrepairable: return Format(Tx::RecoveryCannotRebuild, {refusal.file, refusal.segment});
    case Kind::Malformed: break;
  }
  return Format(Tx::ChecksumLineMalformed, {refusal.file, line});
}

}  // namespace parcella
