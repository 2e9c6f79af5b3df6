#!/bin/sh
# Installs what a build needs when it is missing, builds the program quietly and starts it;
# the messages of both go to standard error only.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$root"
{
  tools/host/install-packages.sh build
  cmake --preset run
  cmake --build --preset run
} </dev/null >&2
exec build/run/starmatrix
