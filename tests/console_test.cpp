// The token reader, the line discard and the write statements, over the in-memory seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "fake_os.h"
#include "wide_vectors_paths.h"

namespace {

using fake_os::Os;

class Console : public ::testing::Test {
 protected:
  void Start(std::string input, std::size_t chunk = 0) {
    fake_os::Reset();
    Os.Input = std::move(input);
    Os.ReadChunk = chunk;
    ConsoleStartUp();
  }
};

// What a second token read finds after the first: its value, or "end".
std::string NextToken() {
  std::int32_t value = 0;
  if (!ReadInteger(value)) {
    return "end";
  }
  const int code = IoResult();
  return code == 0 ? std::to_string(value) : "code " + std::to_string(code);
}

struct TokenCase {
  const char* Input;
  bool Found;
  std::int32_t Value;  // meaningful when the code is 0
  int Code;
  const char* Next;  // what a second read finds
};

const TokenCase TokenCases[] = {
    {"5\n", true, 5, 0, "end"},
    {"  7  \n", true, 7, 0, "end"},
    {"7 9\n", true, 7, 0, "9"},
    {"\n\n \t\r\n\v\f\x01\x1f 8\n", true, 8, 0, "end"},
    {"abc\n", true, 0, 106, "end"},
    {"12abc\n", true, 0, 106, "end"},
    {"$B\n", true, 11, 0, "end"},
    {"0x0B\n", true, 11, 0, "end"},
    {"0X0b\n", true, 11, 0, "end"},
    {"xA\n", true, 10, 0, "end"},
    {"Xa\n", true, 10, 0, "end"},
    {"+7\n", true, 7, 0, "end"},
    {"-7\n", true, -7, 0, "end"},
    {"-$FFFFFFF9\n", true, 7, 0, "end"},
    {"$FFFFFFFF\n", true, -1, 0, "end"},
    {"$80000000\n", true, INT32_MIN, 0, "end"},
    {"-$80000000\n", true, INT32_MIN, 0, "end"},
    {"$000000000000000000001\n", true, 1, 0, "end"},
    {"$100000000\n", true, 0, 106, "end"},
    {"2147483647\n", true, INT32_MAX, 0, "end"},
    {"-2147483648\n", true, INT32_MIN, 0, "end"},
    {"2147483648\n", true, 0, 106, "end"},
    {"-2147483649\n", true, 0, 106, "end"},
    {"99999999999\n", true, 0, 106, "end"},
    {"007\n", true, 7, 0, "end"},
    {"0\n", true, 0, 0, "end"},
    {"-0\n", true, 0, 0, "end"},
    {"+\n", true, 0, 106, "end"},
    {"-\n", true, 0, 106, "end"},
    {"$\n", true, 0, 106, "end"},
    {"0x\n", true, 0, 106, "end"},
    {"x\n", true, 0, 106, "end"},
    {"+-5\n", true, 0, 106, "end"},
    {"--5\n", true, 0, 106, "end"},
    {"$-5\n", true, 0, 106, "end"},
    {"0x$5\n", true, 0, 106, "end"},
    {"5.0\n", true, 0, 106, "end"},
    {"1e2\n", true, 0, 106, "end"},
    {"$G\n", true, 0, 106, "end"},
    {"5\xe9\n", true, 0, 106, "end"},
    {"\xb5\n", true, 0, 106, "end"},
    // The token stops after 32 bytes; the 33rd stays unread.
    {"000000000000000000000000000000007\n", true, 0, 0, "7"},
    {"00000000000000000000000000000007\n", true, 7, 0, "end"},
    // Byte 26 ends the input and is never consumed.
    {"5\x1a"
     "7\n",
     true, 5, 0, "end"},
    {"\x1a"
     "5\n",
     false, 0, 0, "end"},
    {"", false, 0, 0, "end"},
    {" \n \n", false, 0, 0, "end"},
    {"12", true, 12, 0, "end"},
};

TEST_F(Console, ReadsTokensByTheirRules) {
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    for (const TokenCase& c : TokenCases) {
      SCOPED_TRACE(::testing::Message() << "input \"" << c.Input << "\", chunk " << chunk);
      Start(c.Input, chunk);
      std::int32_t value = -99;
      EXPECT_EQ(ReadInteger(value), c.Found);
      const int code = IoResult();
      EXPECT_EQ(code, c.Code);
      if (code == 0) {
        EXPECT_EQ(value, c.Value);
      }
      EXPECT_EQ(NextToken(), c.Next);
    }
  }
}

struct DiscardCase {
  const char* Input;
  const char* Next;  // the token read after the discard
};

const DiscardCase DiscardCases[] = {
    {"1 2\n3\n", "3"},        // up to and including the LF
    {"1\r\n3\n", "3"},        // CR LF
    {"1\r2\n3\n", "3"},       // a lone CR does not end the line
    {"1\r", "end"},           // nor does a CR at the end of input
    {"1 2 3", "end"},         // no LF: everything up to the end
    {"1 2\x1a\n3\n", "end"},  // byte 26 stops the scan and stays the end
    {"1\n\n3\n", "3"},        // only one line is discarded; blank lines are skipped later
};

TEST_F(Console, DiscardsTheRestOfOneLine) {
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
    for (const DiscardCase& c : DiscardCases) {
      SCOPED_TRACE(::testing::Message() << "input \"" << c.Input << "\", chunk " << chunk);
      Start(c.Input, chunk);
      std::int32_t first = 0;
      ASSERT_TRUE(ReadInteger(first));
      DiscardLine();
      EXPECT_EQ(IoResult(), 0);
      EXPECT_EQ(NextToken(), c.Next);
    }
  }
}

TEST_F(Console, AFullTokenDoesNotWaitForTheByteAfterIt) {
  Start(std::string(32, '1') + "\n", 32);
  std::int32_t value = 0;
  EXPECT_TRUE(ReadInteger(value));
  EXPECT_EQ(IoResult(), 106);
  EXPECT_EQ(Os.Reads, 1);  // on a console, a second read would wait for another line
}

TEST_F(Console, RemembersTheEndOfInputAndReadsNoMore) {
  Start("5");
  std::int32_t value = 0;
  ASSERT_TRUE(ReadInteger(value));
  DiscardLine();
  const int reads = Os.Reads;
  Os.Input += "7\n";  // bytes arriving after the end are never seen
  EXPECT_FALSE(ReadInteger(value));
  DiscardLine();
  EXPECT_FALSE(ReadInteger(value));
  EXPECT_EQ(Os.Reads, reads);
  EXPECT_EQ(value, 0);
}

TEST_F(Console, AFailedReadStoresItsCodeAndTheNextStepReadsAgain) {
  Start("42\n");
  Os.FailReadAt = 1;
  Os.FailReadCode = 5;
  std::int32_t value = 0;
  EXPECT_FALSE(ReadInteger(value));
  EXPECT_EQ(IoResult(), 5);
  EXPECT_TRUE(ReadInteger(value));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(Console, AReadFailingInsideATokenEndsTheToken) {
  Start("123\n", 2);
  Os.FailReadAt = 2;
  Os.FailReadCode = 13;
  std::int32_t value = 0;
  EXPECT_TRUE(ReadInteger(value));
  EXPECT_EQ(value, 12);
  EXPECT_EQ(IoResult(), 13);
  EXPECT_EQ(NextToken(), "3");
}

TEST_F(Console, TheIoResultKeepsTheLatestCodeUntilQueried) {
  Start("x y 7\n");
  std::int32_t value = 0;
  ReadInteger(value);
  InOutRes = 3;  // a code from elsewhere is replaced, not kept
  ReadInteger(value);
  EXPECT_EQ(IoResult(), 106);
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(Console, AConsoleGetsOneWritePerStatement) {
  Start("");
  Os.OutputKind = OsKindConsole;
  ConsoleStartUp();
  WriteTextLine(u"Tisk matice");
  WriteCharInField(u'*', 3);
  WriteCharInField(u' ', 3);
  WriteLineBreak();
  WriteText(u"ab");
  EXPECT_EQ(Os.Writes, (std::vector<std::string>{"Tisk matice\r\n", "  *", "   ", "\r\n", "ab"}));
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(Console, BufferedOutputLeavesOnlyWhenFlushed) {
  Start("");
  WriteText(u"Zadej");
  WriteCharInField(u'*', 1);
  WriteCharInField(u'*', 0);
  WriteCharInField(u'*', 4);
  EXPECT_TRUE(Os.Writes.empty());
  FlushOutput();
  FlushOutput();
  EXPECT_EQ(Os.Writes, std::vector<std::string>{"Zadej**   *"});
}

TEST_F(Console, AFieldHoldsWidthLessOneBlanksWhateverTheCharacterBecomes) {
  Start("");
  WriteCharInField(u'\u00e9', 3);  // one unit that the code page turns into its own byte
  WriteCharInField(u'\u4e2d', 3);  // one the code page cannot hold
  FlushOutput();
  EXPECT_EQ(fake_os::Output(), "  \xe9  ?");
}

TEST_F(Console, UnusableOutputStores105AndWritesNothing) {
  Start("");
  Os.OutputKind = OsKindUnusable;
  ConsoleStartUp();
  WriteText(u"x");
  EXPECT_EQ(IoResult(), 105);
  WriteLineBreak();
  FlushOutput();
  EXPECT_EQ(IoResult(), 105);
  EXPECT_TRUE(Os.Writes.empty());
}

TEST_F(Console, AFailedWriteStoresTheCodeAndDropsTheBufferedBytes) {
  Start("");
  Os.OutputKind = OsKindConsole;
  Os.FailWriteAt = 2;
  Os.FailWriteCode = 28;
  ConsoleStartUp();
  WriteText(u"one");
  WriteText(u"two");
  EXPECT_EQ(IoResult(), 28);
  WriteText(u"three");  // writes do not look at the I/O result before they work
  EXPECT_EQ(fake_os::Output(), "onethree");
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(Console, ShortWritesAreFinished) {
  Start("");
  Os.ShortWriteAt = 1;
  WriteText(u"abcdef");
  FlushOutput();
  EXPECT_EQ(Os.Writes, (std::vector<std::string>{"a", "bcdef"}));
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(Console, AFullBufferIsWrittenOutMidStatement) {
  Start("");
  const std::u16string big(console_detail::OutputCapacity + 10, u'a');
  WriteText(big);
  ASSERT_EQ(Os.Writes.size(), 1u);
  EXPECT_EQ(Os.Writes[0].size(), console_detail::OutputCapacity);
  FlushOutput();
  EXPECT_EQ(fake_os::Output(), std::string(big.size(), 'a'));

  // A failure there drops the rest of the item.
  Start("");
  Os.FailWriteAt = 1;
  Os.FailWriteCode = 27;
  WriteText(big);
  EXPECT_EQ(IoResult(), 27);
  FlushOutput();
  EXPECT_EQ(fake_os::Output(), "");
}

// Rows of cells laid out as the grid holds them, one row every GridStride cells.
constexpr std::size_t GridStride = 100;

struct CellRows {
  std::vector<char16_t> Cells;
  int Rows = 0;
  int Columns = 0;

  const char16_t* Row(int r) const {
    return Cells.data() + static_cast<std::size_t>(r) * GridStride;
  }
  char16_t& At(int r, int c) {
    return Cells[static_cast<std::size_t>(r) * GridStride + static_cast<std::size_t>(c)];
  }
};

// Blank rows; the cells past the last column are not ASCII, so a fast path that looked at them
// would refuse the row.
CellRows BlankRows(int rows, int columns) {
  CellRows set{std::vector<char16_t>(static_cast<std::size_t>(rows) * GridStride, u'\u0100'), rows,
               columns};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      set.At(r, c) = u' ';
    }
  }
  return set;
}

// For each row length around the steps of the fast paths: a star at each place in turn, one
// row per place, then a row of blanks, a row of stars and a row of varied printable cells.
std::vector<CellRows> RowSets() {
  std::vector<CellRows> sets;
  for (const int columns : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 15, 16, 17,
                            20, 31, 32, 33, 47, 63, 64, 65, 95, 96, 97, 98, 99, 100}) {
    CellRows set = BlankRows(columns + 3, columns);
    for (int c = 0; c < columns; ++c) {
      set.At(c, c) = u'*';
      set.At(columns + 1, c) = u'*';
      set.At(columns + 2, c) = static_cast<char16_t>(u'!' + (c * 7) % 94);
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

struct Prefix {
  std::size_t Bytes;      // output buffered ahead of the rows
  std::size_t RowsTaken;  // by the fast path at once
};

// Output buffered ahead of the rows: a little, or enough that the rows would fill the buffer part
// way through. Half the rows then leave it one byte short of full, and are taken; or exactly
// full, or one byte over, and one row fewer is taken.
std::vector<Prefix> Prefixes(const CellRows& rows, int width) {
  const std::size_t rowBytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(rows.Columns) + 2;
  const auto half = static_cast<std::size_t>(rows.Rows / 2);
  const std::size_t full = console_detail::OutputCapacity - rowBytes * half;
  return {{2, static_cast<std::size_t>(rows.Rows)},
          {full - 1, half},
          {full, half - 1},
          {full + 1, half - 1}};
}

// What printing rows did: the write calls made, and the 1-based statement whose check failed,
// if one did (the first write is made to fail on request).
struct Printed {
  std::vector<std::string> Writes;
  int FailedStatement = 0;
  bool operator==(const Printed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Printed& printed) {
  return out << printed.Writes.size() << " writes, failed statement " << printed.FailedStatement;
}

// Writes the rows after `prefix` bytes of output, as PrintGrid does: the fast path takes what it
// can, and the rest goes statement by statement, each checked, until a check fails.
Printed PrintRows(const CellRows& rows, int width, std::size_t prefix, bool fast,
                  bool failFirstWrite = false) {
  fake_os::Reset();
  Os.FailWriteAt = failFirstWrite ? 1 : 0;
  Os.FailWriteCode = 29;
  ConsoleStartUp();
  WriteText(std::u16string(prefix, u'a'));
  int statement = 0;
  const auto check = [&statement] {
    ++statement;
    return IoResult() == 0;
  };
  for (int r = 0; r < rows.Rows;) {
    if (fast) {
      const std::size_t written =
          WriteCellRowsBuffered(rows.Row(r), GridStride, rows.Rows - r, rows.Columns, width);
      if (written > 0) {
        r += static_cast<int>(written);
        statement += static_cast<int>(written) * (rows.Columns + 1);
        continue;
      }
    }
    for (int c = 0; c < rows.Columns; ++c) {
      WriteCharInField(rows.Row(r)[c], width);
      if (!check()) {
        return {Os.Writes, statement};
      }
    }
    WriteLineBreak();
    if (!check()) {
      return {Os.Writes, statement};
    }
    ++r;
  }
  FlushOutput();
  return {Os.Writes, IoResult() == 0 ? 0 : statement + 1};
}

TEST(CellRowFastPath, WritesAndFailsWhereTheStatementsWould) {
  OnEveryVectorPath([] {
    for (const CellRows& rows : RowSets()) {
      for (const int width : {1, 2, 3}) {
        for (const auto [prefix, taken] : Prefixes(rows, width)) {
          SCOPED_TRACE(::testing::Message() << rows.Columns << " columns, width " << width << ", "
                                            << prefix << " bytes before");
          fake_os::Reset();
          ConsoleStartUp();
          WriteText(std::u16string(prefix, u'a'));
          EXPECT_EQ(WriteCellRowsBuffered(rows.Row(0), GridStride, rows.Rows, rows.Columns, width),
                    taken);
          for (const bool fail : {false, true}) {
            EXPECT_EQ(PrintRows(rows, width, prefix, true, fail),
                      PrintRows(rows, width, prefix, false, fail));
          }
        }
      }
    }
  });
}

TEST(CellRowFastPath, StopsBeforeARowWithACellOutsideAscii) {
  OnEveryVectorPath([] {
    for (CellRows rows : RowSets()) {
      for (const char16_t odd : {u'\u0080', u'\u00e9', u'\u0100', u'\u8000', u'\uffff'}) {
        for (int c = 0; c < rows.Columns; ++c) {
          SCOPED_TRACE(::testing::Message() << rows.Columns << " columns, U+" << std::hex
                                            << static_cast<int>(odd) << " at " << std::dec << c);
          CellRows odd_rows = rows;
          odd_rows.At(1, c) = odd;
          fake_os::Reset();
          ConsoleStartUp();
          WriteText(u"ab");
          const std::size_t before = console_detail::OutputLength;
          EXPECT_EQ(WriteCellRowsBuffered(odd_rows.Row(0), GridStride, odd_rows.Rows,
                                          odd_rows.Columns, 3),
                    1u);
          EXPECT_EQ(console_detail::OutputLength,
                    before + 3 * static_cast<std::size_t>(rows.Columns) + 2);
          EXPECT_EQ(PrintRows(odd_rows, 3, 2, true), PrintRows(odd_rows, 3, 2, false));
        }
      }
    }
  });
}

#if STARMATRIX_WIDE_VECTORS
TEST(WideVectors, AreOnWhereTheCompilerSaysTheProcessorHasAvx2) {
  EXPECT_EQ(WideVectorsAvailable, __builtin_cpu_supports("avx2") != 0);
}
#endif

TEST(CellRowFastPath, TakesNothingUnlessOutputIsBuffered) {
  const CellRows rows = BlankRows(2, 3);
  fake_os::Reset();
  Os.OutputKind = OsKindConsole;
  ConsoleStartUp();
  EXPECT_EQ(WriteCellRowsBuffered(rows.Row(0), GridStride, 2, 3, 3), 0u);
  fake_os::Reset();
  Os.OutputKind = OsKindUnusable;
  ConsoleStartUp();
  EXPECT_EQ(WriteCellRowsBuffered(rows.Row(0), GridStride, 2, 3, 3), 0u);
  EXPECT_EQ(console_detail::OutputLength, 0u);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_TRUE(Os.Writes.empty());
}

}  // namespace
