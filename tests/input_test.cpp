// The token reader and the line discard over the in-memory seam: every rule of what makes a
// number, and what each step leaves unread.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "expected_output.h"
#include "fake_os.h"

namespace {

using fake_os::Os;

void Start(std::string input, std::size_t chunk = 0) {
  fake_os::Reset(std::move(input));
  Os.ReadChunk = chunk;
  ConsoleStartUp();
}

// What a further token read finds: its value, "invalid" for an invalid token's code, any other
// code, or "end".
std::string NextToken() {
  std::int32_t value = 0;
  if (!ReadInteger(value)) {
    return "end";
  }
  const int code = IoResult().Code;
  if (code == expected::InvalidNumericInput.Own) {
    return "invalid";
  }
  return code == 0 ? std::to_string(value) : "code " + std::to_string(code);
}

struct TokenCase {
  std::string_view Input;
  const char* First;  // what the first read finds
  const char* Next;   // what a second read finds
};

// The one table of the token rules; the dialogue's and the end-to-end tests take them as read.
const TokenCase TokenCases[] = {
    {"5\n", "5", "end"},
    {"  7  \n", "7", "end"},
    {"7 9\n", "7", "9"},
    {"\n\n \t\r\n\v\f\x01\x1f 8\n", "8", "end"},
    {std::string_view("\0 5\n", 4), "5", "end"},  // NUL is a blank, not the end
    {std::string_view("\0\0", 2), "end", "end"},
    {"\x7f\n", "invalid", "end"},  // DEL is above 32: a token, not a blank
    {"abc\n", "invalid", "end"},
    {"12abc\n", "invalid", "end"},
    // Hexadecimal: every prefix, both cases, a sign before the prefix.
    {"$B\n", "11", "end"},
    {"0x0B\n", "11", "end"},
    {"0X0b\n", "11", "end"},
    {"xA\n", "10", "end"},
    {"Xa\n", "10", "end"},
    {"-$FFFFFFF9\n", "7", "end"},
    {"$FFFFFFFF\n", "-1", "end"},
    {"$7FFFFFFF\n", "2147483647", "end"},
    {"$80000000\n", "-2147483648", "end"},
    {"-$80000000\n", "-2147483648", "end"},
    {"-$1\n", "-1", "end"},
    {"+$10\n", "16", "end"},
    {"$000000000000000000000000000001\n", "1", "end"},
    {"0x0000000000000000000000FFFFFFFF\n", "-1", "end"},  // 32 bytes in all
    {"$100000000\n", "invalid", "end"},
    {"$123456789\n", "invalid", "end"},
    // Decimal limits, leading zeros and signs.
    {"+7\n", "7", "end"},
    {"-7\n", "-7", "end"},
    {"2147483647\n", "2147483647", "end"},
    {"-2147483648\n", "-2147483648", "end"},
    {"+2147483648\n", "invalid", "end"},
    {"2147483648\n", "invalid", "end"},
    {"-2147483649\n", "invalid", "end"},
    {"4294967296\n", "invalid", "end"},
    {"99999999999\n", "invalid", "end"},
    {"007\n", "7", "end"},
    {"-00000000000000000002147483648\n", "-2147483648", "end"},
    {"0\n", "0", "end"},
    {"-0\n", "0", "end"},
    // Shapes that are not numbers.
    {"+\n", "invalid", "end"},
    {"-\n", "invalid", "end"},
    {"$\n", "invalid", "end"},
    {"0x\n", "invalid", "end"},
    {"x\n", "invalid", "end"},
    {"-x\n", "invalid", "end"},
    {"+-5\n", "invalid", "end"},
    {"--5\n", "invalid", "end"},
    {"$-5\n", "invalid", "end"},
    {"$+5\n", "invalid", "end"},
    {"0x-5\n", "invalid", "end"},
    {"0x$5\n", "invalid", "end"},
    {"$0x5\n", "invalid", "end"},
    {"00x5\n", "invalid", "end"},
    {"5.0\n", "invalid", "end"},
    {"1e2\n", "invalid", "end"},
    {"$G\n", "invalid", "end"},
    {"5-\n", "invalid", "end"},
    // A byte above 127 makes a token invalid, whatever it would become.
    {"5\xe9\n", "invalid", "end"},
    {"\xb5\n", "invalid", "end"},
    {"\xef\xbc\x95\n", "invalid", "end"},  // a full-width five in UTF-8
    // The token stops after 32 bytes; the 33rd stays unread.
    {"000000000000000000000000000000007\n", "0", "7"},
    {"00000000000000000000000000000007\n", "7", "end"},
    // Byte 26 ends the input and is never consumed.
    {"5\x1a"
     "7\n",
     "5", "end"},
    {"\x1a"
     "5\n",
     "end", "end"},
    {"", "end", "end"},
    {" \n \n", "end", "end"},
    {"12", "12", "end"},
};

TEST(ReadInteger, ReadsTokensByTheirRules) {
  // Input arriving whole, a byte at a time, and in pieces that cut tokens.
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    for (const TokenCase& c : TokenCases) {
      SCOPED_TRACE(::testing::Message() << "input \"" << c.Input << "\", chunk " << chunk);
      Start(std::string(c.Input), chunk);
      EXPECT_EQ(NextToken(), c.First);
      EXPECT_EQ(NextToken(), c.Next);
    }
  }
}

TEST(ReadInteger, StoresZeroWhenThereIsNoNumber) {
  for (const char* input : {"", "abc\n", "2147483648\n"}) {
    Start(input);
    std::int32_t value = -99;
    ReadInteger(value);
    EXPECT_EQ(value, 0) << input;
  }
}

TEST(ReadInteger, AFullTokenDoesNotWaitForTheByteAfterIt) {
  Start(std::string(32, '1') + "\n", 32);
  std::int32_t value = 0;
  EXPECT_TRUE(ReadInteger(value));
  EXPECT_EQ(IoResult().Code, 106);
  EXPECT_EQ(Os.Reads, 1);  // on a console, a second read would wait for another line
}

struct DiscardCase {
  const char* Input;
  const char* Next;  // the token read after the first token and the discard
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

TEST(DiscardLine, DiscardsTheRestOfOneLine) {
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
    for (const DiscardCase& c : DiscardCases) {
      SCOPED_TRACE(::testing::Message() << "input \"" << c.Input << "\", chunk " << chunk);
      Start(c.Input, chunk);
      std::int32_t first = 0;
      ASSERT_TRUE(ReadInteger(first));
      DiscardLine();
      EXPECT_EQ(IoResult().Code, 0);
      EXPECT_EQ(NextToken(), c.Next);
    }
  }
}

TEST(EndOfInput, IsRememberedAndNothingMoreIsRead) {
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

TEST(FailedRead, StoresItsCodeAndTheNextStepReadsAgain) {
  Start("42\n");
  Os.ReadScript = fake_os::FailAt(1, 5);
  std::int32_t value = 0;
  EXPECT_FALSE(ReadInteger(value));
  EXPECT_EQ(IoResult().Code, 5);
  EXPECT_EQ(NextToken(), "42");
}

TEST(FailedRead, InsideATokenEndsTheToken) {
  Start("123\n", 2);
  Os.ReadScript = fake_os::FailAt(2, 13);
  std::int32_t value = 0;
  EXPECT_TRUE(ReadInteger(value));
  EXPECT_EQ(value, 12);
  EXPECT_EQ(IoResult().Code, 13);
  EXPECT_EQ(NextToken(), "3");
}

TEST(IoResult, KeepsTheLatestCodeUntilQueried) {
  Start("x y 7\n");
  std::int32_t value = 0;
  ReadInteger(value);
  InOutRes = IoCode{3};  // a code from elsewhere is replaced, not kept
  ReadInteger(value);
  EXPECT_EQ(IoResult().Code, 106);
  EXPECT_EQ(IoResult().Code, 0);
}

}  // namespace
