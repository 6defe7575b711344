"""--check FILE: a hand-made Stack | Input | Action table compared with the real parse. The
correct tables of the two worked examples are the sample files in examples/; each mistake is
planted into one of them, and the report must name its row and say why."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, run  # noqa: E402

EXAMPLES = os.path.join(os.path.dirname(os.environ["TEST_SRC_DIR"].rstrip("/")), "examples")
LR_INPUT = "a+b*3\n"
LL_INPUT = "a+b;\n"


def sample(name):
    with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
        return f.read()


def rows_of(text):
    """The table's rows (no header, comments or blank lines), as lines."""
    lines = [l for l in text.splitlines() if l.strip() and not l.lstrip().startswith("#")]
    return lines[1:] if lines[0].replace(" ", "") == "stack|input|action" else lines


LR_ROWS = rows_of(sample("demo.expr.check"))
LL_ROWS = rows_of(sample("sum.stmts.check"))


def check(prog, table, input_text=None):
    """The run on the worked example's input with the table as FILE."""
    inp = input_text or (LR_INPUT if prog == "lr" else LL_INPUT)
    return run(prog, ["--check", "t.txt"], input_text=inp, files={"t.txt": table.encode("utf-8")})


def planted(rows, row, new=None):
    """The rows with row (from 1) replaced by new, or left out when new is None."""
    out = list(rows)
    if new is None:
        del out[row - 1]
    else:
        out[row - 1] = new
    return "\n".join(out) + "\n"


class Agree(unittest.TestCase):
    def test_sample_files_agree(self):
        for prog, name, inp in (("lr", "demo.expr", "demo.expr.check"),
                                ("ll", "sum.stmts", "sum.stmts.check")):
            with self.subTest(prog):
                r = run(prog, ["--check", os.path.join(EXAMPLES, inp), os.path.join(EXAMPLES, name)])
                self.assertEqual(r.rc, 0, r.describe())
                self.assertEqual(r.stdout, b"all rows agree\n")

    def test_every_spelling_of_a_row(self):
        """Each row of a table may be written in any of the accepted forms."""
        cases = [
            ("lr", 1, ["0 | a+b*3$ | shift 1", "$ 0 | a + b * 3 $ | s1", "0|a+b*3$|s 1"]),
            ("lr", 2, ["0 ID 1 | +b*3$ | reduce 5", "0 a 1 | +b*3$ | r5",
                       "0 ID 1 | +b*3$ | reduce e -> ID", "0 ID 1 | +b*3$ | reduce by 5",
                       "0 ID 1 | +b*3$ | r(5)", "0 ID 1 | +b*3$ | reduce e \u2192 ID"]),
            ("lr", 6, ["0 e 4 PLUS 6 e 9 | *3$ | s7", "0 e 4 + 6 e 9 | * 3 $ | shift 7"]),
            ("lr", 10, ["0 e 4 + 6 e 9 | $ | reduce e -> e + e", "0 e 4 PLUS 6 e 9 | $ | r1",
                        "0 e 4 + 6 e 9 | $ | reduce e->e PLUS e"]),
            ("lr", 11, ["0 e 4 | $ | acc", "0 e 4 | $ | accept", "0 e 4 | $ | ACCEPT"]),
            ("ll", 1, ["stmt $ | a+b;$ | expand 1", "stmt | a + b ; $ | expand 1",
                       "stmt | a+b;$ | stmt -> {0} expr {1} SEMI stmt",
                       "stmt | a+b;$ | expand stmt -> {0} expr {1} SEMI stmt",
                       "stmt | a+b;$ | stmt -> expr ; stmt"]),
            ("ll", 2, ["{0} expr {1} SEMI stmt $ | a+b;$ | action {0}",
                       "{0} expr {1} ; stmt | a+b;$ | {0}"]),
            ("ll", 8, ["term' expr' {1} SEMI stmt $ | +b;$ | term' ->",
                       "term' expr' {1} SEMI stmt | +b;$ | expand 7",
                       "term' expr' {1} SEMI stmt | +b;$ | term' -> epsilon",
                       "term' expr' {1} SEMI stmt | +b;$ | term' -> \u03b5"]),
            ("ll", 10, ["PLUS {2} term {3} expr' {1} SEMI stmt $ | +b;$ | match",
                        "+ {2} term {3} expr' {1} SEMI stmt $ | +b;$ | match PLUS",
                        "PLUS {2} term {3} expr' {1} SEMI stmt $ | +b;$ | match +"]),
        ]
        for prog, row, spellings in cases:
            rows = LR_ROWS if prog == "lr" else LL_ROWS
            for spelling in spellings:
                with self.subTest(prog=prog, row=row, spelling=spelling):
                    r = check(prog, planted(rows, row, spelling))
                    self.assertEqual(r.stdout, b"all rows agree\n", r.describe())
                    self.assertEqual(r.rc, 0)

    def test_layout_of_the_file(self):
        """Header optional, comments and blank lines skipped, any spacing."""
        bare = "\n".join(LR_ROWS) + "\n"
        spaced = "# my table\n\n  STACK |INPUT| Action  \n\n" + "\n\n".join(
            "   " + "  |  ".join(c.strip() for c in l.split("|")) + "  " for l in LR_ROWS) + "\n"
        for text in (bare, spaced):
            r = check("lr", text)
            self.assertEqual((r.rc, r.stdout), (0, b"all rows agree\n"), r.describe())

    def test_a_syntax_error_ends_the_table(self):
        table = "0 | a+*b$ | s1\n0 ID 1 | +*b$ | r5\n0 e 4 | +*b$ | s6\n0 e 4 PLUS 6 | *b$ | error\n"
        r = check("lr", table, "a+*b\n")
        self.assertEqual((r.rc, r.stdout), (0, b"all rows agree\n"), r.describe())
        self.assertIn(b"ERROR, line 1", r.stderr)   # the error report still goes to stderr
        r = check("lr", table.replace("| error", "| s1"), "a+*b\n")
        self.assertEqual(r.rc, 4, r.describe())
        self.assertRegex(r.stdout.decode(), r"^row 4: you shifted to state 1, but state 6 on STAR is an error")


class Mistakes(unittest.TestCase):
    def assertReport(self, r, row, *words):
        out = r.stdout.decode()
        self.assertEqual(r.rc, 4, r.describe())
        first = out.splitlines()[0]
        self.assertTrue(first.startswith("row %d: " % row), first)
        for w in words:
            self.assertIn(w, first)

    def test_planted_mistakes(self):
        cases = [
            # name, program, row, its new text (None: left out), words the report must hold
            ("wrong shift", "lr", 6, "0 e 4 PLUS 6 e 9 | *3$ | s6",
             ["you shifted to state 6, but state 9 on STAR shifts to state 7",
              "the item e -> e . STAR e calls for a shift"]),
            ("reduce where a shift wins by precedence", "lr", 6, "0 e 4 PLUS 6 e 9 | *3$ | r1",
             ["you reduced by (1) e -> e PLUS e, but state 9 on STAR shifts to state 7",
              "STAR binds tighter than PLUS"]),
            ("wrong reduction", "lr", 9, "0 e 4 + 6 e 9 * 7 e 10 | $ | reduce e -> e + e",
             ["you reduced by (1) e -> e PLUS e, but state 10 on _EOI_ reduces by (2) e -> e STAR e",
              "the completed item e -> e STAR e . has _EOI_ among its lookaheads"]),
            ("missed reduction", "lr", 5, "0 e 4 PLUS 6 ID 1 | *3$ | s7",
             ["you shifted to state 7, but state 1 on STAR reduces by (5) e -> ID"]),
            ("left-associative plus", "lr", 10, "0 e 4 + 6 e 9 | $ | s6",
             ["state 9 on _EOI_ reduces by (1)"]),
            ("wrong goto state in the next row's stack", "lr", 6, "0 e 4 PLUS 6 e 10 | *3$ | s7",
             ["after the reduction by (5) e -> ID, state 6 goes to state 9 on e, not to state 10",
              "e -> e PLUS . e"]),
            ("wrong input", "lr", 3, "0 e 4 | b*3$ | s6", ["the input still to read is +b*3$, not b*3$"]),
            ("accept too early", "lr", 10, "0 e 4 + 6 e 9 | $ | acc",
             ["you accepted, but state 9 on _EOI_ reduces by (1)"]),
            ("a production the grammar lacks", "lr", 2, "0 ID 1 | +b*3$ | reduce e -> e - e",
             ["e -> e - e is not a production of the grammar"]),
            ("a production number the grammar lacks", "lr", 2, "0 ID 1 | +b*3$ | r9",
             ["(9) is not a production of the grammar"]),
            ("an expansion number the grammar lacks", "ll", 1, "stmt | a+b;$ | expand 99999",
             ["(99999) is not a production of the grammar"]),
            ("wrong expansion", "ll", 9, "expr' {1} SEMI stmt | +b;$ | expand 4",
             ["you expanded by (4) expr' -> \u03b5, but expr' on PLUS expands by (3) expr' -> PLUS {2} term {3} expr'",
              "PLUS is in FIRST of"]),
            ("expansion by FOLLOW", "ll", 16, "term' {3} expr' {1} SEMI stmt | ;$ | expand 6",
             ["but term' on SEMI expands by (7) term' -> \u03b5",
              "the right side of term' -> \u03b5 is nullable and SEMI is in FOLLOW(term')"]),
            ("skipped match", "ll", 10, None, ["you left out: match PLUS"]),
            ("match for an expansion", "ll", 4, "term expr' {1} SEMI stmt | a+b;$ | match",
             ["you matched, but term on NUM_OR_ID expands by (5) term -> factor term'"]),
            ("wrong token matched", "ll", 10, "PLUS {2} term {3} expr' {1} SEMI stmt | +b;$ | match SEMI",
             ["you matched SEMI, but the token PLUS on top of the stack matches the lookahead PLUS"]),
            ("wrong stack", "ll", 5, "factor expr' {1} SEMI stmt | a+b;$ | expand 8",
             ["the stack should be factor term' expr' {1} SEMI stmt $, not factor expr'"]),
            ("wrong action symbol", "ll", 7, "{6} term' expr' {1} SEMI stmt | +b;$ | action {5}",
             ["you ran the action {5}, but the action symbol {6} on top of the stack runs"]),
        ]
        for name, prog, row, new, words in cases:
            with self.subTest(name):
                rows = LR_ROWS if prog == "lr" else LL_ROWS
                r = check(prog, planted(rows, row, new))
                self.assertReport(r, row, *words)
                self.assertIn("  the parse: ", r.stdout.decode())

    def test_rows_missing_or_extra(self):
        r = check("lr", "\n".join(LR_ROWS[:7]) + "\n")
        self.assertReport(r, 8, "missing", "state 2 on _EOI_ reduces by (4) e -> NUM")
        r = check("ll", "\n".join(LL_ROWS + ["stmt | $ | expand 0"]) + "\n")
        self.assertReport(r, 22, "one row too many: the parse ended after row 21")


class NotATable(unittest.TestCase):
    def test_files_that_are_not_tables(self):
        cases = [
            ("prose", "lr", "Dear teacher,\nhere is my homework.\n", "line 1: a row has three columns"),
            ("code", "ll", "# a program\nint main() { return 0; }\n", "line 2: a row has three columns"),
            ("two columns", "lr", "0 | a+b*3$\n", "line 1: a row has three columns"),
            ("input without its end", "lr", "0 | a+b*3 | s1\n", "line 1: the input column ends with $"),
            ("unknown action", "lr", "stack|input|action\n0 | a+b*3$ | jump 1\n",
             "line 2: the action \"jump 1\" is none of shift N"),
            ("stack of lrexpr not interleaved", "lr", "0 e e 4 | a+b*3$ | s1\n",
             "line 1: the stack column alternates states and symbols, bottom first (0 e 4 STAR 7): "
             "\"e\" in \"0 e e 4\" stands where a state goes"),
            ("llexpr action", "ll", "stmt | a+b;$ | shift 1\n", "line 1: the action \"shift 1\" is none of expand N"),
            ("empty", "lr", "# nothing\n\n", "has no rows"),
            ("binary", "lr", "0 | \0 $ | s1\n", "line 1: holds a NUL byte"),
        ]
        for name, prog, text, message in cases:
            with self.subTest(name):
                r = check(prog, text)
                self.assertEqual(r.rc, 1, r.describe())
                self.assertEqual(r.stdout, b"")
                err = r.stderr.decode()
                self.assertIn("t.txt: " + message, err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)

    def test_misuse(self):
        r = run("lr", ["--check", "nothing.txt"], input_text=LR_INPUT)
        self.assertEqual(r.rc, 1)
        self.assertIn(b"nothing.txt: No such file or directory", r.stderr)
        r = run("lr", ["--check", "t.txt"], files={"t.txt": "0 | $ | acc\n"})
        self.assertEqual(r.rc, 1)
        self.assertIn(b"--check needs an input file", r.stderr)


if __name__ == "__main__":
    main()
