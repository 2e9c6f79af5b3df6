// The start and end of the console streams, and what the failure report asks of the system: the
// place of a failed check and the program's file name.
#include "console/console.h"

#include "console/os.h"

void ConsoleStartUp() {
  OsStartUp();
  InOutRes = IoCode{};
  InputStartUp();
  OutputStartUp();
}

std::size_t ProgramFileName(char16_t* out, std::size_t capacity) {
  return OsModuleFileName(out, capacity);
}

void ExitProgram(int status) {
  OsExitProcess(status);
}

// Not inlined, so that the return address is the place of the failed check.
[[gnu::noinline]] void RaiseInOutError(IoCode failure) {
  const auto position = static_cast<std::uint32_t>(OsCodeOffset(__builtin_return_address(0)));
  throw EInOutError{failure, position};
}
