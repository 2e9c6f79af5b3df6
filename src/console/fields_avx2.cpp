// Rows of cells into three-byte fields, 32 cells at a time with 256-bit vectors, for processors
// that have them. Shuffles put every cell's byte in place; none is handled on its own.
#include "console/fields_avx2.h"

#include <cassert>

#if STARMATRIX_WIDE_VECTORS

#include <immintrin.h>

#include <array>
#include <cstring>

namespace console_detail {

namespace {

// 32 cells make 96 output bytes, stored as three 32-byte blocks. Output byte g holds cell g / 3
// when g % 3 == 2 and a blank otherwise. A byte shuffle picks within 16-byte lanes only, so each
// lane is first given the 16 cells its bytes come from: cells 0-15 serve both lanes of the first
// block and the low lane of the second, cells 16-31 the rest. Within a lane, cell g / 3 is then at
// place (g / 3) % 16. A place of 0x80 yields 0, which the blank pattern fills in.
struct FieldPattern {
  std::array<char, 96> Place;
  std::array<char, 96> Blanks;
};

constexpr FieldPattern MakeFieldPattern() {
  FieldPattern pattern{};
  for (std::size_t g = 0; g < 96; ++g) {
    const bool cell = g % 3 == 2;
    pattern.Place[g] = static_cast<char>(cell ? (g / 3) % 16 : 0x80);
    pattern.Blanks[g] = cell ? '\0' : ' ';
  }
  return pattern;
}

constexpr FieldPattern Pattern = MakeFieldPattern();

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

struct FieldVectors {
  __m256i Place[3];
  __m256i Blanks[3];
};

// Stores one 32-byte block of fields taken from the cells' bytes in `source`.
[[gnu::target("avx2"), gnu::always_inline]] inline void StoreFields(char* out, __m256i source,
                                                                    __m256i place, __m256i blanks) {
  const __m256i fields = _mm256_or_si256(_mm256_shuffle_epi8(source, place), blanks);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), fields);
}

// Writes the fields of cells[0..31] to out[0..95], and ORs the cells into `seen`.
[[gnu::target("avx2"), gnu::always_inline]] inline void ExpandBlock(const FieldVectors& v,
                                                                    const char16_t* cells,
                                                                    char* out, __m256i& seen) {
  const __m256i low = Load(cells);
  const __m256i high = Load(cells + 16);
  seen = _mm256_or_si256(seen, _mm256_or_si256(low, high));
  // Packing saturates: a cell from 0x100 to 0x7FFF becomes 0xFF and one from 0x8000 on becomes 0,
  // so such a row comes out wrong; the raw cells in `seen` are what refuse it. Packing also works
  // lane by lane, leaving the cells' bytes in the quarters 0-7, 16-23, 8-15 and 24-31; each
  // permute puts in place the quarters that one output block needs.
  const __m256i packed = _mm256_packus_epi16(low, high);
  const __m256i front = _mm256_permute4x64_epi64(packed, 0x88);   // cells 0-15 | 0-15
  const __m256i middle = _mm256_permute4x64_epi64(packed, 0xD8);  // cells 0-15 | 16-31
  const __m256i back = _mm256_permute4x64_epi64(packed, 0xDD);    // cells 16-31 | 16-31
  StoreFields(out, front, v.Place[0], v.Blanks[0]);
  StoreFields(out + 32, middle, v.Place[1], v.Blanks[1]);
  StoreFields(out + 64, back, v.Place[2], v.Blanks[2]);
}

}  // namespace

[[gnu::target("avx2")]] std::size_t ExpandRowsToThreeByteFields(const char16_t* cells,
                                                                std::size_t stride,
                                                                std::size_t rows, std::size_t n,
                                                                char* out) {
  assert(n >= 32);
  FieldVectors v{};
  for (int b = 0; b < 3; ++b) {
    v.Place[b] = Load(Pattern.Place.data() + 32 * b);
    v.Blanks[b] = Load(Pattern.Blanks.data() + 32 * b);
  }
  // Only a cell below 0x80 is its own byte.
  const __m256i nonAscii = _mm256_set1_epi16(static_cast<short>(0xFF80));
  for (std::size_t r = 0; r < rows; ++r, cells += stride, out += 3 * n + 2) {
    __m256i seen = _mm256_setzero_si256();
    // The last block ends at the last cell, overlapping the one before it when n is not a
    // multiple of 32; the overlap is stored twice with the same bytes.
    for (std::size_t k = 0; k < n - 32; k += 32) {
      ExpandBlock(v, cells + k, out + 3 * k, seen);
    }
    ExpandBlock(v, cells + (n - 32), out + 3 * (n - 32), seen);
    if (_mm256_testz_si256(seen, nonAscii) == 0) {
      return r;
    }
    std::memcpy(out + 3 * n, "\r\n", 2);
  }
  return rows;
}

}  // namespace console_detail

#endif
