#!/bin/sh
# Static analysis of the program's sources in src/, as the native build and as the Windows build
# compile them: clang-tidy with the checks of .clang-tidy, then cppcheck. Any finding fails the
# run (exit status 1), after both tools have reported on both builds. Installs what a fresh
# machine lacks; tools/test.sh calls it. Prints how long each build's analysis took.
#   tools/analyze.sh
# Each build is only configured, in build/analyze-native and build/analyze-windows, for the
# compile database that CMake writes there; nothing is compiled.
set -eu
cd "$(dirname "$0")/.."

# The Windows build's compile database names the mingw-w64 compiler, which must be there.
tools/install-packages.sh build windows analyzers

failed=""
times=""
for build in native windows; do
  started=$(date +%s)
  dir=build/analyze-$build
  # Without tests: the program's sources are the gate, and only they are in the database then.
  # The native preset names the Windows build for tests that are not configured here.
  cmake --preset "$build" -B "$dir" -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    --no-warn-unused-cli </dev/null >/dev/null

  # The database as clang and cppcheck can read it. The release flags that only GCC knows
  # (link-time optimization, the vectorizer's cost model) are dropped: clang would stop at them.
  # The Windows build hands its include folders to the compiler in response files, which
  # cppcheck does not read, so each one's content is put in its place.
  db=$dir/analysis/compile_commands.json
  mkdir -p "$dir/analysis"
  sed -e 's/ -flto[^ "]*//g' -e 's/ -fno-fat-lto-objects//g' -e 's/ -fvect-cost-model=[^ "]*//g' \
    "$dir/compile_commands.json" >"$db"
  for rsp in $(sed -n 's/.* @\([^ "]*\.rsp\).*/\1/p' "$db" | sort -u); do
    # The content as the text of a JSON string, then escaped for sed's replacement.
    text=$(tr '\n' ' ' <"$dir/$rsp" | sed -e 's/[\\"]/\\&/g' -e 's/[\\&|]/\\&/g')
    sed -i "s|@$rsp|$text|g" "$db"
  done
  files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db" | grep "^$PWD/src/") || {
    echo "analyze: no source of src/ in $db" >&2
    exit 1
  }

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

  echo "analyze: clang-tidy, $build build:" $(echo "$files" | wc -l) "files" >&2
  # Two files at a time, each one's report shown only when it has a finding, so that a clean
  # file's count of warnings in system headers stays out of the log; xargs fails when one does.
  # shellcheck disable=SC2086 # the lists are split into their words on purpose
  printf '%s\n' $files | xargs -P 2 -n 1 sh -c \
    'report=$(clang-tidy --quiet "$@" 2>&1) || { printf "%s\n" "$report"; exit 1; }' \
    clang-tidy -p "$dir/analysis" $tidy_args ||
    failed="$failed clang-tidy($build)"

  echo "analyze: cppcheck, $build build" >&2
  # A project header that cppcheck cannot find would hide its code without a word, so every one
  # must be found first; the standard and system headers it knows without reading them.
  # shellcheck disable=SC2086
  config=$(cppcheck --project="$db" --std=c++20 $cppcheck_args --check-config \
    --suppress=missingIncludeSystem --quiet --template='{file}:{line}: {message} [{id}]' 2>&1)
  if [ -n "$config" ]; then
    printf '%s\n' "$config" >&2
    failed="$failed cppcheck($build)"
  else
    # shellcheck disable=SC2086
    cppcheck --project="$db" --std=c++20 $cppcheck_args \
      --enable=warning,performance,portability --inline-suppr --error-exitcode=1 --quiet \
      --template='{file}:{line}:{column}: {severity}: {message} [{id}]' </dev/null ||
      failed="$failed cppcheck($build)"
  fi

  times="$times $build $(($(date +%s) - started)) s;"
done

echo "analyze: time taken:$times" >&2
if [ -n "$failed" ]; then
  echo "analyze: findings from$failed" >&2
  exit 1
fi
echo "analyze: no findings" >&2
