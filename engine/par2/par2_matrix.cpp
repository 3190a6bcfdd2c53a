#include "engine/par2/par2_matrix.h"

#include <utility>

namespace parcella::par2 {
namespace {

void SwapRows(std::vector<gf16::Word>& m, std::size_t n, std::size_t a, std::size_t b) {
  for (std::size_t k = 0; k < n; ++k) std::swap(m[a * n + k], m[b * n + k]);
}

void ScaleRow(std::vector<gf16::Word>& m, std::size_t n, std::size_t row, gf16::Word scale) {
  for (std::size_t k = 0; k < n; ++k) m[row * n + k] = gf16::Multiply(m[row * n + k], scale);
}

// row += factor * from.
void AddRowTimes(std::vector<gf16::Word>& m, std::size_t n, std::size_t row, std::size_t from, gf16::Word factor) {
  for (std::size_t k = 0; k < n; ++k) m[row * n + k] ^= gf16::Multiply(factor, m[from * n + k]);
}

}  // namespace

bool Invert(std::vector<gf16::Word>& m, std::size_t n) {
  std::vector<gf16::Word> inverse(n * n, 0);
  for (std::size_t i = 0; i < n; ++i) inverse[i * n + i] = 1;
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    while (pivot < n && m[pivot * n + col] == 0) ++pivot;
    if (pivot == n) return false;
    if (pivot != col) {
      SwapRows(m, n, pivot, col);
      SwapRows(inverse, n, pivot, col);
    }
    const gf16::Word scale = gf16::Inverse(m[col * n + col]);
    ScaleRow(m, n, col, scale);
    ScaleRow(inverse, n, col, scale);
    for (std::size_t row = 0; row < n; ++row) {
      const gf16::Word factor = m[row * n + col];
      if (row == col || factor == 0) continue;
      AddRowTimes(m, n, row, col, factor);
      AddRowTimes(inverse, n, row, col, factor);
    }
  }
  m = std::move(inverse);
  return true;
}

}  // namespace parcella::par2
