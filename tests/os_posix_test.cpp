// The POSIX seam itself, over real descriptors: the kind of each, reads up to the end of a pipe,
// failed calls and the codes they give, descriptors left non-blocking or interrupted by a
// signal, and the conversion that keeps a name's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "console/os.h"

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
  };
  for (const auto& c : cases) {
    char bytes[32];
    const std::size_t n =
        OsWideToBytes(OsOemCodePage, c.Text.data(), c.Text.size(), bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, n), c.Bytes);
  }
  char cut[3];
  EXPECT_EQ(OsWideToBytes(OsAnsiCodePage, u"ab\u00e9", 3, cut, 3), 2u);  // not half a character
}

TEST(PosixSeam, ModuleFileNameIsTheExecutablesNameWithoutItsDirectory) {
  char16_t name[260];
  EXPECT_EQ(std::u16string(name, OsModuleFileName(name, std::size(name))), u"starmatrix_os_tests");
}

}  // namespace
