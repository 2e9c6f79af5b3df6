// The star pattern and the printed form of the grid.
#include <gtest/gtest.h>

#include <memory>

#include "console/console.h"
#include "expected_output.h"
#include "fake_os.h"
#include "grid/grid.h"

namespace {

using fake_os::Os;

TEST(FillStar, DrawsBothDiagonalsAndTheMiddleLinesOnBlanks) {
  for (int n = 1; n <= GridCapacity; ++n) {
    SCOPED_TRACE(n);
    auto grid = std::make_unique<CharGrid>();  // all zero, like the program's store at start
    FillStar(*grid, n);
    int stars = 0;
    for (int i = 1; i <= GridCapacity; ++i) {
      for (int j = 1; j <= GridCapacity; ++j) {
        const char16_t cell = Cell(*grid, i, j);
        if (i > n || j > n) {
          ASSERT_EQ(cell, 0) << "outside the block at " << i << "," << j;
        } else {
          ASSERT_EQ(cell, OnStar(n, i, j) ? u'*' : u' ') << i << "," << j;
          stars += cell == u'*';
        }
      }
    }
    if (n % 2 == 1) {
      EXPECT_EQ(stars, 4 * n - 3);
    }
  }
}

TEST(FillStar, RedrawsASmallerStarOverALargerOne) {
  auto grid = std::make_unique<CharGrid>();
  FillStar(*grid, 9);
  FillStar(*grid, 3);
  EXPECT_EQ(Cell(*grid, 3, 1), u'*');
  EXPECT_EQ(Cell(*grid, 4, 4), u'*');  // left from the larger star, outside the new block
  EXPECT_EQ(Cell(*grid, 2, 4), u' ');
}

TEST(FillStar, WritesNothingForASizeBelowOne) {
  for (const int n : {0, -1, -5}) {
    auto grid = std::make_unique<CharGrid>();
    FillStar(*grid, n);
    EXPECT_EQ(*grid, CharGrid{}) << n;
  }
}

class PrintGridTest : public ::testing::TestWithParam<OsFileKind> {
 protected:
  // The bytes that PrintGrid writes for a star of size n, on the parameter's kind of output.
  static std::string Print(int n) {
    fake_os::Reset();
    Os.OutputKind = GetParam();
    ConsoleStartUp();
    static CharGrid grid;
    FillStar(grid, n);
    PrintGrid(grid, n, n);
    FlushOutput();
    EXPECT_EQ(IoResult().Code, 0);
    return fake_os::Output();
  }
};

TEST_P(PrintGridTest, PrintsExactBytes) {
  EXPECT_EQ(Print(1), Heading + "  *\r\n");
  EXPECT_EQ(Print(3), Heading + "  *  *  *\r\n  *  *  *\r\n  *  *  *\r\n");
  EXPECT_EQ(Print(5), Heading +
                          "  *     *     *\r\n"
                          "     *  *  *   \r\n"
                          "  *  *  *  *  *\r\n"
                          "     *  *  *   \r\n"
                          "  *     *     *\r\n");
}

// The expected printout is built cell by cell from the star's rules: a cell is on the star when it
// lies on either diagonal or on the middle row or column.
TEST_P(PrintGridTest, PrintsEveryRowOfTheLargestStarInFull) {
  constexpr int n = 99;
  const std::string expected = Star(n);
  const std::string out = Print(n);
  ASSERT_EQ(out.size(), PrintoutSize(n));
  ASSERT_EQ(out.size(), expected.size());
  // Row by row, so that a failure names the first wrong row.
  for (std::size_t row = 0; row < n; ++row) {
    const std::size_t at = Heading.size() + row * RowSize(n);
    ASSERT_EQ(out.substr(at, RowSize(n)), expected.substr(at, RowSize(n))) << "row " << row + 1;
  }
  EXPECT_EQ(out, expected);
}

TEST_P(PrintGridTest, HandlesEmptyRowsAndNoRows) {
  fake_os::Reset();
  Os.OutputKind = GetParam();
  ConsoleStartUp();
  static CharGrid grid;
  PrintGrid(grid, 2, 0);
  PrintGrid(grid, 0, 5);
  PrintGrid(grid, -1, -1);
  FlushOutput();
  EXPECT_EQ(fake_os::Output(), Heading + "\r\n\r\n" + Heading + Heading);
}

INSTANTIATE_TEST_SUITE_P(OnEveryKindOfOutput, PrintGridTest,
                         ::testing::Values(OsKindBuffered, OsKindConsole),
                         [](const ::testing::TestParamInfo<OsFileKind>& param) {
                           return param.param == OsKindConsole ? "Console" : "Buffered";
                         });

TEST(PrintGridOnConsole, HandsOverEachStatementOnItsOwn) {
  fake_os::Reset();
  Os.OutputKind = OsKindConsole;
  ConsoleStartUp();
  static CharGrid grid;
  FillStar(grid, 3);
  PrintGrid(grid, 3, 3);
  ASSERT_EQ(Os.Writes.size(), 1u + 3u * 4u);
  EXPECT_EQ(Os.Writes[0], Heading);
  EXPECT_EQ(Os.Writes[1], "  *");
  EXPECT_EQ(Os.Writes[4], "\r\n");
}

TEST(PrintGridOnConsole, StopsAtTheFirstFailedStatement) {
  for (int failing = 1; failing <= 13; ++failing) {
    SCOPED_TRACE(failing);
    fake_os::Reset({}, {}, fake_os::FailAt(failing, 28));
    Os.OutputKind = OsKindConsole;
    ConsoleStartUp();
    static CharGrid grid;
    FillStar(grid, 3);
    try {
      PrintGrid(grid, 3, 3);
      ADD_FAILURE() << "printing went on past the failure";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.Failure.Code, 28);
    }
    EXPECT_EQ(Os.Writes.size(), static_cast<std::size_t>(failing));
    EXPECT_EQ(IoResult().Code, 0);  // raising the error took the code
  }
}

}  // namespace
