// Drives the whole run in-process on arbitrary standard input and traps unless it ends with
// status 0 or 1 and standard output is prompts, then on status 0 the heading and a star.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "expected_output.h"
#include "fake_os.h"
#include "fuzz_check.h"

namespace {

using fake_os::Os;
using fuzz_check::Require;

// The printout after the prompts must be a star of an odd size from 1 to the largest.
void CheckStar(std::string_view out) {
  int n = 1;
  while (n <= expected::SizeLimit && PrintoutSize(n) != out.size()) {
    n += 2;
  }
  Require(n <= expected::SizeLimit && out == Star(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fake_os::Reset({reinterpret_cast<const char*>(data), size});
  // Every read takes a byte or meets the end, which is read once: no run reads more often.
  Os.ReadLimit = static_cast<int>(size) + 1;
  // The first byte, when there is one, picks how input arrives and where output goes.
  if (size > 0) {
    Os.ReadChunk = data[0] % 4;
    Os.OutputKind = data[0] & 4 ? OsKindConsole : OsKindBuffered;
  }
  const int status = fuzz_check::RunChecked();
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
    Require(out.empty());
    Require(MatchesReport(Os.Error, fake_os::ModuleName, EndOfFileMessage));
  }
  return 0;
}
