// The OS seam on POSIX: descriptors 0, 1 and 2; UTF-8 stands for both code pages.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef STARMATRIX_COVERAGE
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <iterator>
#include <optional>
#include <string_view>

#include "console/os.h"

extern "C" const char __executable_start;  // NOLINT(bugprone-reserved-identifier): a linker symbol

namespace {

constexpr char16_t Replacement = 0xFFFD;

// A byte that is not part of valid UTF-8 becomes the lone surrogate U+DC80 to U+DCFF, and back
// again on output, so a name in another encoding keeps its bytes as they are.
constexpr char16_t EscapeBase = 0xDC00;

int Descriptor(OsHandle handle) {
  return static_cast<int>(handle);
}

// Each message's code on this system, from the table of messages.
constexpr std::int32_t SystemCodes[] = {
#define STARMATRIX_IO_MESSAGE_POSIX(message, text, own, posix, windows) posix,
    STARMATRIX_IO_MESSAGES(STARMATRIX_IO_MESSAGE_POSIX)
#undef STARMATRIX_IO_MESSAGE_POSIX
};
static_assert(EachCodeOnce(SystemCodes), "a code with two messages");

// The system's code for a failed call, with the message it means here.
IoCode Failure(int code) {
  return SystemFailure(SystemCodes, code);
}

// Waits until a descriptor that the parent may have made non-blocking is ready for `events`;
// false when the wait fails, errno telling why. The descriptor's flags are shared with whoever
// else holds it, so they are never changed.
bool WaitUntilReady(int fd, short events) {
  pollfd ready[] = {{.fd = fd, .events = events, .revents = {}}};
  while (poll(ready, std::size(ready), -1) == -1) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Runs one read or write, again after a signal and again when the descriptor is ready after it
// would have blocked. Returns what the call returned; errno tells a failure.
template <typename Call>
ssize_t Transfer(int fd, short events, Call call) {
  for (;;) {
    const ssize_t n = call();
    if (n >= 0) {
      return n;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return n;
    }
    if (!WaitUntilReady(fd, events)) {
      return n;
    }
  }
}

// What a lead byte of UTF-8 starts: how many bytes follow it, its bits of the code point, and
// the least code point that needs so many bytes (a smaller one is an overlong form).
struct Sequence {
  int More;
  char32_t Bits;
  char32_t Least;
};

std::optional<Sequence> SequenceOf(unsigned char lead) {
  if (lead < 0xC2) {
    return std::nullopt;  // a continuation byte, or C0 and C1, which start only overlong forms
  }
  if (lead < 0xE0) {
    return Sequence{1, lead & 0x1Fu, 0x80};
  }
  if (lead < 0xF0) {
    return Sequence{2, lead & 0x0Fu, 0x800};
  }
  if (lead < 0xF5) {
    return Sequence{3, lead & 0x07u, 0x10000};
  }
  return std::nullopt;  // the start of code points past U+10FFFF, or of nothing
}

// Decodes one UTF-8 sequence at `p` and advances `p` past it; nothing for a malformed sequence,
// and `p` stays.
std::optional<char32_t> DecodeUtf8(const unsigned char*& p, const unsigned char* end) {
  const unsigned char lead = *p;
  if (lead < 0x80) {
    ++p;
    return lead;
  }
  const std::optional<Sequence> sequence = SequenceOf(lead);
  if (!sequence) {
    return std::nullopt;
  }
  char32_t c = sequence->Bits;
  const unsigned char* q = p + 1;
  for (int more = sequence->More; more > 0; --more, ++q) {
    if (q == end || (*q & 0xC0u) != 0x80) {
      return std::nullopt;
    }
    c = (c << 6) | (*q & 0x3Fu);
  }
  if (c < sequence->Least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return std::nullopt;
  }
  p = q;
  return c;
}

// Decodes UTF-8 into UTF-16 units, escaping each byte of a malformed sequence; returns how many
// units were written, at most `capacity`.
std::size_t Utf8ToWide(std::string_view bytes, char16_t* out, std::size_t capacity) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  std::size_t n = 0;
  while (p != end && n < capacity) {
    const std::optional<char32_t> c = DecodeUtf8(p, end);
    if (!c) {
      out[n++] = static_cast<char16_t>(EscapeBase + *p++);
    } else if (*c < 0x10000) {
      out[n++] = static_cast<char16_t>(*c);
    } else if (n + 2 <= capacity) {
      out[n++] = static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (*c & 0x3FF));
    } else {
      break;
    }
  }
  return n;
}

// The executable's path as the system links it, without the mark of a file deleted since it was
// started; empty when it cannot be read (no /proc, say). `path` comes zeroed, so that the link
// read into it, shorter than it, ends in a NUL.
std::string_view ExecutablePath(char (&path)[4096]) {
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length == -1 || static_cast<std::size_t>(length) == sizeof path) {
    return {};
  }
  std::string_view link(path, static_cast<std::size_t>(length));
  constexpr std::string_view Deleted = " (deleted)";
  struct stat status;
  if (link.ends_with(Deleted) && lstat(path, &status) != 0) {
    link.remove_suffix(Deleted.size());
  }
  return link;
}

}  // namespace

void OsStartUp() {
  // A reader that has gone, or a file that may grow no more, makes a write fail with EPIPE or
  // EFBIG, to be reported like any failure, instead of ending the process by a signal.
  signal(SIGPIPE, SIG_IGN);  // NOLINT(cert-err33-c): fails only for a bad signal number
  signal(SIGXFSZ, SIG_IGN);  // NOLINT(cert-err33-c): fails only for a bad signal number
}

OsHandle OsGetStdHandle(OsStdStream stream) {
  constexpr int Descriptors[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};  // by OsStdStream
  return Descriptors[stream];
}

OsFileKind OsGetFileKind(OsHandle handle) {
  struct stat status;
  if (fstat(Descriptor(handle), &status) != 0) {
    return OsKindUnusable;
  }
  return S_ISCHR(status.st_mode) ? OsKindConsole : OsKindBuffered;
}

IoCode OsRead(OsHandle handle, char* buffer, std::size_t capacity, std::size_t* count) {
  const int fd = Descriptor(handle);
  const ssize_t n = Transfer(fd, POLLIN, [&] { return read(fd, buffer, capacity); });
  if (n < 0) {
    *count = 0;
    return Failure(errno);
  }
  *count = static_cast<std::size_t>(n);
  return {};
}

IoCode OsWrite(OsHandle handle, const char* bytes, std::size_t length, std::size_t* count) {
  const int fd = Descriptor(handle);
  const ssize_t n = Transfer(fd, POLLOUT, [&] { return write(fd, bytes, length); });
  *count = 0;
  if (n < 0) {
    return Failure(errno);
  }
  if (n == 0) {
    // The system took nothing yet reported no error; retrying could loop forever.
    return Failure(EIO);
  }
  *count = static_cast<std::size_t>(n);
  return {};
}

std::size_t OsWideToBytes(OsCodePage, const char16_t* text, std::size_t length, char* out,
                          std::size_t capacity) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
      if (n == capacity) {
        break;
      }
      out[n++] = static_cast<char>(c - EscapeBase);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c & 0x3FF) << 10) + (text[++i] & 0x3FFu);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = Replacement;
    }
    const std::size_t size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (capacity - n < size) {
      break;
    }
    // The first byte's marks of the length, by the length; a single byte has none.
    static constexpr unsigned char Lead[] = {0x00, 0xC0, 0xE0, 0xF0};
    out[n] = static_cast<char>(Lead[size - 1] | (c >> (6 * (size - 1))));
    for (std::size_t k = 1; k < size; ++k) {
      out[n + k] = static_cast<char>(0x80 | ((c >> (6 * (size - 1 - k))) & 0x3F));
    }
    n += size;
  }
  return n;
}

std::size_t OsModuleFileName(char16_t* out, std::size_t capacity) {
  char path[4096] = {};
  std::string_view name = ExecutablePath(path);
  if (name.empty()) {
    // The name the program was started by, as the C library keeps it.
    name = program_invocation_short_name;
  }
  name.remove_prefix(name.find_last_of('/') + 1);
  return Utf8ToWide(name, out, capacity);
}

std::uintptr_t OsCodeOffset(const void* address) {
  return reinterpret_cast<std::uintptr_t>(address) -
         reinterpret_cast<std::uintptr_t>(&__executable_start);
}

#ifdef STARMATRIX_COVERAGE
// The coverage build's counters, which _exit would leave unwritten.
extern "C" void __gcov_dump();  // NOLINT(bugprone-reserved-identifier): gcov's runtime
#endif

void OsExitProcess(int status) {
#ifdef STARMATRIX_COVERAGE
  // Under a file-size limit the counters' files would be cut short, and spoiled for every run
  // after; such a run's counts are left out instead. They are written by a child of the process,
  // which strace follows only when asked, so that the faults that a test injects into this
  // process's reads and writes never land on the counters' files (gcov takes a file that it
  // cannot read for an empty one, and the counts of every earlier run would be lost). fork is
  // called through a pointer: a call by name is gcov's own, which empties the child's counters.
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY) {
    pid_t (*const forkProcess)() = fork;
    const pid_t child = forkProcess();
    if (child == 0) {
      __gcov_dump();
      _exit(0);
    }
    // The parent's counts stop at the fork: it only waits until they are written.
    waitpid(child, nullptr, 0);
  }
#endif
  _exit(status);
}
