"""--check FILE: a hand-made Stack | Input | Action table compared with the real parse. The
correct tables of the two worked examples are the sample files in examples/; each mistake is
planted into one of them, and the report must name its row and say why."""
import json
import os
import resource
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, program, run  # noqa: E402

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


def replaced(rows, row, old, new):
    """The rows with old replaced by new in row (from 1)."""
    out = list(rows)
    assert old in out[row - 1], (old, out[row - 1])
    out[row - 1] = out[row - 1].replace(old, new)
    return "\n".join(out) + "\n"


def table(rows, before="", after=""):
    return before + "\n".join(rows) + "\n" + after


def cells(row):
    return [c.strip() for c in row.split("|")]


LR_TAIL = LR_ROWS[:-1]   # without the accept row


class Submissions(unittest.TestCase):
    """The layouts students hand in, read as the same rows; the moves they get right agree, and
    those they get wrong are told at their row."""

    def test_table_of_submissions(self):
        cases = [
            # name, program, the file, its verdict: None for "all rows agree", else (row, words)
            ("markdown with its rule", "lr", table(["| %s |" % r for r in LR_ROWS],
                                                    "| Stack | Input | Action |\n|---|:---:|---|\n"), None),
            ("markdown without its rule", "ll", table(["|%s|" % r for r in LL_ROWS], "| stack | input | action |\n"), None),
            ("a row-number column", "lr", table(["%d | %s" % (i + 1, r) for i, r in enumerate(LR_ROWS)],
                                                "# | stack | input | action\n"), None),
            ("cells split by tabs, numbered", "ll", table(["%d\t%s" % (i + 1, "\t".join(cells(r)))
                                                           for i, r in enumerate(LL_ROWS)], "row\tstack\tinput\taction\n"), None),
            ("shift to N", "lr", replaced(LR_ROWS, 1, "shift 1", "shift to 1"), None),
            ("shift to state N", "lr", replaced(LR_ROWS, 3, "shift 6", "shift to state 6"), None),
            ("=> for the arrow", "ll", replaced(LL_ROWS, 3, "->", "=>"), None),
            ("::= for the arrow", "lr", replaced(LR_ROWS, 8, "->", "::="), None),
            ("$ alone for the bottom", "lr", replaced(LR_ROWS, 1, "0 ", "$ "), None),
            ("$ and state 0 for the bottom", "lr", replaced(LR_ROWS, 2, "0 ID", "$ 0 ID"), None),
            ("reduce 0 as the accept", "lr", table(LR_TAIL + ["0 e 4 | $ | reduce 0"]), None),
            ("the textbook end row", "lr", table(LR_TAIL + ["0 e 4 | $ | reduce s -> e", "0 s | $ | accept"]), None),
            ("accept, then the page's accepted", "lr", table(LR_ROWS + ["0 e 4 | $ | accepted"]), None),
            ("llexpr's textbook end row", "ll", table(LL_ROWS + ["$ | $ | accept"]), None),
            ("llexpr's page end rows", "ll", table(LL_ROWS + [" | $ | ", " | $ | accepted"]), None),
            ("the page's words", "lr", replaced(LR_ROWS, 2, "reduce 5", "reduce (5) e \u2192 ID"), None),
            ("the page's apply", "ll", replaced(LL_ROWS, 1, "expand 1", "apply (1) stmt \u2192 {0} expr {1} SEMI stmt"), None),
            ("the page's apply of an empty side", "ll", replaced(LL_ROWS, 8, "term' ->", "apply (7) term' \u2192 \u03b5"), None),
            ("match the lexeme", "ll", replaced(LL_ROWS, 6, "| match", "| match a"), None),
            ("a byte order mark", "lr", "\ufeff" + table(LR_ROWS), None),
            ("a byte order mark before the header", "ll", "\ufeffstack | input | action\n" + table(LL_ROWS), None),
            # the cases a row verdict tells
            ("the goto state left out", "lr", replaced(LR_ROWS, 3, "0 e 4 ", "0 e "),
             (3, ["after the reduction by (5) e -> ID the parser pushes state 4: the goto entry of state 0 on e"])),
            ("a reduction left out", "lr", planted(LR_ROWS, 2),
             (2, ["you left out: reduce by (5) e -> ID"])),
            ("two moves left out", "lr", table(LR_ROWS[:1] + LR_ROWS[3:]),
             (2, ["you left out: reduce by (5) e -> ID, then shift 6"])),
            ("an empty expansion left out", "ll", planted(LL_ROWS, 8),
             (8, ["you left out: expand by (7) term' -> \u03b5"])),
            ("a row too many", "lr", table(LR_ROWS[:2] + ["0 ID 1 | +b*3$ | reduce 4"] + LR_ROWS[2:]),
             (3, ["a row too many: the parse makes no such move here, and goes on as your row 4 says"])),
            ("a row too many at the end", "ll", table(LL_ROWS + ["stmt | $ | expand 0"]),
             (22, ["one row too many: the parse ended after row 21"])),
            ("a symbol that is no symbol", "lr", replaced(LR_ROWS, 9, "e -> e * e", "e -> e \u00d7 e"),
             (9, ["e -> e \u00d7 e is not a production of the grammar"])),
            ("match another lexeme", "ll", replaced(LL_ROWS, 6, "| match", "| match b"),
             (6, ["you matched b, but the token NUM_OR_ID on top of the stack matches the lookahead NUM_OR_ID <a>"])),
            ("a production one past the last", "lr", replaced(LR_ROWS, 2, "reduce 5", "reduce 6"),
             (2, ["(6) is not a production of the grammar"])),
            ("an expansion one past the last", "ll", replaced(LL_ROWS, 1, "expand 1", "expand 10"),
             (1, ["(10) is not a production of the grammar"])),
            ("a number and a production that disagree", "lr", replaced(LR_ROWS, 2, "reduce 5", "reduce 5 e -> e STAR e"),
             (2, ["your action contradicts itself: (5) e -> ID is not e -> e STAR e"])),
            ("a shifted lexeme for a reduced symbol", "lr", replaced(LR_ROWS, 3, "0 e 4", "0 a 4"),
             (3, ["the stack should be 0 e 4, not 0 a 4"])),
            ("a wrong first symbol", "lr", replaced(LR_ROWS, 4, "0 e 4 PLUS", "0 NUM 4 PLUS"),
             (4, ["the stack should be 0 e 4 PLUS 6, not 0 NUM 4 PLUS 6"])),
            ("a wrong input in row 1", "lr", replaced(LR_ROWS, 1, "a+b*3$", "a+b*4$"),
             (1, ["the input still to read is a+b*3$, not a+b*4$"])),
            ("an input too short in row 1", "ll", replaced(LL_ROWS, 1, "a+b;$", "a+b$"),
             (1, ["the input still to read is a+b;$, not a+b$"])),
            ("a wrong input in a later row", "ll", replaced(LL_ROWS, 12, "b;$", "b$"),
             (12, ["the input still to read is b;$, not b$"])),
            ("a wrong input in row 1 and later", "lr", replaced(LR_ROWS, 3, "+b*3$", "+b*4$"),
             (3, ["the input still to read is +b*3$, not +b*4$"])),
            ("an end row in the middle", "lr", replaced(LR_ROWS, 3, "shift 6", "accepted"),
             (3, ["you ended the parse, but state 4 on PLUS shifts to state 6"])),
        ]
        for name, prog, text, want in cases:
            with self.subTest(name):
                r = check(prog, text)
                out = r.stdout.decode("utf-8")
                if want is None:
                    self.assertEqual((r.rc, out), (0, "all rows agree\n"), r.describe())
                    continue
                row, words = want
                self.assertEqual(r.rc, 4, r.describe())
                first = out.splitlines()[0]
                self.assertTrue(first.startswith("row %d: " % row), first)
                for w in words:
                    self.assertIn(w, first)

    def test_only_the_lookaheads_conflict_is_told(self):
        # State 9 has a conflict on PLUS (settled by associativity) and one on STAR (by
        # precedence): a row on STAR is told only the second.
        r = check("lr", planted(LR_ROWS, 6, "0 e 4 PLUS 6 e 9 | *3$ | r1"))
        first = r.stdout.decode().splitlines()[0]
        self.assertIn("STAR binds tighter than PLUS", first)
        self.assertNotIn("associative", first)

    def test_a_fatal_stop_still_tells_the_row(self):
        # The stack overflows at the 62nd "(": a table of one right row is told where it ends,
        # with or without another file that wants the rest of the run; the status is the stop's.
        text = "(" * 62 + "a" + ")" * 62 + "\n"
        for options in ([], ["--summary", "s.json"]):
            with self.subTest(options):
                r = run("lr", ["--check", "t.txt"] + options, input_text=text,
                        files={"t.txt": "0 | %s$ | shift 3\n" % text.strip()})
                self.assertEqual(r.rc, 1, r.describe())
                self.assertIn(b"Stack overflow", r.stderr)
                self.assertTrue(r.stdout.startswith(b"row 2: missing: the table ends here, but the parse goes on: "
                                                    b"state 3 on LP shifts to state 3"), r.describe())

    def test_the_report_keeps_characters_whole(self):
        for prog, text, word in (("ll", replaced(LL_ROWS, 2, "{0} expr", "{0} \u00e9xpr"), "\u00e9xpr"),
                                 ("lr", replaced(LR_ROWS, 2, "0 ID 1", "0 \u00d7 1"), "\u00d7")):
            with self.subTest(prog):
                r = run(prog, ["--check", "t.txt", "--summary", "s.json"], files={"t.txt": text.encode()},
                        input_text=LR_INPUT if prog == "lr" else LL_INPUT)
                self.assertEqual(r.rc, 4, r.describe())
                first = r.stdout.decode("utf-8").splitlines()[0]   # valid UTF-8
                self.assertIn("not " + ("{0} " if prog == "ll" else "0 ") + word, first)
                with open(r.path("s.json"), encoding="utf-8") as f:
                    report = json.load(f)["check"]["report"]
                self.assertIn(word, report)
                self.assertNotIn("\ufffd", report)


class Junk(unittest.TestCase):
    """Words that are none of the forms are no row: the message shows what is wrong in the
    student's own line."""

    def test_junk_is_refused(self):
        cases = [
            ("lr", replaced(LR_ROWS, 1, "shift 1", "shift 1 2"), 'line 1: the action "shift 1 2" is none of',
             '"2" after "shift 1" is more than the action'),
            ("lr", replaced(LR_ROWS, 2, "reduce 5", "r5 total nonsense"), 'line 2: the action "r5 total nonsense"',
             '"total" after the number is no production written out'),
            ("ll", replaced(LL_ROWS, 2, "action {0}", "action {0 is what I guess}"),
             'line 2: the action "action {0 is what I guess}"', '"{" is no action symbol {n}'),
            ("ll", replaced(LL_ROWS, 2, "action {0}", "{0x}"), 'line 2: the action "{0x}"',
             '"{" is no action symbol {n}'),
            ("lr", replaced(LR_ROWS, 3, "shift 6", "jump 6"), 'line 3: the action "jump 6"', '"jump" is no action'),
            ("lr", replaced(LR_ROWS, 3, "0 e 4", "0 e e 4"), "line 3: the stack column alternates states and symbols",
             '"e" in "0 e e 4" stands where a state goes'),
            ("lr", replaced(LR_ROWS, 3, "+b*3$", "+b*3"), "line 3: the input column ends with $", '"+b*3"'),
            ("lr", "0 | a+b*3$\n", "line 1: a row has three columns", "this one has 2: 0 | a+b*3$"),
            ("ll", "stmt | a+b;$ | " + "{" * 5000 + "\n", 'line 1: the action "{{{', "more than 4096 words"),
        ]
        for prog, text, message, detail in cases:
            with self.subTest(detail):
                r = check(prog, text)
                self.assertEqual((r.rc, r.stdout), (1, b""), r.describe())
                err = r.stderr.decode()
                self.assertIn("t.txt: " + message, err)
                self.assertIn(detail, err)


class RunFiles(unittest.TestCase):
    """The check file is one of the run's files; when it cannot be read or is not a table the
    run does not start, and the files it would write say so."""

    OLD = b"an earlier run's file\n"

    def test_a_bad_check_file_replaces_the_other_files(self):
        for name, files, reason in (
                ("missing", {}, "t.txt: No such file or directory"),
                ("not a table", {"t.txt": b"Dear teacher,\n"}, "t.txt: line 1: a row has three columns"),
                ("empty", {"t.txt": b""}, "t.txt: has no rows")):
            with self.subTest(name):
                old = {"t.json": self.OLD, "p.html": self.OLD, "s.json": self.OLD}
                r = run("lr", ["--check", "t.txt", "--trace", "t.json", "--html", "p.html", "--summary", "s.json"],
                        files=dict(old, **files), input_text=LR_INPUT)
                self.assertEqual(r.rc, 1, r.describe())
                end = json.loads(r.read("t.json"))
                self.assertTrue(end["fatal"].startswith("the run did not start: " + reason), end)
                self.assertTrue(json.loads(r.read("s.json"))["fatal"].startswith("the run did not start: " + reason))
                self.assertIn("the run did not start: " + reason, r.read("p.html"))

    def test_the_check_file_is_not_written_over(self):
        text = table(LR_ROWS).encode()
        for option in ("--trace", "--html", "--summary"):
            for spelled in ("t.txt", "./t.txt"):
                with self.subTest(option=option, name=spelled):
                    r = run("lr", ["--check", "t.txt", option, spelled], files={"t.txt": text}, input_text=LR_INPUT)
                    self.assertEqual(r.rc, 1, r.describe())
                    self.assertIn(b"t.txt: is the check file; the ", r.stderr)
                    self.assertEqual(r.read("t.txt").encode(), text)

    def test_a_failed_write_of_the_trace_is_status_1(self):
        r = run("lr", ["--check", "t.txt", "--trace", "/dev/full"], files={"t.txt": table(LR_ROWS).encode()},
                input_text=LR_INPUT)
        self.assertEqual(r.rc, 1, r.describe())
        self.assertEqual(r.stdout, b"all rows agree\n")
        self.assertIn(b"/dev/full: No space left on device", r.stderr)

    def test_the_summary_carries_the_verdict(self):
        for text, want in ((table(LR_ROWS), {"agree": True, "row": None, "step": None, "kind": None}),
                           (planted(LR_ROWS, 6, "0 e 4 PLUS 6 e 9 | *3$ | r1"),
                            {"agree": False, "row": 6, "kind": "action"})):
            with self.subTest(want["agree"]):
                r = run("lr", ["--check", "t.txt", "--summary", "s.json", "--trace", "t.json"],
                        files={"t.txt": text.encode()}, input_text=LR_INPUT)
                got = json.loads(r.read("s.json"))["check"]
                self.assertEqual(got["report"], r.stdout.decode().rstrip("\n"))
                for k, v in want.items():
                    self.assertEqual(got[k], v, got)
                if not got["agree"]:   # the step of the row's move is the pause before it
                    steps = [json.loads(l) for l in r.read("t.json").splitlines()]
                    after = [o for o in steps if o.get("step") == got["step"] + 1][0]
                    self.assertEqual(after["action"]["kind"], "shift")


def sanitized():
    """Whether the programs are built with a sanitizer, which reserves more address space
    than any limit here allows."""
    with open(program("lr"), "rb") as f:
        return b"__asan_init" in f.read()


def limited():
    resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))


class Bounds(unittest.TestCase):
    """--check keeps what the comparison needs, whatever the input: an endless input, a table of
    many rows over a deep stack, a cell of millions of braces."""

    def peak(self, argv, stdin, cwd):
        """Status, output and peak resident size in KB of one run under the limit."""
        helper = ("import resource, subprocess, sys\n"
                  "r = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)\n"
                  "sys.stdout.write('%d %d\\n' % (r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
                  "sys.stdout.write(r.stdout.decode('utf-8', 'replace'))\n")
        p = subprocess.run([sys.executable, "-c", helper] + argv, stdin=stdin, stdout=subprocess.PIPE, cwd=cwd,
                           timeout=60, preexec_fn=None if sanitized() else limited,
                           env=dict(os.environ, PC_HEADLESS="1"))
        head, _, out = p.stdout.decode().partition("\n")
        rc, kb = (int(x) for x in head.split())
        return rc, out, kb

    def test_bounded(self):
        d = run("lr", ["--version"]).dir
        deep = ("(" * 30 + "a" + ")" * 30 + ";") * 4000
        with open(os.path.join(d, "deep.stmts"), "w") as f:
            f.write(deep)
        with open(os.path.join(d, "many.check"), "w") as f:   # under the 2 MB a table may have
            f.write("stmt | %s$ | expand 1\n" % deep[:200] * 8000)
        with open(os.path.join(d, "err.check"), "w") as f:
            f.write("0 | )$ | error\n")
        with open(os.path.join(d, "braces.check"), "w") as f:
            f.write("{" * 2000000 + " | a;$ | {0}\n")
        endless = subprocess.Popen(["sh", "-c", "printf ')'; exec yes a"], stdout=subprocess.PIPE)
        try:
            cases = [
                ("an endless input after a syntax error", ["lr", "--check", "err.check", "/dev/stdin"], endless.stdout,
                 4, "row 1: the input still to read is )aaaa"),
                ("a table of many rows over a deep stack", ["ll", "--check", "many.check", "deep.stmts"], None,
                 4, "row 1: the input still to read is"),
                ("the same with a summary, which runs to the end", ["ll", "--check", "many.check", "--summary", "s.json",
                                                                    "deep.stmts"], None, 4, "row 1: the input"),
                ("a cell of millions of braces", ["ll", "--check", "braces.check", "deep.stmts"], None, 1, ""),
            ]
            for name, argv, stdin, status, report in cases:
                with self.subTest(name):
                    rc, out, kb = self.peak([program(argv[0])] + argv[1:], stdin, d)
                    self.assertEqual(rc, status, out)
                    self.assertTrue(out.startswith(report), out[:300])
                    if not sanitized():
                        self.assertLess(kb, 16 * 1024)
        finally:
            endless.kill()
            endless.wait()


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
