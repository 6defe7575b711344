"""parsedbg's page (make web) in headless Chromium: on a grammar of the examples, bottom-up and
top-down, the same keys typed into the page leave the same 4000 bytes of video memory as
parsedbg run headless with those keys on that grammar and input, at the first prompt, in the
middle and at the end, and a log written with l is the native log byte for byte; a broken
grammar lists the native program's messages, each a button to its place, and runs nothing;
Link to this input writes the grammar, the input and the mode; on all three pages the legend
shows until dismissed and an edit while the program runs is said at once."""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from e2elib import main, program  # noqa: E402
import web_program  # noqa: E402
from web_page import require_page_tools  # noqa: E402
from web_program import PAGES, SPACES, native, native_run, plan_keys, read, rows  # noqa: E402
from web_program import setUpModule, tearDownModule  # noqa: E402,F401  one browser for the file

EXAMPLES = os.path.join(os.path.dirname(HERE), "examples")
PAGE = os.path.join(PAGES, "parsedbg.html")
INPUT = "assign.in"          # the name the page gives its input file
FROM_ADDRESS = "grammar.y"   # and a grammar from the address
BLANK = bytes([32, 7]) * 2000  # the screen of a run that never showed one


def example(name):
    with open(os.path.join(EXAMPLES, name), encoding="latin-1") as f:
        return f.read()


def b64(text):
    return base64.urlsafe_b64encode(text.encode()).decode().rstrip("=")


def address(grammar, text, mode=None):
    return ("?mode=ll" if mode == "ll" else "") + "#grammar=" + b64(grammar) + "&input=" + b64(text)


def native_pd(grammar_name, grammar, text, keys, options=()):
    """parsedbg headless on the page's files: the grammar and input under the page's names."""
    argv = [program("pd")] + list(options) + [grammar_name, INPUT]
    return native_run(argv, {grammar_name: grammar, INPUT: text}, keys)


def ask(plan):
    """The page driver's report on a plan (one browser for the file, web_program's)."""
    return web_program.DRIVER.ask(plan)


# name: grammar (examples/), input (None: the page's own example, not from the address),
# mode, keys, the key count of the middle shot
CASES = {
    "bundled_assign": ("assign.y", None, "lr", SPACES, 8),
    "expr_precedence": ("expr.y", "a+b*(c+12)\n", "lr", SPACES, 11),
    "dangling_else_breakpoint": ("dangling_else.y", "if (c) if (d) x; else y;\n", "lr",
                                 "bp2\rg" + SPACES, 5),
    "stmts_syntax_error": ("stmts.y", example("error.stmts"), "lr", SPACES, 6),
    "stmts_top_down": ("stmts.y", "x = 1;\n", "ll", SPACES, 6),
    "llexpr_top_down_go_delay": ("llexpr.y", "a+b;\nc*(d+1);\n", "ll", "d0.01\rg", 3),
    "list_top_down": ("list.y", example("list.in"), "ll", SPACES, 7),
}


class SameScreens(unittest.TestCase):
    """Each case at the first prompt, after its middle key and at its end: the page's video
    memory is the native program's, byte for byte."""

    def test_cases(self):
        for name, (gfile, text, mode, keys, mid) in CASES.items():
            with self.subTest(name):
                grammar = example(gfile)
                page_keys, native_keys = plan_keys(keys)
                counts = [0, mid, len(page_keys)]
                if text is None:
                    gname, text, addr = gfile, example(INPUT), ""
                else:
                    gname, addr = FROM_ADDRESS, address(grammar, text, mode)
                report = ask({"page": PAGE, "address": addr, "keys": page_keys,
                                     "shots": counts, "untilEnded": True})
                self.assertEqual((report["errors"], report["requests"]), ([], []))
                shots = report["shots"]
                self.assertEqual([shots[0]["state"], shots[-1]["state"]], ["waiting", "ended"])
                options = ["--ll"] if mode == "ll" else []
                for shot, count in zip(shots, counts):
                    video = base64.b64decode(shot["video"])
                    want, _ = native_pd(gname, grammar, text, native_keys[:count], options)
                    self.assertEqual(rows(video), rows(want), "%s after %d keys" % (name, count))
                    self.assertEqual(video, want, "%s after %d keys: attributes" % (name, count))

    def test_log_and_screen_dump(self):
        for mode in ("lr", "ll"):
            with self.subTest(mode):
                grammar = example("llexpr.y" if mode == "ll" else "expr.y")
                text = "(a+b)*c;\nx_y*12;\n" if mode == "ll" else "a+b*(c+12)\n"
                page_keys, native_keys = plan_keys("l\r" + "\r" * 6 + " wscreen.txt\rn")
                report = ask({"page": PAGE, "address": address(grammar, text, mode),
                                     "keys": page_keys, "shots": [len(page_keys)],
                                     "files": ["log", "screen.txt"]})
                self.assertEqual(report["errors"], [])
                video, workdir = native_pd(FROM_ADDRESS, grammar, text, native_keys,
                                           ["--ll"] if mode == "ll" else [])
                files = {n: base64.b64decode(d) if d is not None else None
                         for n, d in report["files"].items()}
                self.assertGreater(len(read(workdir, "log")), 200)
                self.assertEqual(files["log"], read(workdir, "log"))
                self.assertEqual(files["screen.txt"], read(workdir, "screen.txt"))
                self.assertEqual(base64.b64decode(report["shots"][0]["video"]), video)


class GrammarMessages(unittest.TestCase):
    """What parsedbg says of the grammar is listed under it as the native program says it; an
    error ends it before its screen, and the page says nothing was run; a warning's grammar
    runs."""

    CASES = [  # grammar, whether it runs, the index of a message to click
        ("%%\ns : a x ;\na : 'a' ;\n", False, 0),                      # x is no symbol
        ("%%\ns : 'a' { unterminated ;\n", False, 0),                  # an action never closed
        ("%token U\n%%\ns : \"x\" 'y' ;\n", True, 0),                  # U unused: a warning
        ("%%\ns : s 'a' ;\n", False, 0),                               # s derives no tokens
        ("%%\n/* \u00e9t\u00e9 */ s : x ;\n", False, 0),                 # a column counts characters
    ]

    def test_messages(self):
        for grammar, runs, click in self.CASES:
            with self.subTest(grammar.splitlines()[-1]):
                workdir = self.workdir(grammar)
                r = subprocess.run([program("pd"), "--grammar", FROM_ADDRESS], capture_output=True,
                                   text=True, cwd=workdir)
                self.assertEqual(r.returncode, 0 if runs else 1, r.stderr)
                want = r.stderr.splitlines()
                self.assertTrue(want)
                report = ask({"page": PAGE, "address": address(grammar, "x y\n"), "keys": [],
                                     "shots": [0], "clickMessage": click})
                self.assertEqual(report["errors"], [])
                self.assertEqual(report["messages"], want)
                shot = report["shots"][0]
                if runs:
                    self.assertEqual(shot["state"], "waiting")
                else:
                    self.assertEqual(shot["state"], "ended")
                    self.assertEqual(base64.b64decode(shot["video"]), BLANK)
                    self.assertIn("The grammar has errors, listed under it; nothing was run",
                                  report["status"])
                line, column = want[click].split(":")[1:3]
                self.assertEqual(report["cursor"], {"focused": "grammar", "line": int(line),
                                                    "column": int(column)})

    def workdir(self, grammar, name=FROM_ADDRESS):
        d = tempfile.mkdtemp(prefix="web_")
        self.addCleanup(shutil.rmtree, d, True)
        with open(os.path.join(d, name), "w", encoding="utf-8") as f:
            f.write(grammar)
        return d


class Tables(unittest.TestCase):
    """The tables panel is parsedbg --grammar's text on the editor's grammar: whole for a small
    grammar, one state at a time (--state) for a large one, top-down with FIRST, FOLLOW and
    the conflicts, and no state number to ask for."""

    def test_tables(self):
        c11 = os.path.join(HERE, "fixtures", "grammar", "c11.y")
        with open(c11, encoding="latin-1") as f:
            c_grammar = f.read()
        cases = [  # grammar name in the page, its text, the mode, the states asked for in turn
            ("assign.y", example("assign.y"), None, ["", "3"]),
            (FROM_ADDRESS, c_grammar, None, ["", "5", "478"]),
            (FROM_ADDRESS, example("llexpr.y"), "ll", [""]),
            (FROM_ADDRESS, example("reduce_reduce.y"), "ll", [""]),
        ]
        for gname, grammar, mode, states in cases:
            with self.subTest("%s %s" % (grammar.splitlines()[0][:40], mode)):
                addr = "" if gname != FROM_ADDRESS else address(grammar, "", mode)
                report = ask({"page": PAGE, "address": addr, "keys": [], "tables": states})
                self.assertEqual(report["errors"], [])
                self.assertEqual(report["stateField"], not mode)   # --state is bottom-up's
                workdir = GrammarMessages.workdir(self, grammar, gname)
                for state, shown in zip(states, report["tables"]):
                    state = state or ("0" if grammar is c_grammar else "")
                    argv = [program("pd")] + (["--ll"] if mode else []) + ["--grammar"] + \
                        (["--state", state] if state else []) + [gname]
                    want = subprocess.run(argv, capture_output=True, text=True, cwd=workdir).stdout
                    self.assertGreater(len(want), 100)
                    self.assertEqual(shown, want, "state %r" % state)


class AfterTheRun(unittest.TestCase):
    """The step-through button opens the run's --html page, bottom-up and top-down."""

    def test_steps_page(self):
        for mode in ("lr", "ll"):
            with self.subTest(mode):
                grammar = example("llexpr.y" if mode == "ll" else "expr.y")
                text = "a+b;\n" if mode == "ll" else "a+b\n"
                report = ask({"page": PAGE, "address": address(grammar, text, mode),
                                     "keys": plan_keys("   q")[0], "stepsPage": True})
                self.assertEqual(report["errors"], [])
                self.assertEqual(report["stepsPage"], {"data": True, "steps": "1"})


class Link(unittest.TestCase):
    """Link to this input writes the grammar, the input and the mode into the address."""

    def test_link_writes_all_three(self):
        for mode, search in (("ll", "?mode=ll"), (None, "")):
            with self.subTest(mode):
                link = {"text": "a+b\n", "grammar": "%%\ne : e '+' e | 'a' | 'b' ;\n"}
                if mode:
                    link["mode"] = mode
                report = ask({"page": PAGE, "keys": [], "link": link})
                self.assertEqual(report["errors"], [])
                self.assertIn("The address now carries this grammar and input", report["link"]["status"])
                self.assertEqual(report["link"]["hash"], address(link["grammar"], link["text"]).split("?")[-1])
                self.assertEqual(report["link"]["search"], search)


class ThePagesExplainThemselves(unittest.TestCase):
    """On all three pages: the legend shows on first opening, its button hides it for good and
    hands the keys back to the screen; an edit while the program waits says at once that it
    applies to the next run, and Run again runs the edited text."""

    def test_legend(self):
        for name in ("lrexpr", "llexpr", "parsedbg"):
            with self.subTest(name):
                report = ask({"page": os.path.join(PAGES, name + ".html"), "keys": [],
                                     "legend": True})
                self.assertEqual(report["errors"], [])
                self.assertEqual(report["legend"], {"first": True, "dismissed": False,
                                                    "focused": "screen", "reloaded": False})

    def test_edit_while_running(self):
        cases = [  # page, which editor, the new text, the native run of Run again
            ("lrexpr", "editor", "c*d\n", lambda: native("lr", "c*d\n", [], [])[0]),
            ("llexpr", "editor", "x;\n", lambda: native("ll", "x;\n", [], [])[0]),
            ("parsedbg", "editor", "y = 3\n",
             lambda: native_pd("assign.y", example("assign.y"), "y = 3\n", [])[0]),
            ("parsedbg", "grammar", "%token ID /[a-z]+/\n%%\ns : ID '=' ID ;\n",
             lambda: native_pd("assign.y", "%token ID /[a-z]+/\n%%\ns : ID '=' ID ;\n",
                               example(INPUT), [])[0]),
        ]
        for name, editor, text, want in cases:
            with self.subTest(name + " " + editor):
                page_keys, _ = plan_keys("  ")
                report = ask({"page": os.path.join(PAGES, name + ".html"), "keys": page_keys,
                                     "edit": {editor: text}, "again": True})
                self.assertEqual(report["errors"], [])
                self.assertEqual(report["editNotice"], "edited: press Run again")
                self.assertEqual(report["again"]["state"], "waiting")
                self.assertEqual(rows(base64.b64decode(report["again"]["video"])), rows(want()))


class SmallAndTouchScreens(unittest.TestCase):
    """At 1024x600 the editors and buttons can be scrolled to and nothing goes sideways; on a
    touch screen the touch row types its keys as the keyboard does."""

    def test_small_screen(self):
        for name, extra in (("lrexpr", []), ("llexpr", []), ("parsedbg", ["grammar", "grammar-pick"])):
            with self.subTest(name):
                ids = ["editor", "run", "link", "stack-rows", "picker", "legend-close"] + extra
                report = ask({"page": os.path.join(PAGES, name + ".html"), "keys": [],
                                     "viewport": {"width": 1024, "height": 600}, "reach": ids})
                self.assertEqual(report["errors"], [])
                self.assertEqual(report["reach"], dict({i: True for i in ids}, noSideways=True))

    def test_touch_row(self):
        taps = ["Space", "Space", "?", "Esc", "g"]   # two steps, the command list, go to the end
        keys = b"  ?\x1bg"
        report = ask({"page": PAGE, "keys": [], "touch": True, "tap": taps})
        self.assertEqual(report["errors"], [])
        self.assertEqual(report["tapped"]["state"], "ended")
        want, _ = native_pd("assign.y", example("assign.y"), example(INPUT),
                            [(bytes([k]), False) for k in keys])
        self.assertEqual(rows(base64.b64decode(report["tapped"]["video"])), rows(want))
        self.assertEqual(base64.b64decode(report["tapped"]["video"]), want)


class Page(unittest.TestCase):
    """The page holds everything: no script, style or font fetched, and at most 3 MB."""

    def test_self_contained(self):
        with open(PAGE, encoding="utf-8") as f:
            html = f.read()
        self.assertNotRegex(html, r"<script[^>]+src=|<link\b|@import")
        self.assertLessEqual(len(html.encode()), 3 * 1024 * 1024)
        for g in sorted(os.listdir(EXAMPLES)):   # every example grammar is there to pick
            if g.endswith(".y"):
                self.assertIn('data-name="%s"' % g, html)


def require_page():
    """Exit with one SKIP line when the page is not built (make web builds it); under CI fail."""
    if not os.path.exists(PAGE):
        print("SKIP: parsedbg's page needs %s: run make web" % PAGE)
        sys.exit(1 if os.environ.get("CI") else 77)


if __name__ == "__main__":
    require_page_tools()
    require_page()
    main()
