"""What each mutation operator of mutation_operators.py makes of a line: a table of lines, each
with every mutant it must give, in order, and nothing else.

    python3 -m unittest discover -s tools/quality -p 'test_*.py'
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mutation_operators import (LineMutant, mask_literals, mutants_of_line,  # noqa: E402
                                statement_code)

# (line, the code of the line before it or None for a file's first, [(operator, mutated line)]).
CASES = [
    # Relational operators, each swapped for its neighbour.
    ("  x = a < b;", None, [("relational", "  x = a <= b;"), ("removed assignment", "  ;")]),
    ("  x = a <= b;", None, [("relational", "  x = a < b;"), ("removed assignment", "  ;")]),
    ("  x = a > b;", None, [("relational", "  x = a >= b;"), ("removed assignment", "  ;")]),
    ("  x = a >= b;", None, [("relational", "  x = a > b;"), ("removed assignment", "  ;")]),
    ("  x = a == b;", None, [("relational", "  x = a != b;"), ("removed assignment", "  ;")]),
    ("  x = a != b;", None, [("relational", "  x = a == b;"), ("removed assignment", "  ;")]),
    # Logical operators.
    ("  x = a && b;", None, [("logical", "  x = a || b;"), ("removed assignment", "  ;")]),
    ("  x = a || b;", None, [("logical", "  x = a && b;"), ("removed assignment", "  ;")]),
    # Binary + and -, and the compound assignments; a sign is no binary operator.
    ("  x = a + b;", None, [("arithmetic", "  x = a - b;"), ("removed assignment", "  ;")]),
    ("  x = a - b;", None, [("arithmetic", "  x = a + b;"), ("removed assignment", "  ;")]),
    ("  x += a;", None, [("arithmetic", "  x -= a;"), ("removed assignment", "  ;")]),
    ("  x -= a;", None, [("arithmetic", "  x += a;"), ("removed assignment", "  ;")]),
    ("  x = -a;", None, [("removed assignment", "  ;")]),
    # Each operator of a line on its own, one mutant each.
    ("  x = a < b && c == d;", None, [
        ("relational", "  x = a <= b && c == d;"),
        ("relational", "  x = a < b && c != d;"),
        ("logical", "  x = a < b || c == d;"),
        ("removed assignment", "  ;")]),
    # A template's angle brackets are no comparison.
    ("  f<int>(v);", None, [("removed call", "  ;")]),
    # Conditions negated, after an if's initializer; one over more lines is not negated (its
    # operators are still swapped, those with a blank on either side).
    ("  if (ready) {", None, [("negated condition", "  if (!(ready)) {")]),
    ("  while (n) {", None, [("negated condition", "  while (!(n)) {")]),
    ("  if (auto r = f(); r.ok) {", None,
     [("negated condition", "  if (auto r = f(); !(r.ok)) {")]),
    ("  if (a < b &&", None, [("relational", "  if (a <= b &&")]),
    # Integer constants one more and one less, never below 0; hexadecimal in its own case, the
    # suffix kept; none in a case label or a template's head.
    ("  x = 7;", None, [("constant", "  x = 8;"), ("constant", "  x = 6;"),
                        ("removed assignment", "  ;")]),
    ("  x = 0;", None, [("constant", "  x = 1;"), ("removed assignment", "  ;")]),
    ("  x = 0x1f;", None, [("constant", "  x = 0x20;"), ("constant", "  x = 0x1e;"),
                           ("removed assignment", "  ;")]),
    ("  x = 0x1F;", None, [("constant", "  x = 0x20;"), ("constant", "  x = 0x1E;"),
                           ("removed assignment", "  ;")]),
    ("  x = 10u;", None, [("constant", "  x = 11u;"), ("constant", "  x = 9u;"),
                          ("removed assignment", "  ;")]),
    ("  x = a.b2;", None, [("removed assignment", "  ;")]),
    ("  case 3:", None, []),
    ("template <int N = 2>", None, []),
    # Returned values: true and false swapped, anything else but a zero value made {}.
    ("  return true;", None, [("returned value", "  return false;")]),
    ("  return false;", None, [("returned value", "  return true;")]),
    ("  return value;", None, [("returned value", "  return {};")]),
    ("  return 0;", None, [("constant", "  return 1;")]),
    ("  return nullptr;", None, []),
    ("  return std::nullopt;", None, []),
    ("  return {};", None, []),
    # break and continue removed.
    ("      break;", None, [("removed break", "      ;")]),
    ("      continue;", None, [("removed continue", "      ;")]),
    # Calls and assignments removed where the line is a whole statement.
    ("  Flush();", None, [("removed call", "  ;")]),
    ("  out.Write(text);", "{", [("removed call", "  ;")]),
    ("  state->Reset();", "}", [("removed call", "  ;")]),
    ("  std::swap(a, b);", "case 1:", [("removed call", "  ;")]),
    ("  count++;", None, [("removed assignment", "  ;")]),
    ("  --count;", None, [("removed assignment", "  ;")]),
    ("  table[i] = c;", None, [("removed assignment", "  ;")]),
    # Not a whole statement: the line before it has not ended one.
    ("      Flush();", "Write(a,", []),
    # A declaration, a keyword's statement, a block on the line: nothing removed.
    ("  int x = y;", None, []),
    ("  const auto n = Size();", None, []),
    ("  delete p;", None, []),
    ("  if (ok) Flush();", None, [("negated condition", "  if (!(ok)) Flush();")]),
    ("  { Flush(); }", None, []),
    # Nothing in string or character literals, nor in a comment.
    ('  Write("a < b");', None, [("removed call", "  ;")]),
    ("  c = '+';", None, [("removed assignment", "  ;")]),
    ("  x = y;  // a < b, 1", None, [("removed assignment", "  ;")]),
    # Lines that hold no code to mutate.
    ("#define LIMIT 99", None, []),
    ("// if (a < b) return 1;", None, []),
    (" * 2 + 2", None, []),
    ("static_assert(N < 100);", None, []),
    ("", None, []),
]


class MutantsOfLine(unittest.TestCase):
    def test_each_line_gives_exactly_its_mutants(self):
        for line, previous, expected in CASES:
            with self.subTest(line=line, previous=previous):
                self.assertEqual(mutants_of_line(line, previous),
                                 [LineMutant(operator, mutated) for operator, mutated in expected])

    def test_no_mutant_is_the_line_itself_or_made_twice(self):
        # " - 0" gives "- 1" once and no "- -1"; the same text from two operators counts once.
        line = "  x = y - 0;"
        self.assertEqual(mutants_of_line(line), [
            LineMutant("arithmetic", "  x = y + 0;"),
            LineMutant("constant", "  x = y - 1;"),
            LineMutant("removed assignment", "  ;")])


class Masking(unittest.TestCase):
    def test_literals_and_comments_blanked_in_place(self):
        for line, masked in [
            ('f("a<b", x);', 'f("   ", x);'),
            ("c = '\\'';", "c = '  ';"),
            ('s = "say \\"hi\\"" + t;', 's = "          " + t;'),
            ("x = 1;  // y < 2", "x = 1;" + " " * 10),
        ]:
            with self.subTest(line=line):
                self.assertEqual(mask_literals(line), masked)
                self.assertEqual(len(mask_literals(line)), len(line))

    def test_statement_code(self):
        for line, code in [
            ("    Write(a,  // more", "Write(a,"),
            ('  s = "x;";', 's = "  ";'),
            (" * a block comment's line;", ""),
            ("/* a comment */", ""),
            ("   ", ""),
        ]:
            with self.subTest(line=line):
                self.assertEqual(statement_code(line), code)


if __name__ == "__main__":
    unittest.main()
