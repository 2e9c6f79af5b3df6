// The star pattern.
#include <algorithm>

#include "grid/grid.h"

CharGrid Grid;

// Compiled apart from its caller. Inlined into the dialogue's run, its loops fell inside the loop
// that asks for the size, and whether the optimizer vectorized the blanking of the rows then
// hung on unrelated code around the call: without it, each cell costs a store, an add and a
// compare. On its own the blanking is vectorized, as the release build's cost model allows.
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
