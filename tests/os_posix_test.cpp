// The POSIX seam itself, over real descriptors: the kind of each, reads up to the end of a pipe,
// failed calls and the codes they give, descriptors left non-blocking or interrupted by a
// signal, and the conversion that keeps a name's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/os.h"

#ifndef STARMATRIX_OS_TESTS_EMULATOR
#define STARMATRIX_OS_TESTS_EMULATOR ""
#endif

namespace {

using namespace std::chrono_literals;

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe2(Ends, O_CLOEXEC), 0); }
  ~Pipe() {
    Close(Ends[0]);
    Close(Ends[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  static void Close(int& fd) {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }

  int Ends[2] = {-1, -1};
  int& Read = Ends[0];
  int& Write = Ends[1];
};

// What one read through the seam gives; the read must not fail.
std::string ReadOnce(int fd) {
  char buffer[64];
  std::size_t count = 99;
  EXPECT_EQ(OsRead(fd, buffer, sizeof buffer, &count).Code, 0);
  return std::string(buffer, count);
}

TEST(PosixSeam, TellsTheKindOfADescriptor) {
  Pipe pipe;
  char path[] = "/tmp/starmatrix_os_XXXXXX";
  const int file = mkstemp(path);
  unlink(path);
  const int device = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int closed = dup(pipe.Write);
  Pipe::Close(closed);
  const struct {
    const char* Name;
    int Fd;
    OsFileKind Kind;
  } cases[] = {
      {"pipe", pipe.Write, OsKindBuffered},        {"disk file", file, OsKindBuffered},
      {"character device", device, OsKindConsole}, {"closed descriptor", closed, OsKindUnusable},
      {"no descriptor", -1, OsKindUnusable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OsGetFileKind(c.Fd), c.Kind) << c.Name;
  }
  close(device);
  close(file);
}

TEST(PosixSeam, ReadsEveryByteAsWrittenThenTheEndWhenTheWriterHasGone) {
  Pipe pipe;
  const std::string sent = "5\r\n\x1a\r\n";
  ASSERT_EQ(write(pipe.Write, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  Pipe::Close(pipe.Write);
  EXPECT_EQ(ReadOnce(pipe.Read), sent);
  EXPECT_EQ(ReadOnce(pipe.Read), "");  // no bytes: the end
}

TEST(PosixSeam, AFailedCallGivesTheSystemsCodeWithWhatItMeans) {
  OsStartUp();  // a write without a reader fails, rather than ending the process by a signal
  Pipe pipe;
  Pipe::Close(pipe.Read);
  const int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  EXPECT_GE(full, 0) << "no /dev/full";
  int closed = dup(pipe.Write);
  Pipe::Close(closed);

  // None of these codes has a message of its own on POSIX. ENOSPC is not the program's own "Disk
  // full" (101), which no system code carries.
  const struct {
    const char* Name;
    bool Read;
    int Fd;
    int Code;
  } cases[] = {
      {"read of a directory", true, directory, EISDIR},
      {"write without a reader", false, pipe.Write, EPIPE},
      {"write to a full device", false, full, ENOSPC},
      {"read of a closed descriptor", true, closed, EBADF},
      {"write to a closed descriptor", false, closed, EBADF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    char buffer[8] = "x";
    std::size_t count = 99;
    const IoCode failure =
        c.Read ? OsRead(c.Fd, buffer, sizeof buffer, &count) : OsWrite(c.Fd, buffer, 1, &count);
    EXPECT_EQ(failure.Code, c.Code);
    EXPECT_EQ(failure.Message, IoMessage::Numbered);
    EXPECT_EQ(count, 0u);
  }
  close(full);
  close(directory);
}

// A descriptor that the parent left non-blocking is waited on, never spun on, and keeps its flags.
TEST(PosixSeam, ANonBlockingPipeIsWaitedOnAndKeepsItsFlags) {
  Pipe pipe;
  fcntl(pipe.Read, F_SETFL, O_NONBLOCK);
  std::thread lateWriter([&pipe] {
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(write(pipe.Write, "42\n", 3), 3);
  });
  EXPECT_EQ(ReadOnce(pipe.Read), "42\n");
  lateWriter.join();
  EXPECT_NE(fcntl(pipe.Read, F_GETFL) & O_NONBLOCK, 0);

  // A full pipe: the write waits for the reader.
  fcntl(pipe.Write, F_SETFL, O_NONBLOCK);
  fcntl(pipe.Write, F_SETPIPE_SZ, 4096);
  const std::string filler(4096, 'x');
  ASSERT_EQ(write(pipe.Write, filler.data(), filler.size()), 4096);
  std::string drained;
  std::thread lateReader([&pipe, &drained] {
    std::this_thread::sleep_for(100ms);
    char chunk[8192];
    while (drained.size() < 4096 + 3) {
      const ssize_t n = read(pipe.Read, chunk, sizeof chunk);
      if (n > 0) {
        drained.append(chunk, static_cast<std::size_t>(n));
      }
    }
  });
  std::size_t count = 0;
  EXPECT_EQ(OsWrite(pipe.Write, "end", 3, &count).Code, 0);
  EXPECT_EQ(count, 3u);
  lateReader.join();
  EXPECT_EQ(drained, filler + "end");
  EXPECT_NE(fcntl(pipe.Write, F_GETFL) & O_NONBLOCK, 0);
}

void Interrupted(int) {}

TEST(PosixSeam, ACallInterruptedByASignalIsMadeAgain) {
  // A handler without SA_RESTART, so that the blocked read really returns EINTR.
  struct sigaction action {};
  action.sa_handler = Interrupted;
  struct sigaction before {};
  sigaction(SIGUSR1, &action, &before);
  Pipe pipe;
  const pthread_t reader = pthread_self();
  std::thread other([&pipe, reader] {
    std::this_thread::sleep_for(100ms);
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(write(pipe.Write, "7", 1), 1);
  });
  EXPECT_EQ(ReadOnce(pipe.Read), "7");
  other.join();
  sigaction(SIGUSR1, &before, nullptr);
}

TEST(PosixSeam, ASignalDuringTheWaitOnANonBlockingPipeIsWaitedThrough) {
  // poll fails with EINTR on any handled signal, with SA_RESTART or without.
  struct sigaction action {};
  action.sa_handler = Interrupted;
  struct sigaction before {};
  sigaction(SIGUSR1, &action, &before);
  Pipe pipe;
  fcntl(pipe.Read, F_SETFL, O_NONBLOCK);
  const pthread_t reader = pthread_self();
  std::thread other([&pipe, reader] {
    std::this_thread::sleep_for(100ms);  // the read would block at once; by now the wait runs
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(write(pipe.Write, "9\n", 2), 2);
  });
  EXPECT_EQ(ReadOnce(pipe.Read), "9\n");
  other.join();
  sigaction(SIGUSR1, &before, nullptr);
}

TEST(PosixSeam, TextBecomesUtf8AndEscapedBytesComeBackAsTheyWere) {
  const struct {
    std::u16string Text;
    std::string Bytes;
  } cases[] = {
      {u"I/O error 112.", "I/O error 112."},
      {u"star\u00e9", "star\xc3\xa9"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {u"a\xdcff\xdce9z", "a\xff\xe9z"},               // bytes of a name that is not UTF-8
      {std::u16string(1, u'\xd800'), "\xef\xbf\xbd"},  // a lone high surrogate
      {u"\xd800z", "\xef\xbf\xbdz"},                   // a high surrogate before a character
      {u"\xdbff\xe000", "\xef\xbf\xbd\xee\x80\x80"},   // ... before one past the low ones
      {u"\xd800\xdbff", "\xef\xbf\xbd\xef\xbf\xbd"},   // ... before another high one
      {u"\xdc00\xdc80", "\xef\xbf\xbd\x80"},           // a low one first, then an escaped byte
      {u"\xd7ff\xdc80", "\xed\x9f\xbf\x80"},           // the character before the surrogates
      {u"\xdc7fz", "\xef\xbf\xbdz"},                   // a low surrogate below the escapes
      {u"\xdd00z", "\xef\xbf\xbdz"},                   // ... and above them
      {u"\xdfffz", "\xef\xbf\xbdz"},                   // the last low surrogate
  };
  for (const auto& c : cases) {
    char bytes[32];
    const std::size_t n =
        OsWideToBytes(OsOemCodePage, c.Text.data(), c.Text.size(), bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, n), c.Bytes);
  }
  // Only the units of the text are read: a high surrogate at its end stands alone, whatever
  // follows it in memory.
  const char16_t pair[] = {0xD83D, 0xDE00};
  char alone[8];
  EXPECT_EQ(std::string(alone, OsWideToBytes(OsOemCodePage, pair, 1, alone, sizeof alone)),
            "\xef\xbf\xbd");
  // A full buffer ends the text before the first unit that does not fit whole.
  const struct {
    std::u16string_view Text;
    std::size_t Capacity;
    std::string Bytes;
  } cuts[] = {
      {u"ab\u00e9", 3, "ab"},          // not half a character
      {u"a\xdcff\xdce9", 1, "a"},      // no room for an escaped byte
      {u"a\xdcff\xdce9", 2, "a\xff"},  // room for one of two
      {u"\U0001F600z", 3, ""},         // not part of a pair's four bytes
      {u"a\u00e9", 3, "a\xc3\xa9"},    // a character that fills it exactly
      {u"\U0001F600", 4, "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cuts) {
    char cut[8];
    std::fill(std::begin(cut), std::end(cut), '#');
    EXPECT_EQ(std::string(cut, OsWideToBytes(OsAnsiCodePage, c.Text.data(), c.Text.size(), cut,
                                             c.Capacity)),
              c.Bytes);
    // Nothing is written past the capacity.
    EXPECT_EQ(std::string(cut + c.Capacity, std::end(cut)), std::string(8 - c.Capacity, '#'));
  }
}

TEST(PosixSeam, ModuleFileNameIsTheFilesNameWhateverTheProgramWasStartedBy) {
  char startedAs[] = "started-as";
  char* const name = program_invocation_short_name;
  program_invocation_short_name = startedAs;
  char16_t module[260];
  const std::u16string found(module, OsModuleFileName(module, std::size(module)));
  program_invocation_short_name = name;
  EXPECT_EQ(found, u"starmatrix_os_tests");
}

// A run of a renamed copy of this binary is told the name it should find, and how many of its
// bytes are no part of UTF-8 and so are kept as bytes.
constexpr const char* NameVariable = "STARMATRIX_OS_TEST_NAME";
constexpr const char* KeptBytesVariable = "STARMATRIX_OS_TEST_KEPT_BYTES";

TEST(PosixSeam, ModuleFileNameIsTheExecutablesNameWithoutItsDirectory) {
  char16_t name[260];
  const std::u16string wide(name, OsModuleFileName(name, std::size(name)));
  const char* expected = std::getenv(NameVariable);
  if (expected == nullptr) {
    EXPECT_EQ(wide, u"starmatrix_os_tests");
    // A buffer too small for the name holds its beginning.
    const std::u16string cut(name, OsModuleFileName(name, 4));
    EXPECT_EQ(cut, u"star");
    return;
  }
  // A buffer too small for the name holds its beginning, never half of a pair of surrogates.
  for (std::size_t capacity = 0; capacity < wide.size(); ++capacity) {
    SCOPED_TRACE(capacity);
    const bool halfPair =
        capacity > 0 && wide[capacity - 1] >= 0xD800 && wide[capacity - 1] <= 0xDBFF;
    const std::u16string cut(name, OsModuleFileName(name, capacity));
    EXPECT_EQ(cut, wide.substr(0, halfPair ? capacity - 1 : capacity));
  }
  char bytes[1040];
  EXPECT_EQ(std::string(bytes, OsWideToBytes(OsAnsiCodePage, wide.data(), wide.size(), bytes,
                                             sizeof bytes)),
            expected);
  const auto kept = std::count_if(wide.begin(), wide.end(),
                                  [](char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; });
  EXPECT_EQ(std::to_string(kept), std::getenv(KeptBytesVariable));
}

// Runs this binary's test of the module name from a copy named `name`; returns what it wrote, and
// its exit status.
std::pair<std::string, int> RunCopyNamed(const std::string& name, std::size_t keptBytes) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  EXPECT_GT(length, 0);
  self[length > 0 ? length : 0] = '\0';
  const std::string path = ::testing::TempDir() + name;
  {
    std::ifstream from(self, std::ios::binary);
    std::ofstream(path, std::ios::binary) << from.rdbuf();
  }
  chmod(path.c_str(), 0700);
  std::vector<std::string> words;
  std::istringstream emulator(STARMATRIX_OS_TESTS_EMULATOR);
  for (std::string word; emulator >> word;) {
    words.push_back(word);
  }
  words.push_back(path);
  words.emplace_back(
      "--gtest_filter=PosixSeam.ModuleFileNameIsTheExecutablesNameWithoutItsDirectory");
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  Pipe output;
  const pid_t child = fork();
  if (child == 0) {
    setenv(NameVariable, name.c_str(), 1);
    setenv(KeptBytesVariable, std::to_string(keptBytes).c_str(), 1);
    dup2(output.Write, 1);
    dup2(output.Write, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Pipe::Close(output.Write);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(output.Read, chunk, sizeof chunk)) != 0;) {
    if (n > 0) {
      text.append(chunk, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  unlink(path.c_str());
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

TEST(PosixSeam, ModuleFileNameKeepsTheBytesOfEveryName) {
  // UTF-8 of each length and at each length's bounds, and bytes that are not UTF-8 of each kind.
  const struct {
    const char* Name;
    std::size_t KeptBytes;
  } cases[] = {
      {"a\x7fz", 0},              // DEL, the last of one byte
      {"a\xc2\x80z", 0},          // U+0080, the first of two bytes
      {"a\xc3\xa9z", 0},          // U+00E9
      {"a\xdf\xbfz", 0},          // U+07FF, the last of two bytes
      {"a\xe0\xa0\x80z", 0},      // U+0800, the first of three bytes
      {"a\xe2\x82\xacz", 0},      // U+20AC
      {"a\xed\x9f\xbfz", 0},      // U+D7FF, the last before the surrogates
      {"a\xee\x80\x80z", 0},      // U+E000, the first after them
      {"a\xef\xbf\xbfz", 0},      // U+FFFF, the last of three bytes
      {"a\xf0\x90\x80\x80z", 0},  // U+10000, the first of four bytes
      {"a\xf0\x9f\x98\x80z", 0},  // U+1F600
      {"a\xf1\x80\x80\x80z", 0},  // U+40000, a lead byte's last bit set
      {"a\xf4\x8f\xbf\xbfz", 0},  // U+10FFFF, the last there is
      {"\xc4\x8d\xe2\x82\xac\xf0\x9f\x98\x80\xc3\xa9", 0},  // several in a row
      {"a\x80z", 1},                                        // a continuation byte with no lead
      {"a\x80\x90\x80\x80z", 4},                            // continuation bytes alone, four long
      {"a\xc0\xafz", 2},                                    // an overlong '/'
      {"a\xc1\xbfz", 2},                                    // an overlong U+007F in two bytes
      {"a\xe0\x9f\xbfz", 3},                                // an overlong U+07FF in three bytes
      {"a\xe0\x80\xafz", 3},                                // an overlong '/' in three bytes
      {"a\xe0\x82\x80z", 3},                                // an overlong U+0080 in three bytes
      {"a\xf0\x8f\xbf\xbfz", 4},                            // an overlong U+FFFF in four bytes
      {"a\xed\xa0\x80z", 3},                                // the first surrogate, encoded
      {"a\xed\xbf\xbfz", 3},                                // the last surrogate, encoded
      {"a\xe2\x82z", 2},                                    // a sequence cut short
      {"a\xf0\x9f\x98", 3},                                 // a sequence cut short by the end
      {"a\xf4\x90\x80\x80z", 4},                            // past U+10FFFF
      {"a\xf5\xf8\xfc\xfe\xffz", 5},                        // bytes that start nothing
      {"a\xf8\x90\x80\x80z", 4},                            // a five-byte lead before three more
  };
  for (const auto& c : cases) {
    const std::string name = "starmatrix_os_" + std::to_string(getpid()) + "_" + c.Name;
    SCOPED_TRACE(name);
    const auto [output, status] = RunCopyNamed(name, c.KeptBytes);
    EXPECT_EQ(status, 0) << output;
  }
}

}  // namespace
