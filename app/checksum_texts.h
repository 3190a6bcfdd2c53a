// What the user is told when a set's checksum file refuses a merge.
#pragma once

#include <string>

#include "engine/checksum_run.h"

namespace parcella {

std::wstring ChecksumRefusalText(const ChecksumRefusal& refusal);

}  // namespace parcella
