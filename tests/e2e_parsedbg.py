"""parsedbg as a user meets it: its command line (usage, a bad grammar, --state), the worked
example of examples/assign.y written out by hand (tests/fixtures/pd_worked_trace.txt) on the
screen at every pause, in the log, in the page's data and under --check, and a grammar whose
names are longer than their columns."""
import json
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import (ENTER, Model, inner, lr_replay, main, run, stack_line,  # noqa: E402
                    worked_trace)

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(SRC, "examples")
ASSIGN = os.path.join(EXAMPLES, "assign.y")
with open(os.path.join(EXAMPLES, "assign.in"), encoding="latin-1") as _f:
    ASSIGN_INPUT = _f.read()
PROMPT = b"Enter command (space to continue, ? for list): "

# The worked example: (channel, text) rows and the state stack after each ("" unchecked).
WORKED = [("c" if channel == "comment" else channel, text) for channel, text, _ in
          worked_trace("pd_worked_trace.txt")]
WORKED_STATES = [states for _, _, states in worked_trace("pd_worked_trace.txt")]


def cells_of(screen):
    return [list(screen.chars(r)) for r in range(25)]


class CommandLine(unittest.TestCase):

    def test_usage_and_version(self):
        r = run("pd", ["--help"])
        self.assertEqual(r.rc, 0, r.describe())
        self.assertTrue(r.stdout.startswith(b"Usage: parsedbg [-sN] [OPTION]... GRAMMAR [INPUT]\n"))
        self.assertIn(b"--state N", r.stdout)
        r = run("pd", ["--version"])
        self.assertRegex(r.stdout, rb"^parsedbg \d+\.\d+\.\d+\n$")

    def test_refusals(self):
        """Each refusal: its message, status 1, nothing written."""
        cases = [
            ([], b"parsedbg: no grammar file named (try --help)\n"),
            (["--state", "3", ASSIGN], b"parsedbg: option --state works only with --grammar (try --help)\n"),
            (["--grammar", "--state", "11", ASSIGN],
             b"parsedbg: option --state needs a state number, 0 to 10 (try --help)\n"),
            (["--grammar", "--state=x", ASSIGN],
             b"parsedbg: option --state needs a state number, 0 to 10 (try --help)\n"),
            (["--batch", "--trace", "t.jsonl", "--html", "p.html", "nothere.y", "in"],
             b"nothere.y"),
        ]
        for args, err in cases:
            with self.subTest(args=args):
                r = run("pd", args, files={"in": "x = a\n"})
                self.assertEqual(r.rc, 1, r.describe())
                self.assertTrue(r.stderr.startswith(err), r.stderr)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(sorted(os.listdir(r.dir)), [".video", "in"] if r.exists(".video") else ["in"])

    def test_bad_grammar(self):
        """Compiler-style messages, status 1; no file of the run is opened, none is written."""
        bad = "%token NUM\n%%\ns : NUM x ;\n"
        r = run("pd", ["--batch", "--trace", "t.jsonl", "--summary", "s.json", "g.y", "in"],
                files={"g.y": bad, "in": "NUM\n"})
        self.assertEqual(r.rc, 1, r.describe())
        self.assertRegex(r.stderr, rb"^g\.y:3:9: error: ")
        self.assertEqual(r.stdout, b"")
        self.assertFalse(r.exists("t.jsonl") or r.exists("s.json"))
        r = run("pd", ["--grammar=json", "g.y"], files={"g.y": bad})
        self.assertEqual((r.rc, r.stdout), (1, b""))

    def test_grammar_files_that_are_not_plain_files(self):
        """A directory is refused; a FIFO without a writer reads as an empty file, at once."""
        work = tempfile.mkdtemp(prefix="e2e_pd_")
        self.addCleanup(shutil.rmtree, work, True)
        os.mkdir(os.path.join(work, "d.y"))
        os.mkfifo(os.path.join(work, "f.y"))
        for name, err in (("d.y", b"d.y: error: cannot open file 'd.y': Is a directory\n"),
                          ("f.y", b"f.y:1:1: error: syntax error, unexpected end of file\n"),
                          ("none.y", b"none.y: error: cannot open file 'none.y': No such file or directory\n")):
            with self.subTest(name=name):
                r = run("pd", ["--grammar", name], workdir=work, timeout=20)
                self.assertEqual((r.rc, r.stdout), (1, b""))
                self.assertEqual(r.stderr, err)

    def test_unsettled_conflicts_told(self):
        """The count as bison gives it, then each conflict: state, token, a shortest way there,
        the item kept and the item dropped; the run goes on."""
        with open(os.path.join(EXAMPLES, "dangling_else.y"), encoding="latin-1") as f:
            grammar = f.read()
        r = run("pd", ["--batch", "g.y"], files={"g.y": grammar}, input_text="if ( a ) if ( b ) c ; else d ;\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertEqual(r.stderr.decode(), "g.y: conflicts: 1 shift/reduce\n"
                         "g.y: state 8 on \"else\": shift/reduce conflict after: \"if\" '(' COND ')' stmt\n"
                         "    kept:    stmt -> \"if\" '(' COND ')' stmt . \"else\" stmt\n"
                         "    dropped: stmt -> \"if\" '(' COND ')' stmt .\n")
        # the else went to the nearer if: the inner statement is the one with the else
        self.assertIn("[stmt if ( b ) [stmt c ;] else [stmt d ;]]", r.stdout.decode())

    def test_one_state(self):
        r = run("pd", ["--grammar", "--state", "9", ASSIGN])
        self.assertEqual(r.rc, 0, r.describe())
        text = r.stdout.decode()
        self.assertTrue(text.startswith("parsedbg: state 9 of 11\n"), text)
        self.assertIn("state 9\n", text)
        self.assertNotIn("state 8\n", text)
        self.assertIn("conflict on '*': shift 8 or reduce by 2: shift, '*' binds tighter than '+'", text)
        r = run("pd", ["--grammar=json", "--state", "9", ASSIGN])
        states = json.loads(r.stdout)["table"]["states"]
        self.assertEqual([s["state"] for s in states], [9])


class WorkedExample(unittest.TestCase):
    """x = a + 2 * b on examples/assign.y, as written out by hand."""

    def model(self, stop_after=None, log=None):
        return lr_replay(Model(log=log), WORKED, stop_after=stop_after, user_grammar=True)

    def test_screen_at_every_pause(self):
        total = self.model().pauses
        for keys in range(0, total + 1):
            with self.subTest(spaces=keys):
                r = run("pd", [ASSIGN], keys=b" " * keys, input_text=ASSIGN_INPUT)
                self.assertEqual(r.rc, 0, r.describe())
                model = self.model(stop_after=keys)
                want = model.screen(prompt=b"" if keys >= total else PROMPT)
                self.assertEqual(cells_of(r.screen), want)

    def test_states_after_each_row(self):
        """The fixture's state stacks are the ones the run's trace shows after each move."""
        r = run("pd", ["--batch", "--trace", "t.jsonl", ASSIGN], input_text=ASSIGN_INPUT)
        self.assertEqual(r.rc, 0, r.describe())
        stacks = {}
        with open(r.path("t.jsonl")) as f:
            for line in f:
                o = json.loads(line)
                for c in o.get("comments", []):
                    stacks.setdefault(c, []).append(" ".join(str(i["state"]) for i in o.get("stack", [])))
        seen = {}
        for (channel, text), states in zip(WORKED, WORKED_STATES):
            if channel == "c" and states:
                k = seen.get(text, 0)
                seen[text] = k + 1
                self.assertEqual(stacks[text][k], states, text)

    def test_log(self):
        for answers, cfg in ((b"yn", {"comments": True, "pictures": None}),
                             (b"yyn", {"comments": True, "pictures": "v"}),
                             (b"yyyyyy", {"comments": True, "pictures": (1, 1, 1)})):
            with self.subTest(answers=answers):
                r = run("pd", [ASSIGN], keys=b"n" + ENTER + answers, input_text=ASSIGN_INPUT)
                self.assertEqual(r.rc, 0, r.describe())
                self.assertEqual(r.read(), self.model(log=cfg).log)

    def test_batch_output_is_the_tree(self):
        r = run("pd", ["--batch", ASSIGN], input_text=ASSIGN_INPUT)
        self.assertEqual(r.rc, 0, r.describe())
        want = "".join(text + "\n" for channel, text in WORKED if channel == "code")
        self.assertEqual(r.stdout.decode(), want)

    def test_page_data(self):
        r = run("pd", ["--batch", "--html", "p.html", ASSIGN], input_text=ASSIGN_INPUT)
        self.assertEqual(r.rc, 0, r.describe())
        page = r.read("p.html")
        data = json.loads(re.search(r'<script id="run-data" type="application/json">(.*?)</script>',
                                    page, re.S).group(1))
        self.assertEqual(data["program"], "parsedbg")
        comments, output = [], []
        for step in data["steps"] + [data["end"]]:
            comments += step["comments"]
            output += step["output"]
        self.assertEqual(output, [t for c, t in WORKED if c == "code"])
        self.assertEqual(comments, [t for c, t in WORKED if c == "c"])
        self.assertTrue(data["end"]["accepted"])
        root = [n for n in data["tree"] if n.get("parent") is None]
        self.assertEqual([n["symbol"] for n in root], ["stmt"])  # accepted by production 0

    def test_breakpoints(self):
        """Each kind of breakpoint, named with the grammar's symbols: go mode stops there."""
        cases = [
            (b"bp2\ng", b"Reduce by (2) expr->expr '+' expr"),
            (b"bi'*'\ng", b"Read '*' <*>"),
            (b"bi*\ng", b"Read '*' <*>"),
            (b"bsexpr\ng", b" push expr (6)"),
            (b"bs9\ng", b" push expr (9)"),
        ]
        for keys, last in cases:
            with self.subTest(keys=keys):
                r = run("pd", [ASSIGN], keys=keys, input_text=ASSIGN_INPUT)
                self.assertEqual(r.rc, 0, r.describe())
                top, left, rows, cols = inner(11, "comments")
                lines = [l.rstrip() for l in r.screen.region(top, left, rows, cols) if l.strip()]
                self.assertEqual(lines[-1], last)

    def test_check_table(self):
        table = os.path.join(EXAMPLES, "assign.y.check")
        r = run("pd", ["--check", table, ASSIGN], input_text=ASSIGN_INPUT)
        self.assertEqual((r.rc, r.stdout), (0, b"all rows agree\n"), r.describe())
        with open(table, encoding="utf-8") as f:
            text = f.read()
        wrong = text.replace("| +2*b$    | reduce 5", "| +2*b$    | reduce 4")
        self.assertNotEqual(wrong, text)
        r = run("pd", ["--check", "t.txt", ASSIGN], input_text=ASSIGN_INPUT, files={"t.txt": wrong})
        self.assertEqual(r.rc, 4, r.describe())
        self.assertIn(b"row 4", r.stdout)

    def test_check_quoted_symbols(self):
        """Symbols written as the grammar file names them ('=', "->") are whole words, in the
        stack and in a written-out production, and a bare character still names its token."""
        with open(os.path.join(EXAMPLES, "assign.y.check"), encoding="utf-8") as f:
            table = f.read()
        quoted = table.replace(" = 3", " '=' 3").replace(" + 7", " '+' 7").replace(" * 8", " '*' 8")
        arrow = ('%token ID /[a-z]+/\n%token ARROW "->"\n%%\ns : ID ARROW ID ;\n',
                 "a -> b\n",
                 "0 | a->b$ | shift 1\n0 ID 1 | ->b$ | shift 3\n0 ID 1 \"->\" 3 | b$ | shift 4\n"
                 "0 ID 1 \"->\" 3 ID 4 | $ | reduce (1) s -> ID \"->\" ID\n0 s 2 | $ | accept\n")
        cases = [  # (what, grammar text or None for assign.y, input, table, status)
            ("quoted characters", None, ASSIGN_INPUT, quoted, 0),
            ("a quoted production", None, ASSIGN_INPUT,
             quoted.replace("| reduce 3", "| reduce (3) expr -> expr '*' expr"), 0),
            ("a wrong quoted production", None, ASSIGN_INPUT,
             quoted.replace("| reduce 3", "| reduce (3) expr -> expr '+' expr"), 4),
            ("a string alias", *arrow, 0),
            ("a wrong string alias", arrow[0], arrow[1], arrow[2].replace('1 "->" 3 |', '1 ID 3 |'), 4),
        ]
        for what, grammar, text, rows, status in cases:
            with self.subTest(what):
                files = {"t.txt": rows}
                if grammar is not None:
                    files["g.y"] = grammar
                r = run("pd", ["--check", "t.txt", "g.y" if grammar else ASSIGN], input_text=text, files=files)
                self.assertEqual(r.rc, status, r.describe())
                if status == 0:
                    self.assertEqual(r.stdout, b"all rows agree\n", r.describe())


class LongNames(unittest.TestCase):
    """Names and values longer than their columns are cut there; the frames stay whole."""

    GRAMMAR = ("%token AN_EXTRAORDINARILY_LONG_TOKEN_NAME\n%%\n"
               "a_nonterminal_with_a_very_long_name : a_nonterminal_with_a_very_long_name "
               "AN_EXTRAORDINARILY_LONG_TOKEN_NAME | %empty ;\n")

    def test_cut_to_the_columns(self):
        words = "AN_EXTRAORDINARILY_LONG_TOKEN_NAME " * 4
        r = run("pd", ["g.y"], keys=b" " * 14, files={"g.y": self.GRAMMAR}, input_text=words)
        self.assertEqual(r.rc, 0, r.describe())
        top, left, rows, cols = inner(11, "stack")
        lines = r.screen.region(top, left, rows, cols)
        value = pd_cut(" ".join(["AN_EXTRAORDINARILY_LONG_TOKEN_NAME"] * 2))
        self.assertIn(stack_line((1, "a_nonterminal_with_a_very_long_name", value))[:78].ljust(78), lines)
        for row in range(25):  # every frame's sides and corners stay in the first and last column
            self.assertIn(r.screen.chars(row)[0], (179, 218, 192), row)
            self.assertIn(r.screen.chars(row)[79], (179, 191, 217), row)


class LongTreeLines(unittest.TestCase):
    """--batch's tree lines: a child's text cut to 20 characters with "...", and a line past
    255 characters cut there, its line end with it, as every code line is."""

    CHILD = "a_child_with_a_long_name"
    WORD = "WORD_OF_SOME_LENGTH"
    GRAMMAR = "%%token %s\n%%%%\ns : %s ;\n%s : %s %s ;\n" % (WORD, " ".join([CHILD] * 8), CHILD, WORD, WORD)

    def test_cut_lines(self):
        r = run("pd", ["--batch", "g.y"], files={"g.y": self.GRAMMAR}, input_text=(self.WORD + " ") * 16)
        self.assertEqual(r.rc, 0, r.describe())
        text = "WORD_OF_SOME_LENG..."
        want = ("[%s %s %s]\n" % (self.CHILD, self.WORD, self.WORD)) * 8
        want += ("[s" + (" [%s %s]" % (self.CHILD, text)) * 8 + "]\n")[:255]
        want += "[$accept [s %s]]\n" % text
        self.assertEqual(r.stdout.decode(), want)


class LargeStateNumbers(unittest.TestCase):
    """A state number of four digits takes the symbol column's first places, not the frame's."""

    def test_frames_whole(self):
        names = ["T%d" % i for i in range(1, 1101)]
        grammar = "%%token %s\n%%%%\ns : %s ;\n" % (" ".join(names), " ".join(names))
        r = run("pd", ["g.y"], keys=b"g", files={"g.y": grammar}, input_text=" ".join(names[:1003]) + "\n")
        self.assertEqual(r.rc, 0, r.describe())
        top, left, rows, cols = inner(11, "stack")
        lines = r.screen.region(top, left, rows, cols)
        self.assertEqual(lines[0], b"1004\xb3           T1003 \xb3 T1003".ljust(78))
        self.assertEqual(lines[5], stack_line((999, "T998", "T998"))[:78].ljust(78))
        for row in range(25):
            self.assertIn(r.screen.chars(row)[0], (179, 218, 192), row)
            self.assertIn(r.screen.chars(row)[79], (179, 191, 217), row)


def pd_cut(text):
    return text[:49] + "..." if len(text) > 52 else text


if __name__ == "__main__":
    main()
