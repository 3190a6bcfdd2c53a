// The linear algebra of a rebuild, over GF(2^16). Not for callers outside
// engine/par2.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/par2/gf16.h"

namespace parcella::par2 {

// Inverts the square matrix `m` (rows of `n`) in place by Gauss-Jordan
// elimination; false when it is singular.
bool Invert(std::vector<gf16::Word>& m, std::size_t n);

}  // namespace parcella::par2
