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

// Sets cells[0..n-1] to c, 16 <= n <= 128, sixteen cells a store: as many stores from the front
// as ending at the last cell, overlapping where n calls for fewer.
[[gnu::target("avx2")]] void FillCellsWide(char16_t* cells, std::size_t n, char16_t c) {
  const __m256i value = _mm256_set1_epi16(static_cast<short>(c));
  auto* front = reinterpret_cast<__m256i*>(cells);
  auto* back = reinterpret_cast<__m256i*>(cells + n) - 1;
  _mm256_storeu_si256(front, value);
  _mm256_storeu_si256(back, value);
  if (n > 32) {
    _mm256_storeu_si256(front + 1, value);
    _mm256_storeu_si256(back - 1, value);
  }
  if (n > 64) {
    _mm256_storeu_si256(front + 2, value);
    _mm256_storeu_si256(front + 3, value);
    _mm256_storeu_si256(back - 2, value);
    _mm256_storeu_si256(back - 3, value);
  }
}
#endif

// Sets cells[0..n-1] to c; n is at most a row.
void FillCells(char16_t* cells, std::size_t n, char16_t c) {
#if STARMATRIX_WIDE_VECTORS
  if (n >= 16 && WideVectorsAvailable) {
    FillCellsWide(cells, n, c);
    return;
  }
#endif
  // A block copy of blanks costs far less than a store per cell.
  if (c == u' ') {
    std::copy_n(BlankRow.data(), n, cells);
  } else {
    std::fill_n(cells, n, c);
  }
}

}  // namespace

void FillStar(CharGrid& grid, std::int32_t n) {
  if (n < 1) {
    return;
  }
  // Row by row: the blanks, then the row's three stars.
  const auto width = static_cast<std::size_t>(n);
  const int middle = (n + 1) / 2;
  for (int i = 1; i <= n; ++i) {
    FillCells(&Cell(grid, i, 1), width, u' ');
    Cell(grid, i, i) = u'*';
    Cell(grid, i, n + 1 - i) = u'*';
    Cell(grid, i, middle) = u'*';
  }
  FillCells(&Cell(grid, middle, 1), width, u'*');
}
