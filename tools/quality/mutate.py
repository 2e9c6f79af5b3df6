#!/usr/bin/env python3
"""Mutation testing of src/: how many small faults put into the program the tests catch.

    tools/quality/mutate.py [options] [FILE[:LINES]...]   the files named (only LINES, as in
                                                          12,40-45, where given), or all of src/
    tools/quality/mutate.py [options] --changed [REV]

Each mutant changes one line of one source file, in place: a relational operator swapped for its
neighbour (< <=, > >=, == !=), && for || and back, a condition negated (if and while), an integer
constant one more and one less, a binary + for - and back (+= and -= too), a returned value changed
(true and false swapped, any other value but 0, nullptr and std::nullopt replaced by {}), a call or
assignment statement removed, a break or continue removed (mutation_operators.py). The tool builds
the native program and tests incrementally in build/mutate (the preset mutate of
CMakePresets.json, configured once) and runs its tests on each mutant that compiles, with a time
limit. The files that only the Windows build compiles (*_win32.cpp, the Windows seam) are mutated
in the Windows build instead, build/mutate-windows, whose tests run under Wine, followed by the
end-to-end tests against its program, which build/mutate-wine builds natively (the presets
mutate-windows and mutate-wine). A mutant of a file that both builds compile that survives the
native tests is tested in the Windows build too, and is caught when its tests fail there. A
mutant is caught when the tests fail, caught by the time limit when they run past it (a mutant
that hangs), did not compile when the build fails, and survived otherwise. Every survivor is
printed with its file, line, the original and the mutated line, then a table by file.

The file always gets its own content back, after each mutant and on every way out: an error, or
SIGINT, SIGTERM or SIGHUP, which also end the build or test run under way. A copy of the
file being mutated waits in build/mutate/mutating while it is changed; a run killed outright
(SIGKILL) leaves it there, and the next run puts it back before anything else. Only one run at a
time works in build/mutate; another, even one that only lists, stops at once. To run several at
once, give each its own checkout (git worktree add).

Survivors that no test can catch, as the program behaves the same, are listed once, each with its
reason, in mutants-equivalent beside this tool, found by the file and the texts of the original
and the mutated line (not by line numbers). An entry there that matches no mutant of src/ any
more is printed at every run, so that the list never keeps a mutant that the code no longer
gives. Exits 1 when a survivor is not listed there, or an entry is stale, printing each, and 2
for a usage error or when the tests fail before anything is changed.

--changed mutates only the lines of src/ that differ between REV (default HEAD~1, so the newest
commit) and the working tree, uncommitted changes included, plus every line of a new, untracked
file in src/.
"""

import argparse
import ctypes
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from typing import NamedTuple

from mutation_operators import mutants_of_line, statement_code

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.join(ROOT, "build", "mutate")
BACKUP = os.path.join(BUILD, "mutating")
EQUIVALENTS = os.path.join(HERE, "mutants-equivalent")
SOURCE_SUFFIXES = (".cpp", ".h")
PR_SET_CHILD_SUBREAPER = 36  # from <linux/prctl.h>


def windows_only(name):
    """Whether only the Windows build compiles the file: the Windows seam and the like."""
    return name.endswith("_win32.cpp")


def posix_only(name):
    """Whether only the native build compiles the file: the POSIX seam and the like."""
    return name.endswith("_posix.cpp")


class Build(NamedTuple):
    """Where and how the mutants of one platform are built and tested: shell commands, from the
    project's root, each naming its presets of CMakePresets.json, where the flags are."""

    configure: list  # [(folder, command)], each run when its folder has no CMakeCache.txt yet
    build: str
    test: str  # {timeout} stands for each test's limit in seconds


def preset_build(preset):
    return f"nice cmake --build --preset {preset}"


def preset_test(preset):
    return f"ctest --preset {preset} --timeout {{timeout}}"


# The preset mutate: unoptimized, for the quickest builds; linked statically like the release,
# which the end-to-end tests' injected faults count on; the Windows program's tests left out.
NATIVE = Build(configure=[("build/mutate", "cmake --preset mutate")],
               build=preset_build("mutate"), test=preset_test("mutate"))
# The Windows build with its unit, seam and fault tests under Wine, then the end-to-end tests
# against its program, which a native build of the end-to-end tests alone runs under Wine.
WINDOWS = Build(
    configure=[("build/mutate-windows", "cmake --preset mutate-windows"),
               ("build/mutate-wine",
                "cmake --preset mutate-wine && " + preset_build("mutate-wine"))],
    build=preset_build("mutate-windows"),
    test=preset_test("mutate-windows") + " && " + preset_test("mutate-wine"))


@dataclass(frozen=True)
class Mutant:
    """One mutant: the line `number` of `file` (a path below the root), `original` there,
    `mutated` in the mutant, made by the mutation operator `operator`."""

    file: str
    number: int
    operator: str
    original: str
    mutated: str

    def key(self):
        """How mutants-equivalent finds it: the file and the two texts without indentation."""
        return (self.file, self.original.strip(), self.mutated.strip())

    def show(self):
        return f"{self.file}:{self.number}: {self.operator}\n  - {self.original.strip()}\n" \
               f"  + {self.mutated.strip()}"


# What became of a mutant, in the order of the report's columns.
CAUGHT = "caught"
TIMED_OUT = "caught by the time limit"
NOT_COMPILED = "did not compile"
SURVIVED = "survived"
EQUIVALENT = "equivalent"
OUTCOMES = {CAUGHT: "caught", TIMED_OUT: "time limit", NOT_COMPILED: "did not compile",
            SURVIVED: "survived", EQUIVALENT: "equivalent"}


class Result(NamedTuple):
    mutant: Mutant
    outcome: str


class UsageError(Exception):
    """A wrong argument: the run ends with status 2, printing the message."""


class Interrupted(Exception):
    """A signal that ends the run; the file under mutation is restored on the way out."""


def on_signal(number, _frame):
    raise Interrupted(signal.Signals(number).name)


# ----------------------------------------------------------------------------------------------
# The plan: which lines of which files, and their mutants.

def active_lines(lines):
    """The numbers of the lines that the native build compiles: the coverage build's own code
    (#ifdef STARMATRIX_COVERAGE) is left out."""
    skip = 0
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped.startswith("#if"):
            if skip or stripped.startswith("#ifdef STARMATRIX_COVERAGE"):
                skip += 1
            continue
        if stripped.startswith("#endif"):
            if skip:
                skip -= 1
            continue
        if not skip:
            yield number


def parse_lines(argument):
    """FILE or FILE:LINES (LINES as in 12,40-45) -> (the file's path below the root, the set of
    line numbers, or None for every line)."""
    match = re.fullmatch(r"(.+?)(?::(\d+(?:-\d+)?(?:,\d+(?:-\d+)?)*))?", argument)
    name = os.path.relpath(os.path.abspath(match.group(1)), ROOT)
    if not name.startswith("src/") or not os.path.isfile(os.path.join(ROOT, name)):
        raise UsageError(f"{name} is no source file of src/")
    if match.group(2) is None:
        return name, None
    numbers = set()
    for part in match.group(2).split(","):
        first, _, last = part.partition("-")
        numbers.update(range(int(first), int(last or first) + 1))
    return name, numbers


def named_lines(arguments):
    """{file: set of line numbers, or None for all} for the FILE[:LINES] arguments: a file named
    once without LINES is mutated whole; no argument means every file of src/."""
    lines_of = {}
    for argument in arguments:
        name, numbers = parse_lines(argument)
        if numbers is None or lines_of.get(name, set()) is None:
            lines_of[name] = None
        else:
            lines_of.setdefault(name, set()).update(numbers)
    return lines_of or {name: None for name in all_sources()}


def changed_lines(rev):
    """{file: set of line numbers} that differ between `rev` and the working tree in src/."""
    # Names as they are (no quoting of letters outside ASCII); git ends a name that holds a blank
    # with a tab in a diff's header, and the listings separate names by NUL.
    diff = subprocess.run(["git", "-c", "core.quotePath=false", "diff", "-U0", "--no-color", rev,
                           "--", "src/"], cwd=ROOT, check=True, capture_output=True,
                          text=True).stdout
    touched = {}
    name = None
    for line in diff.splitlines():
        if line.startswith("+++ "):
            name = line[6:].rstrip("\t") if line.startswith("+++ b/") else None
        elif line.startswith("@@") and name:
            match = re.search(r"\+(\d+)(?:,(\d+))?", line)
            start, count = int(match.group(1)), int(match.group(2) or "1")
            touched.setdefault(name, set()).update(range(start, start + count))
    untracked = subprocess.run(["git", "ls-files", "-z", "--others", "--exclude-standard", "src/"],
                               cwd=ROOT, check=True, capture_output=True, text=True).stdout
    for name in filter(None, untracked.split("\0")):
        with open(os.path.join(ROOT, name), encoding="utf-8") as handle:
            touched[name] = set(range(1, len(handle.readlines()) + 1))
    return {n: l for n, l in touched.items() if n.endswith(SOURCE_SUFFIXES)}


def all_sources():
    listed = subprocess.run(["git", "ls-files", "-z", "src/"], cwd=ROOT, check=True,
                            capture_output=True, text=True).stdout.split("\0")
    return sorted(n for n in listed if n.endswith(SOURCE_SUFFIXES))



def plan_file(name, lines, wanted):
    """The mutants of the lines `wanted` (a set of numbers, or None for all) of the file `name`,
    whose content is `lines`, in the order of the lines; only the lines the build compiles."""
    plan = []
    previous = None
    for number in active_lines(lines):
        line = lines[number - 1]
        if wanted is None or number in wanted:
            plan.extend(Mutant(name, number, operator, line, mutated)
                        for operator, mutated in mutants_of_line(line, previous))
        previous = statement_code(line) or previous
    return plan


def plan_mutants(lines_of):
    """Every mutant of the lines chosen, {file: set of numbers, or None for all}, file by file."""
    plan = []
    for name in sorted(lines_of):
        with open(os.path.join(ROOT, name), encoding="utf-8") as handle:
            plan.extend(plan_file(name, handle.read().split("\n"), lines_of[name]))
    return plan


# ----------------------------------------------------------------------------------------------
# The equivalent mutants' list.

def read_equivalents(path):
    """(file, original text, mutated text) -> where the entry stands (PATH:LINE). An entry is
    three lines: FILE: REASON / - ORIGINAL LINE / + MUTATED LINE, the texts without their
    indentation."""
    entries = {}
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as handle:
        lines = [(n, l.rstrip("\n")) for n, l in enumerate(handle, 1)
                 if l.strip() and not l.startswith("#")]
    i = 0
    while i < len(lines):
        number, header = lines[i]
        if i + 2 >= len(lines) or ": " not in header or not lines[i + 1][1].startswith("- ") or \
                not lines[i + 2][1].startswith("+ "):
            sys.exit(f"{path}:{number}: expected 'FILE: REASON', '- ORIGINAL', '+ MUTATED'")
        name = header.split(": ", 1)[0]
        key = (name, lines[i + 1][1][2:].strip(), lines[i + 2][1][2:].strip())
        entries[key] = f"{path}:{number}"
        i += 3
    return entries


def stale_equivalents(equivalents, mutants):
    """The entries of `equivalents` (as read_equivalents gives them) that match none of
    `mutants`, each as the line that reports it."""
    made = {mutant.key() for mutant in mutants}
    return [f"{where}: listed, but no mutant matches it any more ({name}: {original} -> "
            f"{mutated})" for (name, original, mutated), where in equivalents.items()
            if (name, original, mutated) not in made]


# ----------------------------------------------------------------------------------------------
# Running the build and the tests.

def adopt_orphans():
    """Makes this process the parent of every process that a build or test run leaves behind (a
    mutant's program that a killed test had started in a session of its own, say), in place of
    the system's first process, so that end_orphans finds them."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("mutate: cannot adopt the processes that tests leave behind: "
              + os.strerror(ctypes.get_errno()), file=sys.stderr)


def end_orphans():
    """Ends every process left behind by a build or test run, which this process adopted: a
    mutant's program that spins would take a core for ever."""
    while True:
        orphans = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as handle:
                    fields = handle.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue  # not a process, or one that has ended
            if int(fields[1]) == os.getpid():
                orphans.append(int(entry))
        if not orphans:
            return
        for pid in orphans:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid in orphans:
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass


# A test's line in CTest's output that says it did not pass: "***Failed", "***Exception: ..." or
# "***Timeout" in its result.
FAILED_TEST = re.compile(rb"^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Exception|Timeout)",
                         re.MULTILINE)


def run(command, limit, log, tests=False):
    """Runs a shell command in its own process group; returns its exit status, or None when it
    ran past `limit` seconds. Its output goes to `log`. The group, and every process that the
    command left behind, is ended on every way out.

    With `tests`, the command runs tests: it is ended with status 1 as soon as its output shows a
    test that did not pass, since CTest's stopOnFailure starts no test after a failure but waits
    for the tests already running, which a mutant may leave waiting out bounds of their own (an
    end-to-end test waits a minute for a prompt that never comes), the more of them the more
    tests run side by side. Its temporary files (TMPDIR, and TEST_TMPDIR, which GoogleTest reads
    first) go to a scratch folder of its own, removed after it, so that a test ended midway
    leaves nothing behind."""
    scratch = tempfile.mkdtemp(prefix="mutate-tests.") if tests else None
    environment = None if scratch is None else dict(os.environ, TMPDIR=scratch,
                                                    TEST_TMPDIR=scratch)
    with open(log, "w", encoding="utf-8") as out:
        process = subprocess.Popen(command, shell=True, cwd=ROOT, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT, start_new_session=True,
                                   env=environment)
        deadline = None if limit is None else time.monotonic() + limit
        try:
            while True:
                try:
                    return process.wait(timeout=0.1)
                except subprocess.TimeoutExpired:
                    if deadline is not None and time.monotonic() >= deadline:
                        return None
                if tests:
                    with open(log, "rb") as written:
                        if FAILED_TEST.search(written.read()):
                            return 1
        finally:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
            end_orphans()
            if scratch is not None:
                shutil.rmtree(scratch, ignore_errors=True)


def tests_timed_out(log):
    with open(log, encoding="utf-8", errors="replace") as handle:
        return "***Timeout" in handle.read()


def restore_leftover():
    """Puts back a file left mutated by a run that was killed outright."""
    if not os.path.exists(BACKUP):
        return
    with open(BACKUP, "rb") as handle:
        name, _, content = handle.read().partition(b"\n")
    with open(os.path.join(ROOT, name.decode()), "wb") as handle:
        handle.write(content)
    os.remove(BACKUP)
    print(f"mutate: put back {name.decode()}, left mutated by a run that was killed", flush=True)


class Mutating:
    """Holds one source file's original content while its mutants are written in its place, and
    writes it back on every way out."""

    def __init__(self, name):
        self.name = name
        self.path = os.path.join(ROOT, name)
        with open(self.path, "rb") as handle:
            self.original = handle.read()

    def __enter__(self):
        with open(BACKUP, "wb") as handle:
            handle.write(self.name.encode() + b"\n" + self.original)
        return self

    def write(self, content):
        with open(self.path, "wb") as handle:
            handle.write(content)

    def __exit__(self, *_):
        # No signal may cut the file's restoring short.
        blocked = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}
        mask = signal.pthread_sigmask(signal.SIG_BLOCK, blocked)
        try:
            self.write(self.original)
            if os.path.exists(BACKUP):
                os.remove(BACKUP)
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, mask)


# ----------------------------------------------------------------------------------------------
# The command line and the run.

def parse_arguments():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="\n\n".join(__doc__.split("\n\n")[2:]))
    parser.add_argument("files", nargs="*", metavar="FILE[:LINES]",
                        help="files of src/ to mutate, each only at LINES (as in 12,40-45) where "
                             "given (default: all of src/)")
    parser.add_argument("--changed", nargs="?", const="HEAD~1", metavar="REV",
                        help="only the lines changed since REV (default HEAD~1)")
    parser.add_argument("--test-command", metavar="COMMAND",
                        help="the shell command that runs the native build's tests, from the "
                             "project's root; {timeout} stands for each test's limit (default: "
                             + NATIVE.test.replace("%", "%%") + ")")
    parser.add_argument("--test-timeout", type=int, default=None, metavar="S",
                        help="the limit for one test and, twice over, for the whole test "
                             "command (default: three times the unmutated run's, at least 30 s)")
    parser.add_argument("--build-timeout", type=int, default=600, metavar="S",
                        help="the limit for one incremental build (default: %(default)s)")
    parser.add_argument("--windows", action="store_true",
                        help="every mutant in the Windows build alone, none in the native one")
    parser.add_argument("--list", action="store_true",
                        help="only list the mutants, changing and building nothing")
    return parser.parse_args()


def choose_lines(arguments):
    """{file: set of line numbers, or None for all} that the arguments name."""
    if arguments.changed is not None:
        if arguments.files:
            raise UsageError("--changed takes no files")
        try:
            lines_of = changed_lines(arguments.changed)
        except subprocess.CalledProcessError as error:
            raise UsageError(f"git cannot compare with {arguments.changed}: "
                             f"{error.stderr.strip()}") from error
    else:
        lines_of = named_lines(arguments.files)
    if arguments.windows and any(posix_only(name) for name in lines_of):
        raise UsageError("--windows: the Windows build does not compile the POSIX files")
    return lines_of


def main():
    arguments = parse_arguments()
    # SIGINT too, which a shell leaves ignored for a command it starts in the background.
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, on_signal)

    # One build and test job for each processor, as tools/lib.sh sets them for the scripts, unless
    # set: the presets' builds and test runs take them from the environment.
    for name in ("CMAKE_BUILD_PARALLEL_LEVEL", "CTEST_PARALLEL_LEVEL"):
        os.environ.setdefault(name, str(len(os.sched_getaffinity(0))))

    adopt_orphans()
    os.makedirs(BUILD, exist_ok=True)
    # One run at a time: another would read or build the files that this one mutates.
    lock = open(os.path.join(BUILD, "lock"), "w", encoding="utf-8")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print("mutate: another run is under way in build/mutate", file=sys.stderr)
        return 2
    restore_leftover()

    try:
        plan = plan_mutants(choose_lines(arguments))
    except UsageError as error:
        print(f"mutate: {error}", file=sys.stderr)
        return 2
    equivalents = read_equivalents(EQUIVALENTS)
    # Checked against every mutant of src/, which only takes reading the sources.
    stale = stale_equivalents(equivalents, plan_mutants(named_lines([])))
    for entry in stale:
        print(entry)
    if stale:
        print(f"mutate: {len(stale)} stale entries in tools/quality/mutants-equivalent")

    if arguments.list:
        for mutant in plan:
            print(mutant.show())
        print(f"mutate: {len(plan)} mutants")
        return 1 if stale else 0
    if not plan:
        print("mutate: no line to mutate")
        return 1 if stale else 0

    status = mutate(arguments, plan, equivalents)
    return status or (1 if stale else 0)


def mutate(arguments, plan, equivalents):
    """Tests the native build's mutants, then the Windows build's; returns the exit status. A
    native survivor in a file that the Windows build compiles too (a column of the table of
    messages that only Windows reads, say) is tested again in the Windows build, and counts as
    caught when its tests fail there."""
    results = []
    try:
        native = [m for m in plan if not windows_only(m.file) and not arguments.windows]
        if native and not test_platform(arguments, NATIVE, arguments.test_command or NATIVE.test,
                                        native, equivalents, results):
            return 2
        again = [r.mutant for r in results
                 if r.outcome == SURVIVED and not posix_only(r.mutant.file)]
        windows = [m for m in plan if windows_only(m.file) or arguments.windows]
        if again:
            print(f"mutate: {len(again)} native survivors in files that the Windows build "
                  "compiles too, tested there", flush=True)
            second = []
            if not test_platform(arguments, WINDOWS, WINDOWS.test, again, equivalents, second):
                return 2
            outcome_of = {r.mutant: r.outcome for r in second}
            results = [r._replace(outcome=outcome_of.get(r.mutant, r.outcome)) for r in results]
        if windows and not test_platform(arguments, WINDOWS, WINDOWS.test, windows,
                                         equivalents, results):
            return 2
    except Interrupted:
        if results:
            print("\nmutate: the mutants tested before the run was stopped:")
            report(results)
        raise
    return report(results)


def test_platform(arguments, build, test_command, plan, equivalents, results):
    """Builds and tests one platform's mutants, appending a Result for each to `results`; False
    when the build or the tests fail unmutated."""
    log_build = os.path.join(BUILD, "mutant-build.log")
    log_test = os.path.join(BUILD, "mutant-test.log")
    for folder, configure in build.configure:
        if not os.path.exists(os.path.join(ROOT, folder, "CMakeCache.txt")) and \
                run(configure, 1200, log_build) != 0:
            print(f"mutate: configuring {folder} failed, see {log_build}", file=sys.stderr)
            return False
    if run(build.build, arguments.build_timeout, log_build) != 0:
        print(f"mutate: the unmutated build fails, see {log_build}", file=sys.stderr)
        return False
    timeout = arguments.test_timeout or 600
    started = time.monotonic()
    if run(test_command.format(timeout=timeout), None, log_test, tests=True) != 0:
        print(f"mutate: the tests fail before any mutant, see {log_test}", file=sys.stderr)
        return False
    baseline = time.monotonic() - started
    if arguments.test_timeout is None:
        timeout = max(30, int(3 * baseline) + 1)
    limit = 2 * timeout
    print(f"mutate: {len(plan)} mutants; the unmutated tests took {baseline:.0f} s, "
          f"so each test may take {timeout} s and the whole command {limit} s", flush=True)

    by_file = {}
    for mutant in plan:
        by_file.setdefault(mutant.file, []).append(mutant)
    done = 0
    for name, mutants in by_file.items():
        with Mutating(name) as source:
            lines = source.original.decode("utf-8").split("\n")
            for mutant in mutants:
                done += 1
                number = mutant.number
                changed = lines[:number - 1] + [mutant.mutated] + lines[number:]
                source.write("\n".join(changed).encode("utf-8"))
                if run(build.build, arguments.build_timeout, log_build) != 0:
                    outcome = NOT_COMPILED
                else:
                    status = run(test_command.format(timeout=timeout), limit, log_test,
                                 tests=True)
                    if status is None or (status != 0 and tests_timed_out(log_test)):
                        outcome = TIMED_OUT
                    elif status != 0:
                        outcome = CAUGHT
                    elif mutant.key() in equivalents:
                        outcome = EQUIVALENT
                    else:
                        outcome = SURVIVED
                results.append(Result(mutant, outcome))
                print(f"[{done}/{len(plan)}] {name}:{number} {mutant.operator}: {outcome}",
                      flush=True)
    return True


def report(results):
    """Prints every survivor, then a table of the outcomes by file; returns the exit status."""
    survivors = [r.mutant for r in results if r.outcome == SURVIVED]
    if survivors:
        print("\nSurvivors, not listed in tools/quality/mutants-equivalent:")
    for mutant in survivors:
        print(mutant.show())
    columns = ["mutants"] + list(OUTCOMES.values())
    rows = {}
    for result in results:
        row = rows.setdefault(result.mutant.file, dict.fromkeys(columns, 0))
        row["mutants"] += 1
        row[OUTCOMES[result.outcome]] += 1
    total = {c: sum(row[c] for row in rows.values()) for c in columns}
    width = max([len("file")] + [len(n) for n in rows] + [len("total")])
    print("\n" + "file".ljust(width) + "".join(f"  {c:>{len(c)}}" for c in columns))
    for name, row in list(rows.items()) + [("total", total)]:
        print(name.ljust(width) + "".join(f"  {row[c]:>{len(c)}}" for c in columns))
    return 1 if survivors else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Interrupted as signal_name:
        # Every file under mutation was put back on the way here.
        print(f"\nmutate: stopped by {signal_name}; every file is as it was", file=sys.stderr)
        sys.exit(130)
