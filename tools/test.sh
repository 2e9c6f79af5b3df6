#!/bin/sh
# Installs what a fresh machine lacks (every group of tools/debian-packages), builds everything
# and runs every test: the native build, the Windows build under Wine, the static analysis of both
# (tools/analyze.sh), the packages as a user meets them, the benchmark's build, the tests again
# under ASan and UBSan, a minute of each fuzz target, and the cross builds (see
# tools/test-cross.sh).
set -eu
cd "$(dirname "$0")/.."

tools/install-packages.sh all

cmake --preset native -DBUILD_TESTING=ON </dev/null
cmake --build --preset native -j2 </dev/null
ctest --preset native </dev/null

cmake --preset windows -DBUILD_TESTING=ON </dev/null
cmake --build --preset windows -j2 </dev/null
ctest --preset windows </dev/null

# The end-to-end tests once more, against the Windows executable under Wine.
ctest --preset windows-e2e </dev/null

# clang-tidy and cppcheck over the program's sources, as each of the two builds compiles them.
./tools/analyze.sh </dev/null

# The packages: built twice and compared, linted, installed, run, removed; the zip under Wine.
./tools/test-packages.sh </dev/null

# The benchmark is only built here, so that it keeps compiling; tools/bench.sh runs it.
cmake --preset bench </dev/null
cmake --build --preset bench -j2 </dev/null

cmake --preset sanitize </dev/null
cmake --build --preset sanitize -j2 </dev/null
ctest --preset sanitize </dev/null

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

# The cross builds: Linux aarch64, s390x, i686, armel, armhf, mips64el, ppc64el and riscv64 tested
# under qemu-user-static, Windows i686 built.
./tools/test-cross.sh </dev/null
