// The star pattern.
#include <algorithm>

#include "grid/grid.h"

CharGrid Grid;

// Compiled apart from its caller, so that whether the optimizer vectorizes the blanking of the
// rows depends on this function alone: inlined into the dialogue's run, its loops would lie inside
// the loop that asks for the size, and the vectorizing would hang on unrelated code around the
// call. Blanked a cell at a time, each cell costs a store, an add and a compare; on its own the
// blanking is vectorized, as the release build's cost model allows.
[[gnu::noinline]] void FillStar(CharGrid& grid, std::int32_t n) {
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
