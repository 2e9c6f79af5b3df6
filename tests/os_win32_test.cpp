// The Windows seam over real handles: the kind of each handle, reads up to the end of a pipe,
// failed reads and writes and the codes they give, the conversion to a code page, its capacity
// and the characters it lacks, and the module name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/os.h"

namespace {

OsHandle Os(HANDLE handle) {
  return reinterpret_cast<OsHandle>(handle);
}

class Pipe {
 public:
  Pipe() { EXPECT_TRUE(CreatePipe(&Read, &Write, nullptr, 0)); }
  ~Pipe() {
    Close(Read);
    Close(Write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  static void Close(HANDLE& handle) {
    if (handle != nullptr) {
      CloseHandle(handle);
      handle = nullptr;
    }
  }

  HANDLE Read = nullptr;
  HANDLE Write = nullptr;
};

std::wstring TempFilePath() {
  wchar_t directory[MAX_PATH];
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, directory);
  GetTempFileNameW(directory, L"smx", 0, path);
  return path;
}

TEST(Win32Seam, TellsTheKindOfAHandle) {
  Pipe pipe;
  const std::wstring path = TempFilePath();
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  const HANDLE device = CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE closed = nullptr;
  // Not an assertion, which would return before the two handles above are closed.
  EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), pipe.Write, GetCurrentProcess(), &closed, 0,
                              FALSE, DUPLICATE_SAME_ACCESS));
  CloseHandle(closed);

  const struct {
    const char* Name;
    HANDLE Handle;
    OsFileKind Kind;
  } cases[] = {
      {"pipe", pipe.Write, OsKindBuffered},
      {"disk file", file, OsKindBuffered},
      {"character device", device, OsKindConsole},
      {"no handle", nullptr, OsKindUnusable},
      {"invalid handle", INVALID_HANDLE_VALUE, OsKindUnusable},
      {"closed handle", closed, OsKindUnusable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(OsGetFileKind(Os(c.Handle)), c.Kind);
  }
  CloseHandle(device);
  CloseHandle(file);
}

TEST(Win32Seam, ReadsEveryByteAsWrittenThenTheEndWhenTheWriterHasGone) {
  Pipe pipe;
  const std::string sent = "5\r\n\x1a\r\n";
  DWORD written = 0;
  ASSERT_TRUE(
      WriteFile(pipe.Write, sent.data(), static_cast<DWORD>(sent.size()), &written, nullptr));
  Pipe::Close(pipe.Write);

  char buffer[64];
  std::size_t count = 99;
  EXPECT_EQ(OsRead(Os(pipe.Read), buffer, sizeof buffer, &count).Code, 0);
  EXPECT_EQ(std::string(buffer, count), sent);
  count = 99;
  EXPECT_EQ(OsRead(Os(pipe.Read), buffer, sizeof buffer, &count).Code, 0);
  EXPECT_EQ(count, 0u);
}

TEST(Win32Seam, AFailedCallGivesTheSystemsCodeWithWhatItMeans) {
  Pipe pipe;
  const std::wstring path = TempFilePath();
  const HANDLE writeOnly = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  HANDLE closed = nullptr;
  EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), pipe.Read, GetCurrentProcess(), &closed, 0,
                              FALSE, DUPLICATE_SAME_ACCESS));
  CloseHandle(closed);

  // Code 5 is the one of these that Windows gives a message of its own; 6, its neighbour, has
  // none.
  const struct {
    const char* Name;
    bool Read;
    HANDLE Handle;
    int Code;
    IoMessage Message;
  } cases[] = {
      {"read of a pipe's writing end", true, pipe.Write, ERROR_ACCESS_DENIED,
       IoMessage::FileAccessDenied},
      {"write to a pipe's reading end", false, pipe.Read, ERROR_ACCESS_DENIED,
       IoMessage::FileAccessDenied},
      {"read of a file opened for writing", true, writeOnly, ERROR_ACCESS_DENIED,
       IoMessage::FileAccessDenied},
      {"read of a closed handle", true, closed, ERROR_INVALID_HANDLE, IoMessage::Numbered},
      {"write to a closed handle", false, closed, ERROR_INVALID_HANDLE, IoMessage::Numbered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    char buffer[8] = "x";
    std::size_t count = 99;
    const IoCode failure = c.Read ? OsRead(Os(c.Handle), buffer, sizeof buffer, &count)
                                  : OsWrite(Os(c.Handle), buffer, 1, &count);
    EXPECT_EQ(failure.Code, c.Code);
    EXPECT_EQ(failure.Message, c.Message);
    EXPECT_EQ(count, 0u);
  }
  CloseHandle(writeOnly);
}

TEST(Win32Seam, WritesBytesAsTheyAreAndFailsWithoutAReader) {
  Pipe pipe;
  const std::string bytes = "Tisk matice\r\n\x1a";
  std::size_t count = 0;
  ASSERT_EQ(OsWrite(Os(pipe.Write), bytes.data(), bytes.size(), &count).Code, 0);
  EXPECT_EQ(count, bytes.size());
  char buffer[64];
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(pipe.Read, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), bytes);

  Pipe::Close(pipe.Read);
  count = 99;
  // The code differs between Windows versions and Wine; that there is one is what counts.
  const IoCode failure = OsWrite(Os(pipe.Write), bytes.data(), bytes.size(), &count);
  EXPECT_NE(failure.Code, 0);
  // Codes 109 and 232 on Windows; no message of the program's own table means either.
  EXPECT_EQ(failure.Message, IoMessage::Numbered);
  EXPECT_EQ(count, 0u);
}

TEST(Win32Seam, ConversionStopsAtTheCapacity) {
  const struct {
    const char* Text;
    std::size_t Capacity;
    const char* Expected;
  } cases[] = {
      {"I/O error 112.", 32, "I/O error 112."},
      {"I/O error 112.", 14, "I/O error 112."},
      {"I/O error 112.", 5, "I/O e"},
      {"I/O error 112.", 1, "I"},
      {"I/O error 112.", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Text << " into " << c.Capacity);
    const std::string text = c.Text;
    const std::u16string wideText(text.begin(), text.end());
    const std::string expected = c.Expected;

    // One byte past the capacity shows whether anything was written beyond it.
    for (const OsCodePage page : {OsAnsiCodePage, OsOemCodePage}) {
      std::string bytes(c.Capacity + 1, '#');
      const std::size_t n =
          OsWideToBytes(page, wideText.data(), wideText.size(), bytes.data(), c.Capacity);
      EXPECT_EQ(bytes[c.Capacity], '#');
      bytes.resize(n);
      EXPECT_EQ(bytes, expected);
    }
  }
}

// Each of the two code pages converts as the system converts in it (here the two differ: 'é' and
// 'ü' have other bytes in the OEM code page than in the ANSI one).
TEST(Win32Seam, EachCodePageConvertsAsTheSystemDoes) {
  const std::u16string text = u"\u00e9\u00fc";
  for (const auto& [page, codePage] :
       {std::pair{OsAnsiCodePage, UINT{CP_ACP}}, std::pair{OsOemCodePage, UINT{CP_OEMCP}}}) {
    SCOPED_TRACE(codePage);
    char system[16];
    const int size =
        WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWSTR>(text.data()),
                            static_cast<int>(text.size()), system, sizeof system, nullptr, nullptr);
    ASSERT_GT(size, 0);
    char bytes[16];
    const std::size_t n = OsWideToBytes(page, text.data(), text.size(), bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, n), std::string(system, static_cast<std::size_t>(size)));
  }
}

// A buffer with room for the first half of a surrogate pair's bytes but not for the pair's holds
// neither half: the text ends before the pair.
TEST(Win32Seam, ABufferTooSmallForAPairHoldsNoHalfOfIt) {
  bool tested = false;
  for (const std::u16string text : {u"ab\U0001F600", u"\U0001F600"}) {
    for (const auto& [page, codePage] :
         {std::pair{OsAnsiCodePage, UINT{CP_ACP}}, std::pair{OsOemCodePage, UINT{CP_OEMCP}}}) {
      SCOPED_TRACE(codePage);
      const auto size = [&text, codePage = codePage](std::size_t units) {
        return static_cast<std::size_t>(
            WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWSTR>(text.data()),
                                static_cast<int>(units), nullptr, 0, nullptr, nullptr));
      };
      const std::size_t halfPair = size(text.size() - 1);
      if (halfPair >= size(text.size())) {
        continue;  // the code page gives the first half alone as many bytes as the pair
      }
      tested = true;
      std::string out(halfPair + 1, '#');
      const std::size_t n = OsWideToBytes(page, text.data(), text.size(), out.data(), halfPair);
      EXPECT_EQ(out[halfPair], '#');
      EXPECT_EQ(std::string(out.data(), n), text.size() == 4 ? "ab" : "");
    }
  }
  if (!tested) {
    GTEST_SKIP() << "neither code page gives a pair more bytes than its first half";
  }
}

// A character that the code page has no byte for becomes '?', and the text around it is kept:
// the failure report of a program under such a name still says all it has to say.
TEST(Win32Seam, ACharacterTheCodePageLacksBecomesAQuestionMark) {
  const std::u16string text = u"Exception EInOutError in module \u4e00\u4e8c.exe at 0000ABCD.";
  const std::string bytes = "Exception EInOutError in module ??.exe at 0000ABCD.";
  bool tested = false;
  for (const auto& [page, codePage] :
       {std::pair{OsAnsiCodePage, GetACP()}, std::pair{OsOemCodePage, GetOEMCP()}}) {
    SCOPED_TRACE(::testing::Message() << "code page " << codePage);
    CPINFO info{};
    ASSERT_TRUE(GetCPInfo(codePage, &info));
    if (info.MaxCharSize != 1) {
      // A code page of several bytes a character may well have these two.
      continue;
    }
    tested = true;
    const struct {
      std::size_t Capacity;
      std::string Expected;
    } cases[] = {
        {64, bytes},
        {bytes.size(), bytes},
        {33, bytes.substr(0, 33)},  // up to the first '?'
        {32, bytes.substr(0, 32)},  // not even that
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "into " << c.Capacity);
      std::string out(c.Capacity + 1, '#');
      const std::size_t n = OsWideToBytes(page, text.data(), text.size(), out.data(), c.Capacity);
      EXPECT_EQ(out[c.Capacity], '#');
      out.resize(n);
      EXPECT_EQ(out, c.Expected);
    }
  }
  if (!tested) {
    GTEST_SKIP() << "neither code page has a byte a character";
  }
}

// The name is the module's own, cut at the capacity; a name cut short is still that name, never
// one taken from elsewhere.
TEST(Win32Seam, ModuleFileNameIsTheExecutablesNameWithoutItsDirectory) {
  char16_t name[260];
  const std::u16string full(name, OsModuleFileName(name, std::size(name)));
  EXPECT_EQ(full, u"starmatrix_os_tests.exe");
  char16_t cut[5] = {u'#', u'#', u'#', u'#', u'#'};
  ASSERT_EQ(OsModuleFileName(cut, 4), 4u);
  EXPECT_EQ(std::u16string(cut, 5), u"star#");
  char16_t none[1] = {u'#'};
  EXPECT_EQ(OsModuleFileName(none, 0), 0u);
  EXPECT_EQ(none[0], u'#');
}

TEST(Win32Seam, CodeOffsetIsCountedFromWhereTheImageWasLoaded) {
  const void* address = reinterpret_cast<const void*>(&OsCodeOffset);
  MEMORY_BASIC_INFORMATION region{};
  ASSERT_NE(VirtualQuery(address, &region, sizeof region), 0u);
  EXPECT_EQ(OsCodeOffset(address), reinterpret_cast<std::uintptr_t>(address) -
                                       reinterpret_cast<std::uintptr_t>(region.AllocationBase));
}

}  // namespace
