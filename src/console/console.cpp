// The start and end of the console streams, and what the failure report asks of the system.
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
