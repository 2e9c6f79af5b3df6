#!/bin/sh
# Static analysis: shellcheck over the shell scripts (every tools/*.sh, tools/*/*.sh and .ci/run),
# the README's table of machines held to packaging/linux-machines
# (tools/cross/check-machine-tables.sh), then, as the native build and as the Windows build
# compile the code, clang-tidy with the checks of .clang-tidy over the program's sources in src/,
# then cppcheck over those and the tests in tests/. Any finding fails the run (exit status 1),
# after every tool has reported. Installs what a fresh machine lacks; tools/test.sh calls it.
# Says how long the scripts' and each build's analysis took.
#   tools/quality/analyze.sh
# Each build is only configured, in build/analyze-native and build/analyze-windows, for the
# compile database that CMake writes there; nothing is compiled. shellcheck and clang-tidy are not
# run again over what passed on the same input (remembered of tools/build.sh); cppcheck always runs.
# A finding that is wrong is silenced on its own line, with its reason, never wholesale:
#   // NOLINT(check): reason                clang-tidy (.clang-tidy's top lists the checks left
#                                           out, each with its reason)
#   // cppcheck-suppress id  reason         cppcheck
#   # shellcheck disable=SCnnnn # reason    shellcheck, on the line before
# Every one of them:
#   grep -rn 'NOLINT\|cppcheck-suppress\|shellcheck disable' src tests fuzz bench tools .ci
set -eu
# The lists below are split into words on purpose, but never expanded as patterns. A list of
# paths is one a line, and split at line breaks alone: the checkout's path may hold blanks.
set -f
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/build.sh
. "$tools/build.sh"
cd "$root"

# The Windows build's compile database names the mingw-w64 compiler, which must be there; the
# tests' configuration needs GoogleTest.
tools/host/install-packages.sh build tests windows analyzers

failed=""

# Every finding of every severity counts; a script silences one only by a directive on the line
# before it that gives its reason. From the checkout, so that a directive naming a sourced file
# (# shellcheck source=tools/FILE) finds it, and -x follows it. Every file sourced is among the
# scripts, so a run that passed is not made again while they, this script and the tools stay the
# same (remembered of tools/build.sh).
set +f
set -- tools/*.sh tools/*/*.sh .ci/run
set -f
say "shellcheck, $# scripts"
key=$({ cat "$0"; contents "$@"; } | digest)
remembered shellcheck "$# scripts" "$key" shellcheck -x --format=gcc "$@" || failed="$failed shellcheck"
tools/cross/check-machine-tables.sh || failed="$failed check-machine-tables"
step "the scripts analyzed"

for build in native windows; do
  dir=build/analyze-$build
  # With the tests, each test source on its own as cppcheck reads them (a build compiles a
  # binary's tests as one), but not those of the Windows executable under Wine, which the native
  # preset would add: they need the Windows build itself.
  cmake --preset "$build" -B "$dir" -DBUILD_TESTING=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DSTARMATRIX_TESTS_APART=ON -DSTARMATRIX_WINDOWS_BUILD= --no-warn-unused-cli \
    </dev/null >/dev/null

  # The database as clang and cppcheck can read it. The release flags that only GCC knows
  # (link-time optimization, the vectorizer's cost model) are dropped: clang would stop at them.
  # The Windows build hands the include folders to the compiler in response files, which cppcheck
  # does not read, so each one's content, found from its entry's folder, takes its place, its
  # quotes (around a path with blanks) escaped as the database's JSON writes a quote.
  db=$dir/analysis/compile_commands.json
  mkdir -p "$dir/analysis"
  sed -e 's/ -flto[^ "]*//g' -e 's/ -fno-fat-lto-objects//g' -e 's/ -fvect-cost-model=[^ "]*//g' \
    "$dir/compile_commands.json" | awk '
    /^ *"directory": "/ {
      folder = $0
      sub(/^ *"directory": "/, "", folder)
      sub(/",?$/, "", folder)
    }
    /^ *"command": "/ {
      while (match($0, /@[^ "]*\.rsp/)) {
        file = substr($0, RSTART + 1, RLENGTH - 1)
        if (file !~ /^\//) file = folder "/" file
        text = ""
        while ((status = (getline line < file)) > 0) text = text " " line
        if (status < 0) { print "analyze: cannot read " file > "/dev/stderr"; exit 1 }
        close(file)
        escaped = ""
        while ((quote = index(text, "\"")) > 0) {
          escaped = escaped substr(text, 1, quote - 1) "\\\""
          text = substr(text, quote + 1)
        }
        text = escaped text
        $0 = substr($0, 1, RSTART - 1) substr(text, 2) substr($0, RSTART + RLENGTH)
      }
    }
    { print }' >"$db"
  # clang-tidy takes the program's sources only: over the tests it costs four times as long, and
  # GoogleTest's macros make findings of their own.
  # The checkout's path is matched as it is, never as a pattern (it may hold a dot, a bracket):
  # awk's index, with the path from the environment, where awk takes no backslash as an escape.
  files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db" |
    top=$PWD/src/ awk 'index($0, ENVIRON["top"]) == 1')
  [ -n "$files" ] || fail "no source of src/ in $db"

  tidy_args=""
  cppcheck_args="--library=posix"
  if [ "$build" = windows ]; then
    # clang finds the mingw-w64 C headers by the compiler's name, but not its C++ library's,
    # which Debian keeps in a folder named for the thread model (12-posix); the compiler itself
    # says where they are.
    compiler=$(sed -n 's/^ *"command": "\([^ "]*\) .*/\1/p' "$db" | head -n 1)
    tidy_args="--extra-arg=--target=x86_64-w64-mingw32"
    for include in $("$compiler" -std=c++20 -x c++ -E -v - </dev/null 2>&1 |
      sed -n '/^#include <\.\.\.> search starts here:$/,/^End of search list\.$/p' |
      grep '/include/c++'); do
      tidy_args="$tidy_args --extra-arg=-isystem$include"
    done
    cppcheck_args="--library=windows --platform=win64 -D_WIN32 -D_WIN64"
  fi

  # A file that passed clang-tidy is not read again while nothing that clang-tidy reads for it
  # has changed (passed_before of tools/build.sh): the file, the headers of src/ that it may
  # include, the compile database's commands for the files of src/ (with this checkout's path
  # taken out, so that clones share what passed), the checks of .clang-tidy, clang-tidy's
  # arguments and this script.
  common=$({
    cat "$0"
    echo "$tidy_args"
    # shellcheck disable=SC2046 # the headers' paths, a word each
    contents .clang-tidy $(find src -name '*.h' | sort)
    top=$PWD awk '/^ *"command": / && index($0, ENVIRON["top"] "/src/") {
      line = ""
      while ((at = index($0, ENVIRON["top"])) > 0) {
        line = line substr($0, 1, at - 1) "."
        $0 = substr($0, at + length(ENVIRON["top"]))
      }
      print line $0
    }' "$db"
  } | digest)
  pending="" count=0
  IFS='
'
  for file in $files; do
    IFS=' 	
'
    name=${file#"$PWD"/}
    passed_before clang-tidy "$name" "$({ echo "$common"; contents "$name"; } | digest)" &&
      continue
    pending="$pending$file
${check_record_path:-/dev/null}
"
    count=$((count + 1))
  done
  IFS=' 	
'
  say "clang-tidy, $build build: $count files"
  # Two files at a time, each one's report shown only when it has a finding, so that a clean
  # file's count of warnings in system headers stays out of the log, and its record made when it
  # has none; xargs fails when a file has one. The inner shell gets a file and its record (xargs
  # takes the list's lines whole), and splits clang-tidy's arguments into words.
  # shellcheck disable=SC2016 # the inner shell expands its own words
  printf '%s' "$pending" | tidy="-p $dir/analysis $tidy_args" xargs -r -d '\n' -P "$jobs" -n 2 sh -c \
    'report=$(clang-tidy --quiet $tidy "$1" 2>&1) || { printf "%s\n" "$report"; exit 1; }; : >"$2"' \
    clang-tidy || failed="$failed clang-tidy($build)"

  say "cppcheck, $build build"
  # The tests too, but not GoogleTest's own sources, which the Windows build compiles. cppcheck
  # names the files below the current folder, the checkout, by their relative paths.
  set -- --std=c++20 --file-filter='src/*' --file-filter='tests/*' --library=googletest
  # A project header that cppcheck cannot find would hide its code without a word, so every one
  # must be found first; the standard and system headers it knows without reading them.
  # shellcheck disable=SC2086
  config=$(cppcheck --project="$db" "$@" $cppcheck_args --check-config \
    --suppress=missingIncludeSystem --quiet --template='{file}:{line}: {message} [{id}]' 2>&1)
  if [ -n "$config" ]; then
    printf '%s\n' "$config" >&2
    failed="$failed cppcheck($build)"
  else
    # shellcheck disable=SC2086
    cppcheck --project="$db" "$@" $cppcheck_args \
      --enable=warning,performance,portability --inline-suppr --error-exitcode=1 --quiet \
      --template='{file}:{line}:{column}: {severity}: {message} [{id}]' </dev/null ||
      failed="$failed cppcheck($build)"
  fi

  step "the $build build analyzed"
done

[ -z "$failed" ] || fail "findings from$failed"
say "no findings"
