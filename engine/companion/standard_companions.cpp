#include "engine/companion/checksum_companion.h"
#include "engine/companion/companion.h"
#include "engine/companion/recovery_companion.h"

namespace parcella {

std::span<Companion* const> StandardCompanions() {
  static ChecksumCompanion checksums;
  static RecoveryCompanion recovery;
  static Companion* const kAll[] = {&checksums, &recovery};
  return kAll;
}

}  // namespace parcella
