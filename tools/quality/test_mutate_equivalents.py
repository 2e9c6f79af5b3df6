"""How mutate.py reads mutants-equivalent and which of its entries it reports as stale.

    python3 -m unittest discover -s tools/quality -p 'test_*.py'
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mutate import Mutant, read_equivalents, stale_equivalents  # noqa: E402

LIST = """# A comment, then two entries.

src/a.cpp: the first
- x = 1;
+ x = 2;
src/b.cpp: the second
-   if (a < b) {
+   if (a <= b) {
"""


class EquivalentsTest(unittest.TestCase):
    def setUp(self):
        handle, self.path = tempfile.mkstemp()
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(LIST)

    def tearDown(self):
        os.remove(self.path)

    def test_entries_found_by_file_and_texts(self):
        self.assertEqual(read_equivalents(self.path), {
            ("src/a.cpp", "x = 1;", "x = 2;"): f"{self.path}:3",
            ("src/b.cpp", "if (a < b) {", "if (a <= b) {"): f"{self.path}:6"})

    def test_only_entries_that_no_mutant_matches_are_stale(self):
        mutants = [Mutant("src/a.cpp", 7, "constant", "  x = 1;", "  x = 2;"),
                   Mutant("src/b.cpp", 9, "relational", "if (a < b) {", "if (a > b) {")]
        self.assertEqual(stale_equivalents(read_equivalents(self.path), mutants), [
            f"{self.path}:6: listed, but no mutant matches it any more "
            "(src/b.cpp: if (a < b) { -> if (a <= b) {)"])
        self.assertEqual(stale_equivalents(read_equivalents(self.path), []), [
            f"{self.path}:3: listed, but no mutant matches it any more (src/a.cpp: x = 1; -> x = 2;)",
            f"{self.path}:6: listed, but no mutant matches it any more "
            "(src/b.cpp: if (a < b) { -> if (a <= b) {)"])


if __name__ == "__main__":
    unittest.main()
