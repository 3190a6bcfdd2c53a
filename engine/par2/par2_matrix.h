// The linear algebra of a rebuild, over GF(2^16). Not for callers outside
// engine/par2.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/par2/gf16.h"

namespace parcella::par2 {

// Inverts the square matrix `m` (rows of `n`) in place by Gauss-Jordan
// elimination; false when it is singular. Takes `n` * `n` more words while
// it works. Calls `between_rows` after each pivot row has cleared its
// column (n times in all, for a matrix that may take minutes); whatever it
// raises ends the inversion, `m` then left half done.
bool Invert(std::vector<gf16::Word>& m, std::size_t n, const std::function<void()>& between_rows = [] {});

}  // namespace parcella::par2
