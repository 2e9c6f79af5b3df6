#!/bin/sh
# Builds the program quietly and starts it; build messages go to standard error only.
set -e
cd "$(dirname "$0")/.."
{
  cmake --preset native
  cmake --build --preset native --target starmatrix
} </dev/null >&2
exec build/native/starmatrix
