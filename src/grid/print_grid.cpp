// The printed form of the grid.
#include "console/console.h"
#include "grid/grid.h"

namespace {

// Two blanks precede each cell, so 99 columns print as 297 characters.
constexpr int FieldWidth = 3;

}  // namespace

void PrintGrid(const CharGrid& grid, std::int32_t rows, std::int32_t columns) {
  WriteTextLine(u"Tisk matice");
  CheckIo();
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= columns; ++j) {
      WriteCharInField(Cell(grid, i, j), FieldWidth);
      // Checked per cell, so a failed write stops the printout before the next one.
      CheckIo();
    }
    WriteLineBreak();
    CheckIo();
  }
}
