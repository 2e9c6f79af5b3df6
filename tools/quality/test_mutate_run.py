"""How mutate.py runs a mutant's tests: it ends them at the first test that did not pass, and at
the time limit, and what they leave in their temporary folder goes with it.

    python3 -m unittest discover -s tools/quality -p 'test_*.py'
"""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mutate import run  # noqa: E402


class RunTest(unittest.TestCase):
    def setUp(self):
        handle, self.log = tempfile.mkstemp()
        os.close(handle)

    def tearDown(self):
        os.remove(self.log)

    def timed(self, command, limit, **options):
        started = time.monotonic()
        status = run(command, limit, self.log, **options)
        return status, time.monotonic() - started

    def test_the_first_test_that_did_not_pass_ends_the_run(self):
        for result in ["***Failed    0.01 sec", "Subprocess aborted***Exception:   0.00 sec",
                       "***Timeout  30.01 sec"]:
            with self.subTest(result=result):
                status, took = self.timed(
                    f"echo ' 1/88 Test #18: FillStar.Draws ......{result}'; sleep 30", 20,
                    tests=True)
                self.assertEqual(status, 1)
                self.assertLess(took, 10)

    def test_passed_tests_and_other_lines_do_not_end_it(self):
        status, took = self.timed(
            "echo ' 1/88 Test #17: Output.Fields ....   Passed    0.01 sec';"
            " echo 'a line that says ***Failed'; sleep 1; exit 3", 20, tests=True)
        self.assertEqual(status, 3)
        self.assertGreaterEqual(took, 1)

    def test_a_run_past_its_limit_is_ended(self):
        for options in [{}, {"tests": True}]:
            with self.subTest(**options):
                status, took = self.timed("sleep 30", 1, **options)
                self.assertIsNone(status)
                self.assertLess(took, 10)

    def test_the_temporary_files_of_tests_ended_midway_are_removed(self):
        status, _ = self.timed(
            'echo "$TMPDIR"; echo "$TEST_TMPDIR"; touch "$TMPDIR/left";'
            " echo ' 1/2 Test #1: A ....***Failed  0.01 sec'; sleep 30", 20, tests=True)
        self.assertEqual(status, 1)
        with open(self.log, encoding="utf-8") as handle:
            folder, again = handle.read().splitlines()[:2]
        self.assertEqual(folder, again)
        self.assertNotEqual(folder, "")
        self.assertFalse(os.path.exists(folder))

    def test_without_the_option_a_failed_test_runs_on_to_the_end(self):
        status, _ = self.timed("echo ' 1/2 Test #1: A ....***Failed  0.01 sec'; exit 8", 20)
        self.assertEqual(status, 8)


if __name__ == "__main__":
    unittest.main()
