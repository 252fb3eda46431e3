#!/usr/bin/env python3
"""Compares produced files with their golden files under the rule kept beside them.

    golden_compare.py <golden file> <produced file> [<golden file> <produced file> ...]

The rule of a golden file is the file RULE in its folder or the nearest folder above it:

    # comment
    exact                  the bytes must match
    numeric <reltol>       the text must match once every number is replaced by a
                           placeholder, and each pair of numbers x, y must satisfy
                           x == y or |x - y| <= reltol * max(|x|, |y|)
    ignore <line start>    (any number of these) a golden line starting with this text
                           needs a produced line starting with the same text at the
                           same line number; the rest of the line is not compared

Exactly one of "exact" and "numeric" is given. Lines are compared with their line
ends, so a missing newline at the end of a file is a difference.

With CORVANE_BLESS=1 every golden file that differs from its produced file under the
rule (or does not exist) is overwritten with the produced file, and golden files that
are equal under the rule are left untouched, so that a re-blessing shows up in
"git status" only where the output really changed.

Prints the differing lines (up to 5 per file) as "<produced>:<line>: ..." with the
expected and the found line and exits with status 1; a missing file or a missing or
malformed rule gives status 2.
"""
import math
import os
import re
import shutil
import sys

RULE_NAME = "RULE"
SHOWN_PER_FILE = 5     # differing lines printed per file
LONG_LINE = 160        # longer lines are shown around their first difference

# A number: not preceded by a letter, a digit, an underscore or a point, so that names
# such as "c432" or "G10" stay text and are compared exactly.
NUMBER = re.compile(
    r"(?<![A-Za-z_\d.])[-+]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|nan\b|inf\b)")


class GoldenError(Exception):
    """A missing or malformed rule or a missing file (status 2)."""


class Rule:
    def __init__(self, path):
        self.path = path
        self.mode = None          # "exact" or "numeric"
        self.tolerance = 0.0
        self.ignored = []         # line starts, as bytes
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        for number, line in enumerate(text.split("\n"), 1):
            words = line.strip()
            if not words or words.startswith("#"):
                continue
            key, _, rest = words.partition(" ")
            rest = rest.strip()
            if key == "exact" and not rest:
                self._set_mode(number, "exact")
            elif key == "numeric":
                try:
                    tolerance = float(rest)
                except ValueError:
                    tolerance = -1.0
                if not (tolerance >= 0 and math.isfinite(tolerance)):
                    raise GoldenError(f'{path}:{number}: expected "numeric <relative tolerance>" '
                                    f'with a tolerance of at least 0, found "{words}"')
                self._set_mode(number, "numeric")
                self.tolerance = tolerance
            elif key == "ignore" and rest:
                self.ignored.append(rest.encode())
            else:
                raise GoldenError(f'{path}:{number}: expected "exact", "numeric <relative tolerance>" '
                                f'or "ignore <line start>", found "{words}"')
        if self.mode is None:
            raise GoldenError(f'{path}: expected a line "exact" or "numeric <relative tolerance>"')

    def _set_mode(self, number, mode):
        if self.mode is not None:
            raise GoldenError(f'{self.path}:{number}: a second comparison mode; expected one of '
                            f'"exact" and "numeric <relative tolerance>"')
        self.mode = mode

    def describe(self):
        text = "exact" if self.mode == "exact" else f"numeric {self.tolerance:g}"
        if self.ignored:
            text += ", ignoring lines starting " + ", ".join(f'"{s.decode()}"' for s in self.ignored)
        return text

    def same_line(self, want, got):
        """Whether the produced line `got` may stand for the golden line `want`."""
        if want == got:
            return True
        for start in self.ignored:
            if want.startswith(start):
                return got.startswith(start)
        if self.mode != "numeric":
            return False
        w, g = want.decode("utf-8", "replace"), got.decode("utf-8", "replace")
        if NUMBER.sub("#", w) != NUMBER.sub("#", g):
            return False
        for a, b in zip(NUMBER.findall(w), NUMBER.findall(g)):
            if a == b:
                continue
            x, y = float(a), float(b)
            if not (x == y or abs(x - y) <= self.tolerance * max(abs(x), abs(y))):
                return False
        return True


def find_rule(golden, cache):
    folder = os.path.dirname(os.path.abspath(golden))
    seen = []
    while True:
        if folder in cache:
            rule = cache[folder]
            break
        seen.append(folder)
        candidate = os.path.join(folder, RULE_NAME)
        if os.path.isfile(candidate):
            rule = Rule(candidate)
            break
        parent = os.path.dirname(folder)
        if parent == folder:
            raise GoldenError(f"{golden}: no {RULE_NAME} file beside the golden file or in a folder "
                            f"above it; expected one saying how it is compared")
        folder = parent
    for f in seen:
        cache[f] = rule
    return rule


def lines_of(data):
    """The lines of data, each with its "\\n" (the last one may lack it)."""
    return re.findall(rb"[^\n]*\n|[^\n]+$", data)


def show(line, start=0, end=None):
    """The line (its bytes start..end, marked "..." where cut) as a quoted text."""
    if line is None:
        return "(end of file)"
    body = line.rstrip(b"\n")
    end = len(body) if end is None else min(end, len(body))
    text = repr(body[start:end].decode("utf-8", "replace"))
    if start > 0:
        text = "..." + text
    if end < len(body):
        text += "..."
    return text if line.endswith(b"\n") else text + " (no newline at the end of the file)"


def window(want, got):
    """The part of two long lines to show: (start, end, note) around the first differing byte."""
    if want is None or got is None or max(len(want), len(got)) <= LONG_LINE:
        return 0, None, ""
    column = next((k for k, (a, b) in enumerate(zip(want, got)) if a != b), min(len(want), len(got)))
    start = max(0, column - LONG_LINE // 2)
    return start, start + LONG_LINE, f" (first at column {column + 1})"


def differences(rule, want, got):
    """Yields (line number, golden line or None, produced line or None)."""
    w, g = lines_of(want), lines_of(got)
    for k in range(max(len(w), len(g))):
        a = w[k] if k < len(w) else None
        b = g[k] if k < len(g) else None
        if a is None or b is None or not rule.same_line(a, b):
            yield k + 1, a, b


def compare(golden, produced, rule, bless):
    """Returns 0 when equal under the rule (or blessed), 1 on a difference."""
    if not os.path.isfile(produced):
        raise GoldenError(f"{produced}: no such file; expected the run to write it "
                        f"(to compare with {golden})")
    with open(produced, "rb") as f:
        got = f.read()
    if not os.path.isfile(golden):
        if bless:
            os.makedirs(os.path.dirname(os.path.abspath(golden)), exist_ok=True)
            shutil.copyfile(produced, golden)
            print(f"blessed {golden} (new)")
            return 0
        raise GoldenError(f"{golden}: no such golden file; expected one to compare {produced} with "
                        f"(tests/golden/bless.sh writes it after a reviewed change)")
    with open(golden, "rb") as f:
        want = f.read()
    if want == got:
        return 0
    diffs = list(differences(rule, want, got))
    if not diffs:
        return 0
    if bless:
        shutil.copyfile(produced, golden)
        print(f"blessed {golden}")
        return 0
    print(f"{produced}: differs from {golden} ({rule.describe()}, rule in {rule.path}):")
    for number, a, b in diffs[:SHOWN_PER_FILE]:
        start, end, note = window(a, b)
        print(f"{produced}:{number}: differs from {golden}:{number}{note}")
        print(f"    expected: {show(a, start, end)}")
        print(f"    found:    {show(b, start, end)}")
    if len(diffs) > SHOWN_PER_FILE:
        print(f"{produced}: {len(diffs) - SHOWN_PER_FILE} more differing lines")
    return 1


def main(argv):
    if len(argv) < 2 or len(argv) % 2:
        print("usage: golden_compare.py <golden file> <produced file> [<golden> <produced> ...]",
              file=sys.stderr)
        return 2
    bless = os.environ.get("CORVANE_BLESS", "0") == "1"
    cache = {}
    status = 0
    for golden, produced in zip(argv[0::2], argv[1::2]):
        try:
            rule = find_rule(golden, cache)
            status = max(status, compare(golden, produced, rule, bless))
        except GoldenError as e:
            print(e)
            status = 2
        except OSError as e:
            print(f"{e.filename}: {e.strerror}")
            status = 2
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
