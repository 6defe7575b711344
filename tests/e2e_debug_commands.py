"""Commands, replies, breakpoints, the stack window and the file commands, through the built
programs with keys on standard input."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import (BACKSPACE, ENTER, ESC, Model, Sink, Win, inner, ll_replay,  # noqa
                    lr_replay, main, pipe_unread, program, run, stack_window, wait_until,
                    waiting_for_key)

PROMPT = b"Enter command (space to continue, ? for list): "
LOG = b"l\nyn"          # log to "log": comments, no pictures

# a+b*3 spread over three lines.
THREE_LINES = "a+\nb*\n3\n"

# Bottom-up traces of a, and of a+b*3.
LR_A = [
    ("c", "Shift start state"), ("code", "public word t0, t1, t2, t3;"),
    ("code", "public word t4, t5, t6, t7;"), ("c", "Read ID <a>"), ("c", "Shift ID (1)"),
    ("c", "Advance past ID"), ("c", "Read _EOI_ <>"), ("c", "Reduce by (5) e->ID"),
    ("code", "t0 = _a"), ("c", "    pop 1 item"), ("c", "    push e (4)"),
    ("c", "Reduce by (0) s->e"), ("c", "Production 0: no action"), ("c", "Accept"),
]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_debug_trace import LL_A, LL_A_CODES, LR_ABC  # noqa: E402

# Bottom-up trace of ((a)).
LR_NESTED = [
    ("c", "Shift start state"), ("code", "public word t0, t1, t2, t3;"),
    ("code", "public word t4, t5, t6, t7;"), ("c", "Read LP <(>"), ("c", "Shift LP (3)"),
    ("c", "Advance past LP"), ("c", "Read LP <(>"), ("c", "Shift LP (3)"),
    ("c", "Advance past LP"), ("c", "Read ID <a>"), ("c", "Shift ID (1)"),
    ("c", "Advance past ID"), ("c", "Read RP <)>"), ("c", "Reduce by (5) e->ID"),
    ("code", "t0 = _a"), ("c", "    pop 1 item"), ("c", "    push e (5)"),
    ("c", "Shift RP (8)"), ("c", "Advance past RP"), ("c", "Read RP <)>"),
    ("c", "Reduce by (3) e->LP e RP"), ("c", "    pop 3 items"), ("c", "    push e (5)"),
    ("c", "Shift RP (8)"), ("c", "Advance past RP"), ("c", "Read _EOI_ <>"),
    ("c", "Reduce by (3) e->LP e RP"), ("c", "    pop 3 items"), ("c", "    push e (4)"),
    ("c", "Reduce by (0) s->e"), ("c", "Production 0: no action"), ("c", "Accept"),
]


def prompts_row(r):
    return r.screen.chars(23, 1, 58)


def window_row(*parts):
    """The prompts window's row after writing parts (bytes written directly, or ("sink", text)
    through the white-space collapsing sink) into a freshly cleared row."""
    win, sink = Win(1, 57), Sink()
    for p in parts:
        if isinstance(p, tuple):
            sink.put(win, p[1])
        else:
            win.addstr(p)
    return bytes(win.cells[0])


def stack_rows(r, s=11):
    top, left, rows, cols = inner(s, "stack")
    return r.screen.region(top, left, rows, cols)


class StackWindow(unittest.TestCase):
    """The whole screen at every pause of ((a)) for small stack windows: pushes past the
    window scroll it down, pops bring hidden items back."""

    def test_every_pause(self):
        for s in (1, 2, 3):
            for keys in range(0, 30, 1):
                with self.subTest(rows=s, spaces=keys):
                    r = run("lr", args=["-s%d" % s], keys=b" " * keys, input_text="((a))\n")
                    self.assertEqual(r.rc, 0, r.describe())
                    model = lr_replay(Model(s=s), LR_NESTED, stop_after=keys)
                    want = model.screen(prompt=PROMPT if model.pauses > keys else b"")
                    got = [list(r.screen.chars(y)) for y in range(25)]
                    self.assertEqual(want[:s + 2], got[:s + 2])
                    self.assertEqual(want, got)

    def test_refresh_and_help(self):
        # ? writes the command list over the stack window; the refresh after it restores it.
        r = run("lr", keys=b" " * 3 + b"?", input_text="a\n")
        rows = stack_rows(r)
        self.assertEqual(rows[0].rstrip(), b"a  (a)bort parse by reading EOI    "
                         b"    l  (l)og output to file")
        self.assertEqual(rows[4][39:].rstrip(), b"w  (w)rite screen to file or device")
        self.assertEqual(rows[7].strip(), b"Space or Enter to single step")
        self.assertEqual(prompts_row(r).rstrip(), b" Press any key:")
        r = run("lr", keys=b" " * 3 + b"?z", input_text="a\n")
        self.assertEqual(stack_rows(r), stack_window([(0, "$", "<empty>"), (1, "ID", "<empty>")],
                                                     11))


class NoninteractiveScreen(unittest.TestCase):
    """What an N run leaves in the stack window (the last redraw, then the last progress count
    written after it), against what a run that logs every push and pop says it must be: a
    quiet run counts its stack reports and copies its redraws in bulk, and must come out the
    same. The counts 0, 25, 50, ... are written; a redraw blanks those before it."""

    ROWS = 11

    @staticmethod
    def from_log(log):
        """(count to see or None, symbols the last redraw shows, top first) from a comments log."""
        calls, stack, refreshed, shown = 0, [], -1, []
        lines = log.splitlines()
        recovery = False  # the pops right after an error's two lines are the recovery's
        for i, line in enumerate(lines):
            if line.startswith("push "):
                calls += 1
                stack.append(line[5:])
            elif line.startswith("pop "):
                calls += 1
                assert stack.pop() == line[4:], line
                if line.startswith("pop {") and not recovery:  # an action run: a redraw
                    refreshed, shown = calls - 1, stack[::-1][:NoninteractiveScreen.ROWS]
            elif line.startswith("ERROR, line"):
                calls += 1  # the error's own stop
            if not line.startswith("pop "):
                recovery = i > 0 and lines[i - 1].startswith("ERROR, line")
        last = (calls - 1) // 25 * 25
        return (last if last > refreshed else None), shown

    @staticmethod
    def from_screen(r):
        """(count shown or None, symbols in the item rows, top first)."""
        count, symbols = None, []
        for row in stack_rows(r):
            if row.startswith(b"working: "):
                count = int(row[9:].split(b"\r")[0].split()[0])
                symbols.append(None)  # the count is written over the row's start
            elif row.strip():
                symbols.append(row.split(b"\xb3")[1].strip().decode("latin-1"))
        return count, symbols

    def test_counts_and_last_redraw_as_a_full_run_reports_them(self):
        seen_counts = 0
        for k in range(25):
            for tail in ("b+c*(d+e);", "(b+;c"):
                text = "a;" * k + tail
                with self.subTest(input=text):
                    full = run("ll", keys=b"n\nyn", input_text=text)
                    want_count, want_symbols = self.from_log(full.read())
                    quiet = run("ll", keys=b"N", input_text=text)
                    self.assertIsNotNone(quiet.screen, quiet.describe())
                    count, symbols = self.from_screen(quiet)
                    self.assertEqual(count, want_count)
                    self.assertEqual(len(symbols), len(want_symbols))
                    for got, want in zip(symbols, want_symbols):
                        if got is not None:
                            self.assertEqual(got, want)
                    seen_counts += count is not None
        self.assertGreater(seen_counts, 0)  # some runs end with a count after their last redraw


class LongCodeLines(unittest.TestCase):
    """llexpr's code lines of long lexemes in a log of code only: whole up to the formatter's
    255 characters, cut there beyond, then the log's extra newline."""

    def test_lines_around_the_cut(self):
        for n in (1, 116, 117, 118, 200, 251, 252, 253, 400):
            with self.subTest(length=n):
                lexeme = "x" * n
                r = run("ll", keys=b"n\nnn", input_text=lexeme + "*b;")
                self.assertEqual(r.rc, 0, r.describe())
                line = ("t0=" + lexeme + "\n")[:255]
                self.assertEqual(r.read(), "CODE->" + line + "\nCODE->t1=b\n\nCODE->t0*=t1\n\n")


class Replies(unittest.TestCase):
    """The line editor: blanks, backspace, long replies; the log questions."""

    def test_line_echo(self):
        ask = b"Input file name or ESC to cancel: "
        cases = [
            ("backspace_at_start_keeps_prompt", BACKSPACE + b"zz", ask + b"zz"),
            ("backspace_drops_last", b"ab" + BACKSPACE + b"c", ask + b"ac"),
            ("leading_blanks_echoed", b"  ab", ask + b"  ab"),
            ("blanks_then_backspace", b"  " + BACKSPACE + b"z", ask + b"  z"),
        ]
        for name, typed, row in cases:
            with self.subTest(name):
                r = run("lr", keys=b"i" + typed, input_text="a\n")
                self.assertEqual(r.rc, 0, r.describe())
                self.assertEqual(prompts_row(r), row.ljust(57))

    def test_reply_text(self):
        cases = [
            ("blanks_dropped", b"  lg  \n", "lg"),
            ("backspace_edits", b"lo" + BACKSPACE + b"g\n", "lg"),
            ("backspace_at_start", BACKSPACE + b"lg\n", "lg"),
            ("tab_before", b"\tlg\n", "lg"),
            ("empty_means_log", b"   \n", "log"),
        ]
        for name, typed, fname in cases:
            with self.subTest(name):
                r = run("lr", keys=b"l" + typed + b"nng", input_text="a\n")
                self.assertEqual(r.rc, 0, r.describe())
                self.assertTrue(r.exists(fname), os.listdir(r.dir))
                self.assertIn("CODE->t0 = _a", r.read(fname))

    def test_reply_longer_than_buffer(self):
        name = "x" * 100
        r = run("lr", keys=b"i" + name.encode() + ENTER, input_text="a\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertEqual(prompts_row(r), window_row(("sink", ""), b"Can't open " +
                                                    b"x" * 79 + b"." + b" Press any key: "))
        r = run("lr", keys=b"l" + b"y" * 120 + b"\nnng", input_text="a\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertTrue(r.exists("y" * 79), os.listdir(r.dir))

    def test_escape_cancels_log(self):
        r = run("lr", keys=b"l" + ESC + b"g", input_text="a\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertFalse(r.exists("log"))
        # ESC at a later question keeps the log open; the flags not asked keep their
        # values, so pictures (vertical) stay on.
        r = run("lr", keys=b"l\nn" + ESC + b"g", input_text="a\n")
        model = Model(log={"comments": False, "pictures": "v"})
        lr_replay(model, LR_A)
        self.assertEqual(r.read(), model.log)
        self.assertIn("CODE->t0 = _a\n\n", r.read())

    def test_n_without_log_asks_again(self):
        r = run("lr", keys=b"n" + ESC, input_text="a\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertFalse(r.exists("log"))
        self.assertEqual(prompts_row(r), PROMPT.ljust(57))


class CommandKeys(unittest.TestCase):

    def test_capitals(self):
        illegal = b"Illegal command, press any key to continue"
        for k in range(ord("A"), ord("Z") + 1):
            if k == ord("N"):
                continue
            with self.subTest(key=chr(k)):
                r = run("lr", keys=LOG + bytes([k]), input_text="a\n")
                self.assertEqual(r.rc, 0, r.describe())
                self.assertEqual(prompts_row(r), illegal.ljust(57))
                self.assertEqual(r.read(), "")
        for name, key in (("lower_z", b"z"), ("escape", ESC), ("digit", b"7")):
            with self.subTest(name):
                r = run("lr", keys=key, input_text="a\n")
                self.assertEqual(prompts_row(r), illegal.ljust(57))

    def test_upper_N_runs_to_the_end(self):
        r = run("lr", keys=b"N", input_text="a+b\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertEqual(stack_rows(r)[0][:10], b"working: 0")
        self.assertTrue(all(row.strip() == b"" for row in stack_rows(r)[1:]))
        # Nothing reaches the comments or output windows.
        top, left, rows, cols = inner(11, "comments")
        self.assertTrue(all(l.strip() == b"" for l in r.screen.region(top, left, rows, cols)))

    def test_x_shows_lexemes(self):
        # At the fetch of + the current lexeme is + and the previous one a.
        r = run("lr", keys=LOG + b" " * 4 + b"x", input_text="a+b\n")
        self.assertTrue(r.read().endswith("Read PLUS <+>\ncurrent  [+]\nprevious [a]\n"))
        top, left, rows, cols = inner(11, "comments")
        lines = [l.rstrip() for l in r.screen.region(top, left, rows, cols) if l.strip()]
        self.assertEqual(lines[-3:], [b"Read PLUS <+>", b"current [+]", b"previous [a]"])

    def test_abort_reads_end_of_input(self):
        r = run("lr", keys=LOG + b" " * 2 + b"a", input_text="a+b\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertTrue(r.read().endswith(
            "Read ID <a>\nShift ID (1)\nAdvance past ID\nRead _EOI_ <>\n"
            "Reduce by (5) e->ID\nCODE->t0 = _a\n\n    pop 1 item\n    push e (4)"
            "Reduce by (0) s->e\nProduction 0: no action\nAccept\n"), repr(r.read()))

    def test_abort_holds_when_run_without_log(self):
        # a, then x to stop the go mode it starts, then N: the run without a log still reads
        # only end of input, so its error is the last one shown and the ) is never read.
        r = run("lr", keys=b"axN", input_text="a+b*3\n)\n")
        self.assertEqual(r.rc, 0, r.describe())
        top, left, rows, cols = inner(11, "comments")
        lines = [l.rstrip() for l in r.screen.region(top, left, rows, cols) if l.strip()]
        self.assertEqual(lines, [b"Shift start state", b"ERROR, line 0 near <>", b"Unexpected _EOI_"])

    def test_lookahead_cut_to_20(self):
        word = "abcdefghijklmnopqrstuvwxyz"
        r = run("lr", keys=LOG + b" " * 2, input_text=word + "\n")
        self.assertEqual(r.screen.chars(23, 59, 79), b"ID abcdefghijklmnopq")
        self.assertIn("Read ID <%s>\n" % word, r.read())
        r = run("ll", keys=b" " * 2, input_text="abcdefghijklmnop;")
        self.assertEqual(r.screen.chars(23, 59, 79), b"NUM_OR_ID abcdefghij")

    def test_white_space_collapse(self):
        # The error heading spans the previous lexeme and the lookahead; the window shows
        # its white space collapsed and its newlines dropped, the log keeps it as it was.
        cases = [("blanks", "a   b;", "a b", "a   b"), ("newline_tab", "a\n\tb;", "a b",
                                                            "a\n\tb"),
                 ("newline", "a\nb;", "ab", "a\nb")]
        for name, text, shown, logged in cases:
            with self.subTest(name):
                r = run("ll", keys=LOG + b"g", input_text=text)
                self.assertEqual(r.rc, 0, r.describe())
                self.assertIn("ERROR, line 1 near <%s>\nUnexpected NUM_OR_ID\n" % logged,
                              r.read())
                top, left, rows, cols = inner(11, "comments")
                lines = [l.rstrip() for l in r.screen.region(top, left, rows, cols)]
                self.assertIn(b"ERROR, line 1 near <%s>" % shown.encode(), lines)
                i = lines.index(b"ERROR, line 1 near <%s>" % shown.encode())
                self.assertEqual(lines[i + 1], b"Unexpected NUM_OR_ID")


class GoMode(unittest.TestCase):

    def test_delay_replies(self):
        # A negative or non-numeric delay is 0: the run ends by itself. Any delay that is not
        # 0 would leave a pause waiting: its fourteen pauses of the reply -5 taken as 5 s
        # would outlast the run's time limit.
        for name, reply in (("negative", b"-5"), ("text", b"abc"), ("empty", b""),
                            ("zero", b"0")):
            with self.subTest(name):
                try:
                    r = run("lr", keys=LOG + b"d" + reply + ENTER + b"g", input_text="a+b\n",
                            timeout=60)
                except subprocess.TimeoutExpired:
                    self.fail("the run was still waiting after 60 s: the delay was not 0")
                self.assertTrue(r.read().endswith("Accept\n"))

    def test_positive_delay_waits(self):
        # Fourteen pauses follow the g command, each waiting 50 ms: a lower bound of the run's
        # time, which a slower machine only exceeds more.
        start = time.monotonic()
        r = run("lr", keys=LOG + b"d0.05\ng", input_text="a+b\n")
        self.assertTrue(r.read().endswith("Accept\n"))
        self.assertGreaterEqual(time.monotonic() - start, 14 * 0.05)

    def test_key_typed_ahead_stops_go_mode(self):
        # Go mode looks at the keyboard at every pause: a key already waiting stops the run
        # at the next one, whatever the delay; the key is not taken as a command.
        cases = [("delay_0", b""), ("short_delay", b"d0.01\n"),
                 ("huge_delay_clamped", b"d99999999999\n"), ("escape_key", b"")]
        for name, delay in cases:
            with self.subTest(name):
                key = ESC if name == "escape_key" else b"q"
                r = run("lr", keys=LOG + delay + b"g" + key, input_text="a+b\n", timeout=20)
                self.assertEqual(r.rc, 0, r.describe())
                self.assertEqual(r.read(), "Shift start state\n")
                self.assertEqual(prompts_row(r), PROMPT.ljust(57))

    def test_huge_negative_delay_is_zero(self):
        r = run("lr", keys=LOG + b"d-99999999999\ng", input_text="a+b\n", timeout=20)
        self.assertTrue(r.read().endswith("Accept\n"))

    def test_one_key_stops_delay_zero(self):
        d = tempfile.mkdtemp(prefix="e2e_")
        self.addCleanup(shutil.rmtree, d, True)
        with open(os.path.join(d, "in"), "w") as f:
            f.write("+".join(["abc*12"] * 120000) + "\n")
        env = dict(os.environ, PC_HEADLESS="1", PC_VIDEO_DUMP=os.path.join(d, ".video"))
        proc = subprocess.Popen([program("lr"), "in"], cwd=d, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            proc.stdin.write(b"l\nnng")
            proc.stdin.flush()
            # The run is under way once its log has had a first block on disk.
            log = os.path.join(d, "log")
            wait_until(lambda: os.path.exists(log) and os.path.getsize(log) >= 2000 or
                       proc.poll() is not None, "the log's first block")
            proc.stdin.write(b"k")
            proc.stdin.flush()
            # Stopped, the run waits at the command prompt; the end of the keys then ends it.
            wait_until(lambda: waiting_for_key(proc.pid, lambda: pipe_unread(proc.stdin.fileno()))
                       or proc.poll() is not None,
                       "the run to stop at the prompt")
            proc.stdin.close()
            rc = proc.wait(timeout=20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(rc, 0)
        with open(log) as f:
            text = f.read()
        loads = text.count(" = ")
        self.assertLess(loads, 240000, "the run was not stopped")
        self.assertTrue(text.endswith("\n\n"))
        with open(os.path.join(d, ".video"), "rb") as f:
            video = f.read()
        row = bytes(video[2 * (23 * 80 + c)] for c in range(1, 58))
        self.assertEqual(row, PROMPT.ljust(57))


class Breakpoints(unittest.TestCase):
    """Each kind stops a go-mode run; the log shows where."""

    CASES = [
        # name, program, input, breakpoint keys, extra g presses, end of log
        ("production_4", "lr", "a+b*3\n", b"p4\n", b"", "Reduce by (4) e->NUM\n"
         "CODE->t2 = 3\n\n"),
        ("production_8_ll", "ll", "a;", b"p8\n", b"", "Applying factor->NUM_OR_ID {6} \n"),
        ("input_line_2", "lr", THREE_LINES, b"l2\n", b"", "Read ID <b>\n"),
        ("input_0_is_end", "lr", "a+b*3\n", b"i0\n", b"", "Read _EOI_ <>\n"),
        ("input_name", "lr", "a+b*3\n", b"iSTAR\n", b"", "Read STAR <*>\n"),
        ("input_lexeme", "lr", "a+b*3\n", b"ib\n", b"", "Read ID <b>\n"),
        ("input_5_lexeme", "lr", "a+5*(b)\n", b"i5\n", b"", "Read NUM <5>\n"),
        ("stack_3_state", "lr", "a*(b)\n", b"s3\n", b"", "Shift LP (3)\n"),
        ("stack_symbol", "lr", "a+b\n", b"se\n", b"", "    push e (4)"),
        ("stack_3_ll_symbol_number", "ll", "a;", b"s3\n", b"", "push NUM_OR_ID\n"),
        ("stack_action_symbol", "ll", "a;", b"s{6}\n", b"", "push {6}\n"),
    ]

    def test_kinds(self):
        for name, prog, text, bp, more, tail in self.CASES:
            with self.subTest(name):
                r = run(prog, keys=LOG + b"b" + bp + b"g" + more, input_text=text)
                self.assertEqual(r.rc, 0, r.describe())
                log = r.read()
                self.assertTrue(log.endswith(tail), repr(log[-300:]))
                self.assertNotIn("Accept", log)
                self.assertEqual(prompts_row(r), PROMPT.ljust(57))

    # Single-stepped with a breakpoint set at the start: each firing adds one pause, so the
    # log at every number of steps shows where it fired. name, program, keys, trace, fires.
    STEPPED = [
        ("input_name_every_token", "lr", b"iID\n", "LR_ABC",
         lambda kind, text: kind == "read" and text.startswith("Read ID ")),
        ("input_3_token_number_and_lexeme", "lr", b"i3\n", "LR_ABC",
         lambda kind, text: text in ("Read PLUS <+>", "Read NUM <3>")),
        ("input_5_is_LP", "lr", b"i5\n", "LR_NESTED",
         lambda kind, text: text == "Read LP <(>"),
        ("production_stays_set", "lr", b"p5\n", "LR_ABC",
         lambda kind, text: kind == "production" and text.startswith("Reduce by (5)")),
        ("line_fires_once", "lr", b"l1\n", "LR_ABC", "first read"),
        ("ll_production", "ll", b"p8\n", "LL_A",
         lambda kind, text: kind == "production" and text.startswith("Applying factor")),
        ("ll_input_semi", "ll", b"iSEMI\n", "LL_A",
         lambda kind, text: text == "Read SEMI <;>"),
    ]

    def test_single_stepped(self):
        for name, prog, bp, trace_name, fires in self.STEPPED:
            trace = {"LR_ABC": LR_ABC, "LR_NESTED": LR_NESTED, "LL_A": LL_A}[trace_name]

            def replay(stop, fires=fires, trace=trace, prog=prog):
                if fires == "first read":
                    seen = []

                    def fires(kind, text):
                        if kind == "read" and not seen:
                            seen.append(text)
                            return True
                        return False
                model = Model(log={"comments": True, "pictures": None})
                if prog == "lr":
                    return lr_replay(model, trace, stop_after=stop, breaks=fires)
                return ll_replay(model, trace, LL_A_CODES, stop_after=stop, breaks=fires)

            total = replay(None).pauses
            for k in range(total + 1):
                with self.subTest(name, spaces=k):
                    r = run(prog, keys=LOG + b"b" + bp + b" " * k,
                            input_text="((a))\n" if trace_name == "LR_NESTED" else
                            ("a+b*3\n" if prog == "lr" else "a;"))
                    self.assertEqual(r.rc, 0, r.describe())
                    self.assertEqual(r.read(), replay(k).log)

    def test_case_sensitive(self):
        r = run("lr", keys=LOG + b"biStar\ng", input_text="a+b*3\n")
        self.assertTrue(r.read().endswith("Accept\n"))

    def test_stack_3_not_a_symbol(self):
        # lrexpr has no symbol named 3; a NUM of 3 reaches state 2, not 3.
        r = run("lr", keys=LOG + b"bs3\ng", input_text="3*3\n")
        self.assertTrue(r.read().endswith("Accept\n"))

    def test_line_below_current_fires_once(self):
        keys = LOG + b" " * 8 + b"bl1\n" + b"g"
        r = run("lr", keys=keys, input_text=THREE_LINES)
        self.assertTrue(r.read().endswith("Read ID <b>\nShift ID (1)\nAdvance past ID\n"
                                          "Read STAR <*>\n"), repr(r.read()[-200:]))
        r = run("lr", keys=LOG + b" " * 8 + b"bl1\n" + b"  " + b"bd", input_text=THREE_LINES)
        self.assertEqual([l.rstrip() for l in stack_rows(r)[:4]],
                         [b"Production = none", b"Stack      = none", b"Input      = none",
                          b"Input line = none"])

    def test_list_clear_and_refusals(self):
        long = b"q" * 40
        r = run("lr", keys=b"bp4\nbse\nbiSTAR\nbl7\nbd", input_text="a\n")
        self.assertEqual([l.rstrip() for l in stack_rows(r)[:4]],
                         [b"Production = 4", b"Stack      = e", b"Input      = STAR",
                          b"Input line = 7"])
        self.assertEqual(prompts_row(r).rstrip(), b" Press any key:")
        r = run("lr", keys=b"bp4\nbse\nbc" + b"bd", input_text="a\n")
        self.assertEqual([l.rstrip() for l in stack_rows(r)[:4]],
                         [b"Production = none", b"Stack      = none", b"Input      = none",
                          b"Input line = none"])
        r = run("lr", keys=b"bi" + long + b"\nbd", input_text="a\n")
        self.assertEqual(stack_rows(r)[2].rstrip(), b"Input      = " + b"q" * 33)
        cases = [("not_a_number", b"bpx\n", b"Must be a number, press any key to continue."),
                 ("empty_number", b"bp\n", b"Must be a number, press any key to continue."),
                 ("unknown_type", b"bz", b"Illegal command or type, Press any key.")]
        for name, keys, msg in cases:
            with self.subTest(name):
                r = run("lr", keys=keys, input_text="a\n")
                self.assertEqual(prompts_row(r), msg.ljust(57))
        r = run("lr", keys=b"b?", input_text="a\n")
        self.assertEqual(stack_rows(r)[0].rstrip(),
                         b"Select a breakpoint type (i,l,p,or s) or command (c or l):")
        self.assertEqual(prompts_row(r).rstrip(),
                         b"Enter breakpoint type or command, ESC aborts:")


class Files(unittest.TestCase):
    """Browse, input change and their failures."""

    def browse(self, s, numbers, lines, keys):
        """The stack window expected after browsing lines with the given page keys."""
        win = Win(s, 78)
        page, n, i = s - 1, 0, 0
        for key in [None] + list(keys):
            if key is not None:
                page = 1 if key == " " else s - 2
            for _ in range(max(page, 0)):
                if i >= len(lines):
                    break
                n += 1
                if numbers:
                    win.addstr("%3d:" % n)
                win.addstr(lines[i])
                i += 1
        return win.lines()

    def test_pages(self):
        ten = ["line %d\n" % i for i in range(1, 11)]
        thirty = ["line %d\n" % i for i in range(1, 31)]
        ask = b"ESC quits. Space scrolls 1 line. Enter for screenful"
        end = b"*** End of file. Press any key to continue ***"
        cases = [
            ("ten_lines_first_page", 11, True, ten, "", ask),
            ("ten_lines_then_end", 11, True, ten, " ", end),
            ("enter_gives_screenful", 11, True, thirty, "\n", ask),
            ("blank_one_line", 11, False, thirty, "  ", ask),
            ("enter_then_blank", 11, True, thirty, "\n ", ask),
            ("one_row_first_page_empty", 1, True, ["l1\n", "l2"], "", ask),
            ("one_row_blank_shows_one", 1, True, ["l1\n", "l2"], "  ", ask),
            ("one_row_end", 1, True, ["l1\n", "l2"], "   ", end),
        ]
        for name, s, numbers, lines, pages, msg in cases:
            with self.subTest(name):
                keys = b"f" + (b"y" if numbers else b"n") + b"page\n" + pages.encode()
                r = run("lr", args=["-s%d" % s], keys=keys, input_text="a\n",
                        files={"page": "".join(lines)})
                self.assertEqual(r.rc, 0, r.describe())
                self.assertEqual(prompts_row(r).rstrip(), msg)
                self.assertEqual(stack_rows(r, s), self.browse(s, numbers, lines, pages))

    def test_browse_reads_cr_lf_as_lf(self):
        # A CR LF pair is one line end, dropped before a long line is cut into pieces of 79; a
        # lone CR is a character: the window's carriage return ("ab", CR, "cd" shows "cd").
        lines = ["first\n", "x" * 79 + "\n", "y" * 78 + "\n", "z" * 100 + "\n", "ab\rcd\n",
                 "\n", "last"]
        pieces = ["first\n", "x" * 79, "\n", "y" * 78 + "\n", "z" * 79, "z" * 21 + "\n",
                  "ab\rcd\n", "\n", "last"]
        for numbers in (b"y", b"n"):
            with self.subTest(numbers=numbers):
                keys = b"f" + numbers + b"page\n"  # the end-of-file message then waits
                lf = run("lr", keys=keys, input_text="a\n", files={"page": "".join(lines)})
                crlf = run("lr", keys=keys, input_text="a\n",
                           files={"page": "".join(lines).replace("\n", "\r\n")})
                want = self.browse(11, numbers == b"y", pieces, "")
                self.assertEqual(stack_rows(lf), want)
                self.assertEqual(stack_rows(crlf), want)
                self.assertEqual(prompts_row(crlf).rstrip(),
                                 b"*** End of file. Press any key to continue ***")
                if numbers == b"n":
                    self.assertIn(b"cd" + b" " * 76, want)

    def test_console_as_input(self):
        # "/dev/tty" reads lines from the keys: a piped line feed ends a line as Enter does,
        # and Ctrl-Z at the start of a line ends the input.
        r = run("lr", args=["/dev/tty"], keys=b"n\nyn" + b"a+b\n" + b"\x1a")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertIn("CODE->t0 += t1\n", r.read())
        self.assertTrue(r.read().endswith("Accept\n"), repr(r.read()[-200:]))
        # The echo of a line stays in the prompts window: stopped while the lexer waits for a
        # line, the screen is the same with the line typed, but for the prompts row. The first
        # line ends the second pause's prompt line there; the second is what is typed after it.
        waiting = run("lr", args=["/dev/tty"], keys=b"  ")
        typed = run("lr", args=["/dev/tty"], keys=b"  a\n   zz")
        for row in range(25):
            if row != 23:
                self.assertEqual(typed.screen.chars(row), waiting.screen.chars(row), row)
        self.assertEqual(typed.screen.chars(23, 58), waiting.screen.chars(23, 58))
        self.assertEqual(prompts_row(typed), window_row(b"   zz"))

    def test_browse_escape_and_redraw(self):
        r = run("lr", keys=b"  fypage\n" + ESC, input_text="a\n",
                files={"page": "x\n" * 30})
        self.assertEqual(prompts_row(r).rstrip(),
                         b"*** End of file. Press any key to continue ***")
        r = run("lr", keys=b"  fypage\n" + ESC + b"z", input_text="a\n",
                files={"page": "x\n" * 30})
        self.assertEqual(stack_rows(r), stack_window([(0, "$", "<empty>")], 11))

    def test_directory_at_the_start_up_prompt(self):
        # Refused like a file that can't be opened; the question comes again.
        r = run("lr", keys=b".\n", files={"in": "a+b\n"})
        self.assertEqual(prompts_row(r), window_row(b"Can't open .. Press any key: "))
        r = run("lr", keys=b".\nz", files={"in": "a+b\n"})
        self.assertEqual(prompts_row(r), window_row(b"Input file name or ESC to exit: "))
        r = run("lr", keys=b".\nz" + b"in\n" + b"n\nyn", files={"in": "a+b\n"})
        self.assertEqual(r.rc, 0, r.describe())
        self.assertTrue(r.read().endswith("Accept\n"))

    def test_failures_keep_state(self):
        cases = [
            ("browse", b"fynofile\n", window_row(b"Can't open nofile Press any key: ")),
            ("log", b"lno/dir/log\n", window_row(b"Can't open no/dir/log Press any key: ")),
            ("input", b"inofile\n", window_row(b"Can't open nofile. Press any key: ")),
            # A directory (the run's own, ".") opens for reading on Linux, but is no file to
            # read or show.
            ("browse_directory", b"fy.\n", window_row(b"Can't open . Press any key: ")),
            ("input_directory", b"i.\n", window_row(b"Can't open .. Press any key: ")),
        ]
        for name, keys, row in cases:
            with self.subTest(name):
                r = run("lr", keys=keys, input_text="a\n")
                self.assertEqual(r.rc, 0, r.describe())
                self.assertEqual(prompts_row(r), row)
        # After a failed input change the old input goes on.
        for name in (b"nofile", b"."):
            with self.subTest(name):
                r = run("lr", keys=LOG + b"i" + name + b"\nzg", input_text="a+b\n")
                self.assertTrue(r.read().endswith("Accept\n"))
                self.assertIn("CODE->t1 = _b\n", r.read())
        # A log that cannot be opened stops logging to the old one.
        r = run("lr", keys=LOG + b" " + b"lno/dir/log\nzg", input_text="a+b\n")
        self.assertEqual(r.read(), "Shift start state\n")

    def test_input_change_goes_on_with_new_file(self):
        # Changed at the shift of +, before the next token is read: a+ then b*3 parse as
        # a+b*3 does.
        r = run("lr", keys=LOG + b" " * 7 + b"inext\ng", input_text="a+\n",
                files={"next": "b*3\n"})
        model = Model(log={"comments": True, "pictures": None})
        lr_replay(model, LR_ABC)
        self.assertEqual(r.read(), model.log)

    def test_startup_prompt(self):
        ask = b"Input file name or ESC to exit: "
        r = run("lr", keys=b"")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertEqual(prompts_row(r), ask.ljust(57))
        r = run("lr", keys=b"nofile\n")
        self.assertEqual(prompts_row(r), window_row(b"Can't open nofile. Press any key: "))
        r = run("lr", keys=b"\n")
        self.assertEqual(prompts_row(r), window_row(b"Can't open . Press any key: "))
        r = run("lr", keys=b"nofile\nzsrc\n", files={"src": "a\n"})
        self.assertEqual(prompts_row(r), PROMPT.ljust(57))
        r = run("lr", keys=b"src\n" + LOG + b"g", files={"src": "a\n"})
        self.assertTrue(r.read().endswith("Accept\n"))


if __name__ == "__main__":
    main()
