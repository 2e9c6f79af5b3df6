// The hot paths, over the in-memory seam: drawing and printing the largest star into the output
// buffer, and reading a size the way the dialogue does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "console/console.h"
#include "expected_output.h"
#include "fake_os.h"
#include "grid/grid.h"

namespace {

using fake_os::Os;

// FillStar and PrintGrid for size n on buffered output, then the one write of the printout.
void FillAndPrintStar(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  fake_os::Reset();
  ConsoleStartUp();
  for (auto _ : state) {
    FillStar(Grid, n);
    PrintGrid(Grid, n, n);
    FlushOutput();
    benchmark::DoNotOptimize(Os.Writes.back().data());
    Os.Writes.clear();
  }
  if (IoResult().Code != 0) {
    state.SkipWithError("printing failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(PrintoutSize(n)));
}
BENCHMARK(FillAndPrintStar)->Arg(5)->Arg(99);

// One size read from a fresh input and the rest of its line discarded.
void ReadSizeToken(benchmark::State& state, const std::string& line) {
  fake_os::Reset();
  Os.Input = line;
  for (auto _ : state) {
    Os.InputPos = 0;
    ConsoleStartUp();
    std::int32_t value = 0;
    benchmark::DoNotOptimize(ReadInteger(value));
    DiscardLine();
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(IoResult().Code);
  }
}
BENCHMARK_CAPTURE(ReadSizeToken, Decimal, std::string("99\n"));
BENCHMARK_CAPTURE(ReadSizeToken, PaddedHex, std::string("   \t 0x0000000063   trailing words\r\n"));
BENCHMARK_CAPTURE(ReadSizeToken, Invalid, std::string("12abc\n"));

}  // namespace

BENCHMARK_MAIN();
