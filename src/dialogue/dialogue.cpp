// The run of the program: ask for an odd size, draw and print the star, wait for one line.
#include "dialogue/dialogue.h"

#include <iterator>

#include "grid/grid.h"

std::int32_t GridSize;  // 0 at start, as every variable in static storage

static_assert(LargestSize <= GridCapacity, "the grid holds the largest star");

namespace {

// Every failure is raised by a check right after a flush, or by a read, which comes after the
// prompt's flush, so no output is ever held when it is reported.
[[noreturn]] void ReportFailure(const EInOutError& error) {
  char16_t report[512];
  WriteErrorReport({report, ComposeFailureReport(error, report, std::size(report))});
  ExitProgram(1);
}

}  // namespace

void ReadSize(std::int32_t& size, std::u16string_view prompt) {
  for (;;) {
    WriteText(prompt);
    FlushOutput();
    CheckIo();
    if (!ReadInteger(size)) {
      // No answer can come any more; asking again would prompt forever.
      const IoCode failure = IoResult();
      RaiseInOutError(failure.Code != 0 ? failure : ReadBeyondEndOfFile);
    }
    DiscardLine();
    // Queried in every attempt, so that a code left by the input never reaches the next check.
    if (IoResult().Code == 0 && size >= 1 && size <= LargestSize) {
      return;
    }
  }
}

void RunProgram(ProgramRequest request) {
  try {
    ConsoleStartUp();
    if (request != ProgramRequest::Dialogue) {
      WriteRequestedText(request);
      FlushOutput();
      CheckIo();
    } else {
      do {
        ReadSize(GridSize, u"Zadej rozmer matice: ");
      } while ((GridSize & 1) == 0);
      FillStar(Grid, GridSize);
      PrintGrid(Grid, GridSize, GridSize);
      // The printout leaves before the wait, so its failure is still reported.
      FlushOutput();
      CheckIo();
      DiscardLine();
      CheckIo();
    }
  } catch (const EInOutError& error) {
    ReportFailure(error);
  }
  ExitProgram(0);
}
