// The write statements over the in-memory seam: what reaches the system and when, and what a
// failed or short write leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "fake_os.h"

namespace {

using fake_os::Os;

void Start(OsFileKind kind) {
  fake_os::Reset();
  Os.OutputKind = kind;
  ConsoleStartUp();
}

TEST(Output, AConsoleGetsOneWritePerStatement) {
  Start(OsKindConsole);
  WriteTextLine(u"Tisk matice");
  WriteCharInField(u'*', 3);
  WriteCharInField(u' ', 3);
  WriteLineBreak();
  WriteText(u"ab");
  EXPECT_EQ(Os.Writes, (std::vector<std::string>{"Tisk matice\r\n", "  *", "   ", "\r\n", "ab"}));
  EXPECT_EQ(IoResult().Code, 0);
}

TEST(Output, BufferedOutputLeavesOnlyWhenFlushed) {
  Start(OsKindBuffered);
  WriteText(u"Zadej");
  WriteCharInField(u'*', 1);
  WriteCharInField(u'*', 0);
  WriteCharInField(u'*', 4);
  WriteTextLine(u"");
  EXPECT_TRUE(Os.Writes.empty());
  FlushOutput();
  FlushOutput();
  EXPECT_EQ(Os.Writes, std::vector<std::string>{"Zadej**   *\r\n"});
}

TEST(Output, AFieldHoldsWidthLessOneBlanksWhateverTheCharacterBecomes) {
  for (const OsFileKind kind : {OsKindBuffered, OsKindConsole}) {
    Start(kind);
    WriteCharInField(u'\u00e9', 3);  // one unit that the code page turns into its own byte
    WriteCharInField(u'\u4e2d', 3);  // one the code page cannot hold
    WriteCharInField(u'\u00e9', 0);
    FlushOutput();
    EXPECT_EQ(fake_os::Output(), "  \xe9  ?\xe9") << kind;
  }
}

TEST(Output, UnusableOutputStores105AndWritesNothing) {
  Start(OsKindUnusable);
  WriteText(u"x");
  EXPECT_EQ(IoResult().Code, 105);
  WriteCharInField(u'*', 3);
  EXPECT_EQ(IoResult().Code, 105);
  WriteLineBreak();
  FlushOutput();
  EXPECT_EQ(IoResult().Code, 105);
  EXPECT_TRUE(Os.Writes.empty());
}

TEST(Output, AFailedWriteStoresTheCodeAndDropsTheStatement) {
  Start(OsKindConsole);
  Os.WriteScript = fake_os::FailAt(2, 28);
  WriteText(u"one");
  WriteText(u"two");
  EXPECT_EQ(IoResult().Code, 28);
  WriteText(u"three");  // writes do not look at the I/O result before they work
  EXPECT_EQ(fake_os::Output(), "onethree");
  EXPECT_EQ(IoResult().Code, 0);
}

TEST(Output, ShortWritesAreFinished) {
  Start(OsKindBuffered);
  Os.WriteScript = fake_os::ShortAt(1, 1);
  WriteText(u"abcdef");
  FlushOutput();
  EXPECT_EQ(Os.Writes, (std::vector<std::string>{"a", "bcdef"}));
  EXPECT_EQ(IoResult().Code, 0);
}

TEST(Output, AFullBufferIsWrittenOutMidStatement) {
  // Letters that vary, after one byte already held, so that the buffer fills in the middle of a
  // piece of the statement, whose rest must follow as it was.
  std::u16string big;
  for (std::size_t i = 0; i < OutputCapacity + 10; ++i) {
    big += static_cast<char16_t>(u'a' + i % 26);
  }
  Start(OsKindBuffered);
  WriteText(u"<");
  WriteText(big);
  ASSERT_EQ(Os.Writes.size(), 1u);
  EXPECT_EQ(Os.Writes[0].size(), OutputCapacity);
  FlushOutput();
  EXPECT_EQ(fake_os::Output(), "<" + std::string(big.begin(), big.end()));

  // A failure there drops the rest of the statement.
  Start(OsKindBuffered);
  Os.WriteScript = fake_os::FailAt(1, 27);
  WriteText(big);
  EXPECT_EQ(IoResult().Code, 27);
  FlushOutput();
  EXPECT_EQ(fake_os::Output(), "");
}

// A line statement whose text or line break fills the buffer, whose write then fails: the
// failure is that statement's, and nothing of the statement after the filling byte is kept.
TEST(Output, ALineStatementThatFailsToWriteTheFullBufferKeepsNoneOfItsRest) {
  const struct {
    const char* Name;
    std::size_t Gap;           // bytes of the buffer left free before the statement
    std::u16string_view Text;  // the line's text, for WriteTextLine; WriteLineBreak without
    bool LineBreakOnly;
  } cases[] = {
      {"a text that fills the buffer", 3, u"abcd", false},
      {"a line break that fills the buffer after the text", 3, u"ab", false},
      {"a line break alone that fills the buffer", 1, u"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(OsKindBuffered);
    Os.WriteScript = fake_os::FailAt(1, 30);
    WriteText(std::u16string(OutputCapacity - c.Gap, u'a'));
    if (c.LineBreakOnly) {
      WriteLineBreak();
    } else {
      WriteTextLine(c.Text);
    }
    EXPECT_EQ(IoResult().Code, 30);
    FlushOutput();
    EXPECT_EQ(IoResult().Code, 0);
    EXPECT_EQ(fake_os::Output(), "");
  }
}

// Fields written after a text that leaves `gap` bytes of the buffer free: the buffer must leave
// at the very statement that fills it, in one write of the whole buffer, and a failure of that
// write must be that statement's.
TEST(Output, FieldsThatFillTheBufferWriteItOutAtThatStatement) {
  for (const int width : {1, 2, 3, 4}) {
    for (std::size_t gap = 1; gap <= 7; ++gap) {
      for (const bool fail : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "width " << width << ", gap " << gap << (fail ? ", failing" : ""));
        Start(OsKindBuffered);
        Os.WriteScript = fake_os::FailAt(fail ? 1 : 0, 29);
        WriteText(std::u16string(OutputCapacity - gap, u'a'));
        const auto w = static_cast<std::size_t>(width);
        const std::size_t filling = (gap + w - 1) / w;  // the statement that reaches the end
        for (std::size_t k = 1; k <= filling + 1; ++k) {
          WriteCharInField(u'*', width);
          EXPECT_EQ(Os.Writes.size(), k < filling ? 0u : 1u) << "after field " << k;
          EXPECT_EQ(IoResult().Code, fail && k == filling ? 29 : 0) << "after field " << k;
        }
        ASSERT_EQ(Os.Writes.size(), 1u);
        if (!fail) {
          const std::string field = std::string(w - 1, ' ') + "*";
          std::string expected = std::string(OutputCapacity - gap, 'a');
          for (std::size_t k = 1; k <= filling + 1; ++k) {
            expected += field;
          }
          EXPECT_EQ(Os.Writes[0], expected.substr(0, OutputCapacity));
          FlushOutput();
          EXPECT_EQ(fake_os::Output(), expected);
        }
      }
    }
  }
}

}  // namespace
