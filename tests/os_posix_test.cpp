// The POSIX seam itself, over real descriptors: the kind of each, reads up to the end of a pipe,
// failed calls and the codes they give, descriptors left non-blocking or interrupted by a
// signal, and the conversion that keeps a name's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/os.h"
#include "launch.h"
#include "module_names.h"
#include "program.h"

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

// A read blocked in the system, or waiting on a descriptor that the parent left non-blocking (the
// parameter), that a handled signal interrupts: the call is made again, or the wait waited
// through, and the read takes what comes later.
class ASignal : public ::testing::TestWithParam<bool> {};

TEST_P(ASignal, DuringAReadIsWaitedThrough) {
  const bool nonBlocking = GetParam();
  // A handler without SA_RESTART, so that the blocked read really returns EINTR; poll fails with
  // EINTR on any handled signal, with SA_RESTART or without.
  struct sigaction action {};
  action.sa_handler = Interrupted;
  struct sigaction before {};
  sigaction(SIGUSR1, &action, &before);
  Pipe pipe;
  if (nonBlocking) {
    fcntl(pipe.Read, F_SETFL, O_NONBLOCK);
  }
  const std::string sent = nonBlocking ? "9\n" : "7";
  const pthread_t reader = pthread_self();
  std::thread other([&pipe, &sent, reader] {
    std::this_thread::sleep_for(100ms);  // by now the read blocks, or the wait runs
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(write(pipe.Write, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  });
  EXPECT_EQ(ReadOnce(pipe.Read), sent);
  other.join();
  sigaction(SIGUSR1, &before, nullptr);
}

INSTANTIATE_TEST_SUITE_P(PosixSeam, ASignal, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "NonBlocking" : "Blocking";
                         });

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

// Runs this binary's test of the module name from a copy of it named `name`, through the launcher
// of the end-to-end tests, as CTest starts this binary (through the emulator of a cross build).
e2e::Finished RunCopyNamed(const std::string& name, std::size_t keptBytes) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  EXPECT_GT(length, 0);
  const e2e::Copy copy(std::string(self, length > 0 ? static_cast<std::size_t>(length) : 0),
                       ::testing::TempDir() + name);
  e2e::Launch launch;
  launch.Command = e2e::ThisBuildsEmulator();
  launch.Command.push_back(copy.Path());
  launch.Arguments = {
      "--gtest_filter=PosixSeam.ModuleFileNameIsTheExecutablesNameWithoutItsDirectory"};
  launch.Environment = {{NameVariable, name}, {KeptBytesVariable, std::to_string(keptBytes)}};
  return e2e::RunWhole("", launch);
}

TEST(PosixSeam, ModuleFileNameKeepsTheBytesOfEveryName) {
  for (const ModuleNameCase& c : ModuleNames) {
    const std::string name = "starmatrix_os_" + std::to_string(getpid()) + "_" + c.Name;
    SCOPED_TRACE(name);
    const e2e::Finished r = RunCopyNamed(name, c.KeptBytes);
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  }
}

}  // namespace
