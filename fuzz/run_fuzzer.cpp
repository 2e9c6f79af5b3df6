// Drives the whole run in-process on arbitrary standard input and traps unless it ends with
// status 0 or 1 and standard output is prompts, then on status 0 the heading and a star.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/wide_vectors.h"
#include "fake_os.h"

namespace {

using fake_os::Os;

constexpr std::string_view Prompt = "Zadej rozmer matice: ";
constexpr std::string_view Heading = "Tisk matice\r\n";

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// The printout after the prompts must be a well-formed star of an odd size from 1 to 99.
void CheckStar(std::string_view out) {
  Require(out.substr(0, Heading.size()) == Heading);
  out.remove_prefix(Heading.size());
  std::size_t n = 1;
  while (n <= 99 && 13 + n * (3 * n + 2) != Heading.size() + out.size()) {
    n += 2;
  }
  Require(n <= 99);
  const std::size_t middle = (n + 1) / 2;
  std::size_t stars = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= n; ++j) {
      const bool on = i == j || i + j == n + 1 || i == middle || j == middle;
      Require(out.substr(0, 3) == (on ? "  *" : "   "));
      stars += on;
      out.remove_prefix(3);
    }
    Require(out.substr(0, 2) == "\r\n");
    out.remove_prefix(2);
  }
  Require(stars == 4 * n - 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fake_os::Reset();
  Os.Input.assign(reinterpret_cast<const char*>(data), size);
  // Every read takes a byte or meets the end, which is read once: no run reads more often.
  Os.ReadLimit = static_cast<int>(size) + 1;
  // The first byte, when there is one, picks how input arrives, where output goes and whether
  // the 256-bit forms run where the processor has them.
#if STARMATRIX_WIDE_VECTORS
  static const bool wideAvailable = WideVectorsAvailable;
  WideVectorsAvailable = wideAvailable;
#endif
  if (size > 0) {
    Os.ReadChunk = data[0] % 4;
    Os.OutputKind = data[0] & 4 ? OsKindConsole : OsKindBuffered;
#if STARMATRIX_WIDE_VECTORS
    WideVectorsAvailable = wideAvailable && (data[0] & 8) == 0;
#endif
  }
  int status = -1;
  try {
    status = fake_os::RunProgramInProcess();
  } catch (const fake_os::Runaway&) {
    __builtin_trap();
  }
  Require(status == 0 || status == 1);
  const std::string all = fake_os::Output();
  std::string_view out = all;
  std::size_t prompts = 0;
  while (out.substr(0, Prompt.size()) == Prompt) {
    out.remove_prefix(Prompt.size());
    ++prompts;
  }
  Require(prompts >= 1);
  if (status == 0) {
    Require(Os.Error.empty());
    CheckStar(out);
  } else {
    // With no faults the only failure is input that runs out before an answer.
    constexpr std::string_view Message = ".\r\nRead beyond end of file.\r\n\r\n";
    Require(out.empty());
    Require(Os.Error.rfind("Exception EInOutError in module starmatrix at ", 0) == 0);
    Require(Os.Error.size() >= Message.size() &&
            Os.Error.compare(Os.Error.size() - Message.size(), Message.size(), Message) == 0);
  }
  return 0;
}
