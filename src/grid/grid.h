// The character grid: its fixed store, the star pattern drawn into it, and its printed form.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int GridCapacity = 100;

// Rows by columns of UTF-16 cells, stored row by row. Rows and columns count from 1.
using CharGrid = std::array<std::array<char16_t, GridCapacity>, GridCapacity>;

inline char16_t& Cell(CharGrid& grid, int row, int column) {
  return grid[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

inline char16_t Cell(const CharGrid& grid, int row, int column) {
  return grid[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

// The program's one grid; all zero at start.
extern CharGrid Grid;

// Blanks the n by n block and draws both diagonals, the middle row and the middle column.
// Nothing is written for n of 0 or below.
void FillStar(CharGrid& grid, std::int32_t n);

// Writes the heading line, then each row of the block with every cell right-aligned in a field
// three characters wide. A failed write ends the program through the failure report.
void PrintGrid(const CharGrid& grid, std::int32_t rows, std::int32_t columns);
