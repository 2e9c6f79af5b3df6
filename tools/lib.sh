# The core that every script of tools/ sources first, by its own folder:
#   . "$(dirname "$0")/../lib.sh"      (the scripts in tools/ itself: "$(dirname "$0")/lib.sh")
# then, by $tools, the helpers it needs, each of which takes what it uses from this core:
#   tools/build.sh      the builds: the compiler cache, the time stamps, the tests' build folders
#                       and their locks, packaging, the cross machines, the expected bytes, and
#                       the checks remembered once passed
#   tools/wine/lib.sh   Wine: its loaders and the environment that it runs the tests' programs in
# Sourcing it changes nothing but defining things (no folder, option or trap): it sets $tools and
# $root (the tools/ folder and the top of the worktree, absolute), $script (the script's name,
# which its messages start with), $started (when it started), $jobs and $cache_root (below), and
# gives the functions below.
# shellcheck shell=sh

# tools/ is the first folder at or above the script's own that holds the test command.
tools=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
[ -f "$tools/test.sh" ] || tools=${tools%/*}
# shellcheck disable=SC2034 # for the scripts that source this file
root=${tools%/*}
script=$(basename "$0" .sh)
started=$(date +%s)
step_started=$started

# How many jobs run at once wherever jobs run side by side (a build, a test run, the parts of
# tools/test.sh, an analyzer's files): one for each processor that this process may use, as nproc
# counts them. The builds and CTest take it from the environment too, so that a preset's build or
# test run, and those of a tool that a script starts (mutate.py), use it.
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs" CTEST_PARALLEL_LEVEL="$jobs"

# Messages: say MESSAGE prints "SCRIPT: MESSAGE" on standard error; fail MESSAGE says it and
# exits 1; misuse MESSAGE says it and exits 2, the status of a command called wrongly (a usage
# line, an unknown name).
say() {
  echo "$script: $*" >&2
}
fail() {
  say "$@"
  exit 1
}
misuse() {
  say "$@"
  exit 2
}
# A check that could not run its tests says so, never that they passed: not_run REASON prints
# "SCRIPT: NOT RUN: REASON" on standard error and exits 1, so that whoever ran it fails too; a
# part of tools/test.sh whose output has that line fails whatever its status
# (tools/parts/CMakeLists.txt).
not_run() {
  say "NOT RUN: $*"
  exit 1
}

# Timing. step WHAT prints "SCRIPT: WHAT in N s" on standard error, N the seconds since the last
# step, the start, or the time a script set in $step_started; since TIME prints the seconds since
# TIME (as date +%s gave it).
step() {
  say "$1 in $(since "$step_started") s"
  step_started=$(date +%s)
}
since() {
  echo $(($(date +%s) - $1))
}

# Clean-up: on_exit COMMAND adds a command, and the EXIT trap runs them all, the last added
# first, whatever each one's result, on success, failure or a signal (HUP, INT and TERM end the
# script with 128 and the signal's number). The first call sets the traps; a script that uses
# on_exit sets no trap of its own.
on_exit_commands=""
on_exit() {
  if [ -z "$on_exit_commands" ]; then
    trap clean_up EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
  fi
  on_exit_commands="$1
$on_exit_commands"
}
clean_up() {
  on_exit_status=$?
  trap - EXIT
  set +e
  # The commands run in this shell, not in a pipeline's subshell, where a wait for this shell's
  # background job would return at once and the removals after it run while the job goes on.
  while IFS= read -r on_exit_command; do
    [ -z "$on_exit_command" ] || eval "$on_exit_command" </dev/null
  done <<EOF
$on_exit_commands
EOF
  exit "$on_exit_status"
}

# The cache folder, $cache_root: STARMATRIX_CACHE, or else /var/cache/starmatrix. The compiler
# cache, the record of passed checks and the emulated PC's system live in it, outside every
# checkout, so that clones and the bare root share them. cache_folder NAME prints the path of its
# folder NAME, made if need be; when that cannot be written, it says so on standard error and
# fails, and whatever would have used it goes on without it.
cache_root=${STARMATRIX_CACHE:-/var/cache/starmatrix}
cache_folder() (
  folder=$cache_root/$1
  if ! { mkdir -p "$folder" && probe=$(mktemp "$folder/.probe.XXXXXX") &&
    rm -f "$probe"; } 2>/dev/null; then
    say "cannot write the cache folder $folder; going on without it"
    return 1
  fi
  echo "$folder"
)

# quoted WORD...: the WORDs as one line of the shell, each in single quotes (a quote in a word as
# '\''), separated by blanks: a command that sh -c, or the end-to-end tests' STARMATRIX_PROGRAM,
# splits into the same words again, whatever a word holds (a path with blanks, quotes or line
# breaks).
quoted() (
  separator=""
  for word; do
    printf "%s'" "$separator"
    printf '%s' "$word" | sed "s/'/'\\\\''/g"
    printf "'"
    separator=" "
  done
)

# digest: the SHA-256 of standard input, in hexadecimal. contents FILE... prints each file's
# name, its size and its bytes, for a digest of files.
digest() {
  sha256sum | cut -d ' ' -f 1
}
contents() (
  for file; do
    printf '%s %s\n' "$file" "$(wc -c <"$file")"
    cat "$file"
  done
)
