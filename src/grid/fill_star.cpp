// The star pattern.
#include <algorithm>

#include "grid/grid.h"

CharGrid Grid;

namespace {

constexpr std::array<char16_t, GridCapacity> BlankRow = [] {
  std::array<char16_t, GridCapacity> row{};
  row.fill(u' ');
  return row;
}();

}  // namespace

void FillStar(CharGrid& grid, std::int32_t n) {
  if (n < 1) {
    return;
  }
  // Row by row: a block copy of blanks, then the row's three stars. A block copy costs far less
  // than a store per cell.
  const auto width = static_cast<std::size_t>(n);
  const int middle = (n + 1) / 2;
  for (int i = 1; i <= n; ++i) {
    std::copy_n(BlankRow.data(), width, &Cell(grid, i, 1));
    Cell(grid, i, i) = u'*';
    Cell(grid, i, n + 1 - i) = u'*';
    Cell(grid, i, middle) = u'*';
  }
  std::fill_n(&Cell(grid, middle, 1), width, u'*');
}
