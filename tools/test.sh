#!/bin/sh
# Installs what a fresh machine lacks (every group of tools/debian-packages), builds everything
# and runs every test: the native build, the Windows build under Wine, the static analysis of both
# (tools/analyze.sh), the packages as a user meets them, the benchmark's build, the tests again
# under ASan and UBSan, a minute of each fuzz target, and the cross builds (see
# tools/test-cross.sh).
set -eu
cd "$(dirname "$0")/.."
started=$(date +%s)
part_started=$started
# Says how long the part that has just ended took.
part() {
  now=$(date +%s)
  echo "test: $1 in $((now - part_started)) s" >&2
  part_started=$now
}

tools/install-packages.sh all
part "Debian packages installed"

cmake --preset native -DBUILD_TESTING=ON </dev/null
cmake --build --preset native -j2 </dev/null
ctest --preset native </dev/null
part "native build and tests"

cmake --preset windows -DBUILD_TESTING=ON </dev/null
cmake --build --preset windows -j2 </dev/null
ctest --preset windows </dev/null
part "Windows build and tests under Wine"

# The end-to-end tests once more, against the Windows executable under Wine.
ctest --preset windows-e2e </dev/null
part "end-to-end tests of the Windows program under Wine"

# clang-tidy and cppcheck over the program's sources, as each of the two builds compiles them.
./tools/analyze.sh </dev/null
part "static analysis"

# The packages: built twice and compared, linted, installed, run, removed; the zip under Wine.
./tools/test-packages.sh </dev/null
part "packages"

# The benchmark is only built here, so that it keeps compiling; tools/bench.sh runs it.
cmake --preset bench </dev/null
cmake --build --preset bench -j2 </dev/null
part "benchmark build"

cmake --preset sanitize </dev/null
cmake --build --preset sanitize -j2 </dev/null
ctest --preset sanitize </dev/null
part "ASan and UBSan build and tests"

# A minute of each fuzz target: the whole run, the whole run under scripted faults, and the token
# reader against the token rules (tokens are at most 32 bytes, so longer inputs are not tried).
# New inputs go to scratch directories, so the checked-in seeds stay as they are.
cmake --preset fuzz </dev/null
cmake --build --preset fuzz -j2 </dev/null
mkdir -p build/fuzz/corpus build/fuzz/fault_corpus build/fuzz/token_corpus
build/fuzz/fuzz/starmatrix_fuzzer -max_total_time=60 -print_final_stats=1 \
  build/fuzz/corpus fuzz/corpus </dev/null
build/fuzz/fuzz/starmatrix_fault_fuzzer -max_total_time=60 -print_final_stats=1 \
  build/fuzz/fault_corpus fuzz/fault_corpus </dev/null
build/fuzz/fuzz/starmatrix_token_fuzzer -max_total_time=60 -max_len=32 -print_final_stats=1 \
  build/fuzz/token_corpus fuzz/token_corpus </dev/null
part "fuzz targets built and run"

# The cross builds: Linux aarch64, s390x, i686, armel, armhf, mips64el, ppc64el and riscv64 tested
# under qemu-user-static, Windows i686 built.
./tools/test-cross.sh </dev/null
part "cross builds"
echo "test: everything passed in $(($(date +%s) - started)) s" >&2
