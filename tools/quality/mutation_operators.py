"""The mutation operators of tools/quality/mutate.py, over one line of C++ at a time.

Each mutant changes one line: a relational operator swapped for its neighbour (< <=, > >=, == !=),
&& for || and back, a condition negated (if and while), an integer constant one more and one less,
a binary + for - and back (+= and -= too), a returned value changed (true and false swapped, any
other value but 0, nullptr and std::nullopt replaced by {}), a call or assignment statement
removed, a break or continue removed. test_mutation_operators.py holds a table of what each makes.
"""

import re
from typing import NamedTuple


class LineMutant(NamedTuple):
    """One mutant of a line: the operator's name and the line as the mutant has it."""

    operator: str
    line: str


def mask_literals(line):
    """The line with the insides of string and character literals, and a // comment, blanked, so
    that no operator is found in them; the positions stay those of the line."""
    out = []
    i = 0
    quote = None
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            if c == quote:
                quote = None
                out.append(c)
            else:
                out.append(" ")
        elif c in "\"'":
            # A digit separator (1'000) is no literal; the sources have none, a prefix (u'x') is.
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            out.append(" " * (len(line) - i))
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)[: len(line)]


# Binary operators are written with a blank on either side (clang-format), which tells a
# comparison from a template's angle brackets and a sign from a subtraction.
SWAPS = [
    ("relational", " < ", " <= "),
    ("relational", " <= ", " < "),
    ("relational", " > ", " >= "),
    ("relational", " >= ", " > "),
    ("relational", " == ", " != "),
    ("relational", " != ", " == "),
    ("logical", " && ", " || "),
    ("logical", " || ", " && "),
    ("arithmetic", " + ", " - "),
    ("arithmetic", " - ", " + "),
    ("arithmetic", " += ", " -= "),
    ("arithmetic", " -= ", " += "),
]

INTEGER = re.compile(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)(?![\w.])")
CONDITION = re.compile(r"\b(if|while)\s*\(")
RETURN = re.compile(r"^(\s*)return (.+);$")
BREAK = re.compile(r"^(\s*)(break|continue);")
CALL = re.compile(r"^[A-Za-z_][\w:.]*(->[\w.]+)*(<[\w:, ]*>)?\(.*\);$")
ASSIGNMENT = re.compile(r"^(.*?) (=|\+=|-=|\*=|/=|%=|&=|\|=|\^=|<<=|>>=) .*;$")
STEP = re.compile(r"^((\+\+|--)[\w.\[\]*]+|[\w.\[\]*]+(\+\+|--));$")
# Two or more words before the = make a declaration, whose removal would not compile.
DECLARED = re.compile(r"^[\w:<>,*&]+(\s+[\w:<>,*&]+)+$")
# A line that starts with one of these is no call or assignment statement to remove.
NOT_REMOVED = {"return", "const", "constexpr", "static", "auto", "using", "typedef", "delete",
               "throw", "goto", "case", "default", "namespace", "extern", "if", "else", "while",
               "for", "do", "switch"}


def closing_paren(text, start):
    """The position of the parenthesis that closes the one at `start`; -1 when the line has none."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def mutants_of_line(line, previous=None):
    """A LineMutant for each mutant of one line of code, each mutated line once. `previous` is
    the code of the line of code before it (masked and stripped, as statement_code gives it),
    which tells whether the line starts a statement; None for the first line of a file."""
    masked = mask_literals(line)
    code = masked.strip()
    if not code or code.startswith(("#", "/*", "*")) or "static_assert" in code:
        return []
    found = []

    def add(kind, start, end, replacement):
        found.append(LineMutant(kind, line[:start] + replacement + line[end:]))

    for kind, old, new in SWAPS:
        for match in re.finditer(re.escape(old), masked):
            add(kind, match.start(), match.end(), new)

    for match in CONDITION.finditer(masked):
        opening = match.end() - 1
        closing = closing_paren(masked, opening)
        if closing < 0:
            continue  # a condition over more than one line
        inner = masked[opening + 1:closing]
        start = opening + 1
        if ";" in inner:  # if (init; condition)
            start = opening + 1 + inner.rindex(";") + 1
            while start < closing and masked[start] == " ":
                start += 1
        cond = line[start:closing]
        add("negated condition", start, closing, "!(" + cond + ")")

    if not code.startswith(("case ", "template")):
        for match in INTEGER.finditer(masked):
            digits, suffix = match.group(1), match.group(2)
            hexadecimal = digits.lower().startswith("0x")
            value = int(digits, 16 if hexadecimal else 10)
            for other in (value + 1, value - 1):
                if other < 0:
                    continue
                lower = any(c.islower() for c in digits[2:])
                text = (digits[:2] + format(other, "x" if lower else "X")
                        if hexadecimal else str(other))
                add("constant", match.start(), match.end(), text + suffix)

    match = RETURN.match(line)
    # {} would give the same value back.
    if match and match.group(2) not in ("{}", "0", "nullptr", "std::nullopt"):
        value = match.group(2)
        indent = match.group(1)
        replacement = {"true": "false", "false": "true"}.get(value, "{}")
        found.append(LineMutant("returned value", f"{indent}return {replacement};"))

    match = BREAK.match(masked)
    if match:
        add("removed " + match.group(2), match.start(2), match.end(2) + 1, ";")

    first_word = re.match(r"\s*([\w:]+)", masked)
    keyword = first_word and first_word.group(1) in NOT_REMOVED
    whole = previous is None or previous.endswith((";", "{", "}", ":"))
    if whole and not keyword and "{" not in code and "}" not in code:
        assignment = ASSIGNMENT.match(code)
        if CALL.match(code):
            kind = "removed call"
        elif STEP.match(code) or (assignment and not DECLARED.match(assignment.group(1))):
            kind = "removed assignment"
        else:
            kind = None
        if kind:
            indent = len(line) - len(line.lstrip())
            found.append(LineMutant(kind, line[:indent] + ";"))

    unique = []
    seen = set()
    for mutant in found:
        if mutant.line != line and mutant.line not in seen:
            seen.add(mutant.line)
            unique.append(mutant)
    return unique


def statement_code(line):
    """The code of a line as mutants_of_line's `previous` takes it: literals and comment masked,
    stripped; empty for a line without code, or one inside a block comment."""
    code = mask_literals(line).strip()
    return "" if code.startswith(("/*", "*")) else code
