// What the user is told when a set's checksum file refuses a merge.
#pragma once

#include <string>

#include "engine/companion/companion.h"

namespace parcella {

std::wstring ChecksumRefusalText(const SetRefusal& refusal);

}  // namespace parcella
