// The printout's rows of fields with 256-bit vectors, for processors that have them.
#pragma once

#include <cstddef>

#include "console/wide_vectors.h"

#if STARMATRIX_WIDE_VECTORS
namespace console_detail {

// Writes `rows` rows of `n` cells, n >= 32, to `out`, each cell right-aligned in a field three
// bytes wide and each row followed by CR LF; row r starts at cells + r * stride. At the first
// row holding a cell outside 7-bit ASCII it stops, possibly having written some of that row's
// bytes, and returns the number of rows before it.
std::size_t ExpandRowsToThreeByteFields(const char16_t* cells, std::size_t stride, std::size_t rows,
                                        std::size_t n, char* out);

}  // namespace console_detail
#endif
