// The star pattern.
#include <algorithm>

#include "console/wide_vectors.h"
#include "grid/grid.h"

#if STARMATRIX_WIDE_VECTORS
#include <immintrin.h>
#endif

CharGrid Grid;

namespace {

constexpr std::array<char16_t, GridCapacity> BlankRow = [] {
  std::array<char16_t, GridCapacity> row{};
  row.fill(u' ');
  return row;
}();

#if STARMATRIX_WIDE_VECTORS
static_assert(GridCapacity <= 128, "a row takes at most eight stores");

// BlankBlock for 16 <= n, sixteen cells a store. Each row gets k stores forward from its first
// cell and k back from its last, k = 1, 2 or 4 for n up to 32, 64 or 128; the two runs overlap
// in the middle.
[[gnu::target("avx2")]] void BlankBlockWide(CharGrid& grid, std::size_t n) {
  const __m256i blanks = _mm256_set1_epi16(u' ');
  for (std::size_t i = 0; i < n; ++i) {
    auto* front = reinterpret_cast<__m256i*>(grid[i].data());
    auto* back = reinterpret_cast<__m256i*>(grid[i].data() + n) - 1;
    _mm256_storeu_si256(front, blanks);
    _mm256_storeu_si256(back, blanks);
    if (n > 32) {
      _mm256_storeu_si256(front + 1, blanks);
      _mm256_storeu_si256(back - 1, blanks);
    }
    if (n > 64) {
      _mm256_storeu_si256(front + 2, blanks);
      _mm256_storeu_si256(front + 3, blanks);
      _mm256_storeu_si256(back - 2, blanks);
      _mm256_storeu_si256(back - 3, blanks);
    }
  }
}
#endif

// Blanks the n by n block, 1 <= n <= GridCapacity.
void BlankBlock(CharGrid& grid, std::size_t n) {
#if STARMATRIX_WIDE_VECTORS
  if (n >= 16 && WideVectorsAvailable) {
    BlankBlockWide(grid, n);
    return;
  }
#endif
  // A block copy of blanks costs far less than a store per cell.
  for (std::size_t i = 0; i < n; ++i) {
    std::copy_n(BlankRow.data(), n, grid[i].data());
  }
}

}  // namespace

void FillStar(CharGrid& grid, std::int32_t n) {
  if (n < 1) {
    return;
  }
  BlankBlock(grid, static_cast<std::size_t>(n));
  const int middle = (n + 1) / 2;
  for (int i = 1; i <= n; ++i) {
    Cell(grid, i, i) = u'*';
    Cell(grid, i, n + 1 - i) = u'*';
    Cell(grid, middle, i) = u'*';
    Cell(grid, i, middle) = u'*';
  }
}
