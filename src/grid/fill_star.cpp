// The star pattern.
#include <algorithm>

#include "grid/grid.h"

CharGrid Grid;

void FillStar(CharGrid& grid, std::int32_t n) {
  if (n < 1) {
    return;
  }
  // One blank row, copied down: a block copy per row costs far less than a store per cell.
  const auto width = static_cast<std::size_t>(n);
  std::fill_n(&Cell(grid, 1, 1), width, u' ');
  for (int i = 2; i <= n; ++i) {
    std::copy_n(&Cell(grid, 1, 1), width, &Cell(grid, i, 1));
  }
  const int middle = (n + 1) / 2;
  for (int i = 1; i <= n; ++i) {
    Cell(grid, i, i) = u'*';
    Cell(grid, i, n + 1 - i) = u'*';
    Cell(grid, middle, i) = u'*';
    Cell(grid, i, middle) = u'*';
  }
}
