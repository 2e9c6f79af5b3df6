#!/bin/sh
# Installs what a fresh machine lacks, builds everything and runs every test: the native
# build, the Windows build under Wine, the packages as a user meets them, the benchmark's build,
# the tests again under ASan and UBSan, a minute of fuzzing, and the cross builds (see
# tools/test-cross.sh).
set -eu
cd "$(dirname "$0")/.."

need=""
for tool in cmake g++ strace clang++; do
  command -v "$tool" >/dev/null 2>&1 || need="$need $tool"
done
need=$(echo "$need" | sed 's/clang++/clang/')
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
# The Windows build: the mingw-w64 cross compiler, and Wine to run what it builds.
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need="$need g++-mingw-w64-x86-64"
[ -x /usr/lib/wine/wine64 ] || need="$need wine64"
[ -f /usr/include/benchmark/benchmark.h ] || need="$need libbenchmark-dev"
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need="$need libclang-rt-14-dev"
if [ -n "$need" ]; then
  apt-get update
  # Recommended packages too: Wine was tried and measured with them.
  DEBIAN_FRONTEND=noninteractive apt-get install -y $need </dev/null
fi

cmake --preset native -DBUILD_TESTING=ON </dev/null
cmake --build --preset native -j2 </dev/null
ctest --preset native </dev/null

cmake --preset windows -DBUILD_TESTING=ON </dev/null
cmake --build --preset windows -j2 </dev/null
ctest --preset windows </dev/null

# The end-to-end tests once more, against the Windows executable under Wine.
ctest --preset windows-e2e </dev/null

# The packages: built twice and compared, linted, installed, run, removed; the zip under Wine.
./tools/test-packages.sh </dev/null

# The benchmark is only built here, so that it keeps compiling; tools/bench.sh runs it.
cmake --preset bench </dev/null
cmake --build --preset bench -j2 </dev/null

cmake --preset sanitize </dev/null
cmake --build --preset sanitize -j2 </dev/null
ctest --preset sanitize </dev/null

# New inputs go to a scratch directory, so the checked-in seeds stay as they are.
cmake --preset fuzz </dev/null
cmake --build --preset fuzz -j2 </dev/null
mkdir -p build/fuzz/corpus
build/fuzz/fuzz/starmatrix_fuzzer -max_total_time=60 -print_final_stats=1 \
  build/fuzz/corpus fuzz/corpus </dev/null

# The cross builds: Linux aarch64, s390x and i686 tested under qemu-user-static, Windows i686 built.
./tools/test-cross.sh </dev/null
