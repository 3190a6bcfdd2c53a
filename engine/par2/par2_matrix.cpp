/*
 * Reduces the input to the identity one column at a time and applies each row operation to a
 * second matrix that began as the identity, which therefore ends as the inverse. Both are flat
 * vectors, row after row, so the helpers find row 2 of a 3-wide matrix at word 6.
 */
#include "engine/par2/par2_matrix.h"

#include <algorithm>
#include <bit>
#include <span>
#include <utility>

namespace parcella::par2 {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the rows go through the region operation, which takes little-endian words");

std::span<gf16::Word> Row(std::vector<gf16::Word>& m, std::size_t n, std::size_t row) {
  return std::span(m).subspan(row * n, n);
}

void SwapRows(std::vector<gf16::Word>& m, std::size_t n, std::size_t a, std::size_t b) {
  std::swap_ranges(Row(m, n, a).begin(), Row(m, n, a).end(), Row(m, n, b).begin());
}

void ScaleRow(std::vector<gf16::Word>& m, std::size_t n, std::size_t row, gf16::Word scale) {
  for (gf16::Word& word : Row(m, n, row)) word = gf16::Multiply(word, scale);
}

// row += factor * from, through the region operation: the rows are the
// same little-endian words as a slice's.
void AddRowTimes(std::vector<gf16::Word>& m, std::size_t n, std::size_t row, std::size_t from,
                 const gf16::Multiplier& factor) {
  factor.MultiplyAdd(std::as_writable_bytes(Row(m, n, row)), std::as_bytes(Row(m, n, from)));
}

}  // namespace

bool Invert(std::vector<gf16::Word>& m, std::size_t n, const std::function<void()>& between_rows) {
  std::vector<gf16::Word> inverse(n * n, 0);
  for (std::size_t i = 0; i < n; ++i) inverse[i * n + i] = 1;
  for (std::size_t col = 0; col < n; ++col) {
    // Rows above `col` already served as pivots, so the search starts at the diagonal. Field
    // arithmetic is exact, so the first nonzero word will do.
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
      // Addition in GF(2^16) is XOR, so adding `factor` times the pivot row, whose leading word is
      // now 1, leaves factor ^ factor = 0 in this column.
      const gf16::Word factor = m[row * n + col];
      if (row == col || factor == 0) continue;
      const gf16::Multiplier times(factor);
      AddRowTimes(m, n, row, col, times);
      AddRowTimes(inverse, n, row, col, times);
    }
    between_rows();
  }
  m = std::move(inverse);
  return true;
}

}  // namespace parcella::par2
