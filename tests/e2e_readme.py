"""The README's reference tables against the programs: each numbered production is the one the
production breakpoint of that number stops at, and each token number is the one the input
breakpoint of that number stops at."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import line, main, run  # noqa: E402

README = os.path.join(os.path.dirname(os.environ["TEST_SRC_DIR"].rstrip("/")), "README.md")
LOG_COMMENTS = b"l\nyn"     # log comments, no pictures
INPUT = {"lr": "(a+1)*b\n", "ll": "(a+1)*b;\n"}   # every production and token of each grammar


def table_after(text, heading):
    """The rows (lists of cells) of the first table after a line that starts with heading."""
    start = text.index(heading)
    rows = []
    for row in text[start:].split("\n")[1:]:
        if row.startswith("|"):
            rows.append([c.strip() for c in row.strip("|").split("|")])
        elif rows:
            break
    return rows[2:]     # without the header and the rule


def unquote(cell):
    return cell.replace("`", "")


def last_comment(log, prefix):
    """The last comment that begins with prefix (lrexpr's "push" comment has no newline, so a
    comment may start inside a line of the log)."""
    found = re.findall(re.escape(prefix) + "[^\n]*", log)
    return found[-1] if found else None


def stop_at(prog, breakpoint, value):
    """The log of a run that sets a breakpoint and goes; the keys end at the stop."""
    r = run(prog, keys=LOG_COMMENTS + b"b" + breakpoint + line(value) + b"g",
            input_text=INPUT[prog])
    assert r.rc == 0, r.describe()
    return r.read()


class Readme(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with open(README, encoding="utf-8") as f:
            cls.text = f.read()

    def test_lr_productions(self):
        rows = table_after(self.text, "`lrexpr` (one expression")
        self.assertEqual(len(rows), 6)
        for number, _production, comment in rows:
            with self.subTest(number):
                log = stop_at("lr", b"p", number)
                expected = unquote(comment).split(",")[0]
                self.assertEqual(last_comment(log, "Reduce by"), expected)

    def test_ll_productions(self):
        rows = table_after(self.text, "`llexpr` (statements")
        self.assertEqual(len(rows), 10)
        for number, production in rows:
            with self.subTest(number):
                lhs, rhs = production.split(" → ")
                rhs = "" if rhs == "(empty)" else rhs + " "
                log = stop_at("ll", b"p", number)
                self.assertEqual(last_comment(log, "Applying"), "Applying %s->%s" % (lhs, rhs))

    def test_token_numbers(self):
        rows = table_after(self.text, "## Tokens")
        numbered = [r for r in rows if r[0].isdigit()]
        self.assertEqual(len(numbered), 7)
        for number, lr_name, _lr_matches, ll_name, _ll_matches in numbered:
            for prog, name in (("lr", lr_name), ("ll", ll_name)):
                with self.subTest(prog=prog, number=number):
                    log = stop_at(prog, b"i", number)
                    got = last_comment(log, "Read ")
                    self.assertIsNotNone(got)
                    self.assertEqual(re.match(r"Read (\S+) <", got).group(1), unquote(name))


if __name__ == "__main__":
    main()
