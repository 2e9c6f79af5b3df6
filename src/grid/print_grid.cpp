// The printed form of the grid.
#include "console/console.h"
#include "grid/grid.h"

namespace {

constexpr int FieldWidth = 3;

}  // namespace

void PrintGrid(const CharGrid& grid, std::int32_t rows, std::int32_t columns) {
  WriteTextLine(u"Tisk matice");
  CheckIo();
  for (int i = 1; i <= rows;) {
    // As many rows at once as the output buffer takes; else one row statement by statement.
    const std::size_t written =
        WriteCellRowsBuffered(Row(grid, i), GridCapacity, rows - i + 1, columns, FieldWidth);
    if (written > 0) {
      i += static_cast<int>(written);
      continue;
    }
    for (int j = 1; j <= columns; ++j) {
      WriteCharInField(Cell(grid, i, j), FieldWidth);
      CheckIo();
    }
    WriteLineBreak();
    CheckIo();
    ++i;
  }
}
