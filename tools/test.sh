#!/bin/sh
# Installs what a fresh machine lacks, builds everything and runs every test.
set -eu
cd "$(dirname "$0")/.."

need=""
for tool in cmake g++ strace; do
  command -v "$tool" >/dev/null 2>&1 || need="$need $tool"
done
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
# The Windows build: the mingw-w64 cross compiler, and Wine to run what it builds.
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need="$need g++-mingw-w64-x86-64"
[ -x /usr/lib/wine/wine64 ] || need="$need wine64"
if [ -n "$need" ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    $need </dev/null
fi

cmake --preset native -DBUILD_TESTING=ON </dev/null
cmake --build --preset native -j2 </dev/null
ctest --preset native </dev/null

cmake --preset windows -DBUILD_TESTING=ON </dev/null
cmake --build --preset windows -j2 </dev/null
ctest --preset windows </dev/null

# The end-to-end tests once more, against the Windows executable under Wine.
ctest --preset windows-e2e </dev/null
