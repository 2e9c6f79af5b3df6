// The OS seam on POSIX: descriptors 0, 1 and 2; UTF-8 stands for both code pages.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/os.h"

extern "C" const char __executable_start;

namespace {

constexpr char16_t Replacement = 0xFFFD;

int Descriptor(OsHandle handle) {
  return static_cast<int>(handle);
}

// Decodes one UTF-8 sequence at `p`; returns the code point (the replacement character for a
// malformed sequence) and advances `p` past what it used.
char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end) {
  const unsigned char lead = *p++;
  if (lead < 0x80) {
    return lead;
  }
  int more = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, c = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07u, least = 0x10000;
  } else {
    return Replacement;
  }
  for (; more > 0; --more) {
    if (p == end || (*p & 0xC0u) != 0x80) {
      return Replacement;
    }
    c = (c << 6) | (*p++ & 0x3Fu);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return Replacement;
  }
  return c;
}

// Decodes UTF-8 into UTF-16 units; returns how many were written, at most `capacity`.
std::size_t Utf8ToWide(const char* bytes, std::size_t length, char16_t* out, std::size_t capacity) {
  auto p = reinterpret_cast<const unsigned char*>(bytes);
  const auto end = p + length;
  std::size_t n = 0;
  while (p != end && n < capacity) {
    const char32_t c = DecodeUtf8(p, end);
    if (c < 0x10000) {
      out[n++] = static_cast<char16_t>(c);
    } else if (n + 2 <= capacity) {
      out[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      break;
    }
  }
  return n;
}

}  // namespace

void OsStartUp() {
  // A reader that has gone makes a write fail with EPIPE, to be reported like any failure.
  signal(SIGPIPE, SIG_IGN);
}

OsHandle OsGetStdHandle(OsStdStream stream) {
  switch (stream) {
    case OsStdInput:
      return STDIN_FILENO;
    case OsStdOutput:
      return STDOUT_FILENO;
    case OsStdError:
      break;
  }
  return STDERR_FILENO;
}

OsFileKind OsGetFileKind(OsHandle handle) {
  struct stat status;
  if (fstat(Descriptor(handle), &status) != 0) {
    return OsKindUnusable;
  }
  return S_ISCHR(status.st_mode) ? OsKindConsole : OsKindBuffered;
}

int OsRead(OsHandle handle, char* buffer, std::size_t capacity, std::size_t* count) {
  ssize_t n = 0;
  do {
    n = read(Descriptor(handle), buffer, capacity);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *count = 0;
    return errno;
  }
  *count = static_cast<std::size_t>(n);
  return 0;
}

int OsWrite(OsHandle handle, const char* bytes, std::size_t length, std::size_t* count) {
  ssize_t n = 0;
  do {
    n = write(Descriptor(handle), bytes, length);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    *count = 0;
    return n < 0 ? errno : EIO;
  }
  *count = static_cast<std::size_t>(n);
  return 0;
}

std::size_t OsWideToBytes(OsCodePage, const char16_t* text, std::size_t length, char* out,
                          std::size_t capacity) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = Replacement;
    }
    const std::size_t size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (capacity - n < size) {
      break;
    }
    if (size == 1) {
      out[n++] = static_cast<char>(c);
      continue;
    }
    static constexpr unsigned char Lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out[n] = static_cast<char>(Lead[size] | (c >> (6 * (size - 1))));
    for (std::size_t k = 1; k < size; ++k) {
      out[n + k] = static_cast<char>(0x80 | ((c >> (6 * (size - 1 - k))) & 0x3F));
    }
    n += size;
  }
  return n;
}

std::size_t OsModuleFileName(char16_t* out, std::size_t capacity) {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0) {
    return 0;
  }
  std::size_t start = static_cast<std::size_t>(length);
  while (start > 0 && path[start - 1] != '/') {
    --start;
  }
  return Utf8ToWide(path + start, static_cast<std::size_t>(length) - start, out, capacity);
}

std::uintptr_t OsCodeOffset(const void* address) {
  return reinterpret_cast<std::uintptr_t>(address) -
         reinterpret_cast<std::uintptr_t>(&__executable_start);
}

void OsExitProcess(int status) {
  _exit(status);
}
