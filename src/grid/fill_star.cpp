// The star pattern.
#include <algorithm>

#include "grid/grid.h"

CharGrid Grid;

void FillStar(CharGrid& grid, std::int32_t n) {
  for (int i = 1; i <= n; ++i) {
    std::fill_n(&Cell(grid, i, 1), n, u' ');
  }
  const int middle = (n + 1) / 2;
  for (int i = 1; i <= n; ++i) {
    Cell(grid, i, i) = u'*';
    Cell(grid, i, n + 1 - i) = u'*';
    Cell(grid, middle, i) = u'*';
    Cell(grid, i, middle) = u'*';
  }
}
