"""Traces through the built programs: the screen at every pause of a short parse, and the log
of the worked examples in each of the log's settings."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import (ENTER, Model, horizontal_picture, inner, ll_replay, lr_replay,  # noqa
                    main, run, vertical_picture, worked_trace)

PROMPT = b"Enter command (space to continue, ? for list): "

# Bottom-up trace of a+b*3 (comments and code lines, without their newlines).
LR_ABC = [("c" if channel == "comment" else channel, text)
          for channel, text, _ in worked_trace("lr_worked_trace.txt")]

# Bottom-up trace of a+b.
LR_AB = LR_ABC[:16] + [
    ("c", "Read _EOI_ <>"), ("c", "Reduce by (5) e->ID"), ("code", "t1 = _b"),
    ("c", "    pop 1 item"), ("c", "    push e (9)"), ("c", "Reduce by (1) e->e PLUS e"),
    ("code", "t0 += t1"), ("c", "    pop 3 items"), ("c", "    push e (4)"),
    ("c", "Reduce by (0) s->e"), ("c", "Production 0: no action"), ("c", "Accept"),
]

# Top-down trace of a; : its comments, and each code line with the number of comments before
# it (t0=a comes before comment 26).
LL_A, LL_A_CODES = [], []
for _channel, _text, _ in worked_trace("ll_worked_trace.txt"):
    if _channel == "comment":
        LL_A.append(_text)
    else:
        LL_A_CODES.append((len(LL_A), _text))

# Log settings: the keys that answer the log questions, and the model's view of them.
LOG_SETTINGS = [
    ("code_only", b"nn", {"comments": False, "pictures": None}),
    ("comments_no_pictures", b"yn", {"comments": True, "pictures": None}),
    ("enter_means_yes_vertical", ENTER + ENTER + b"n", {"comments": True, "pictures": "v"}),
    ("no_comments_vertical", b"nyn", {"comments": False, "pictures": "v"}),
    ("horizontal_all_rows", b"yyyyyy", {"comments": True, "pictures": (1, 1, 1)}),
    ("horizontal_parse_row", b"yyynyn", {"comments": True, "pictures": (1, 0, 0)}),
    ("horizontal_symbol_row", b"yyyynn", {"comments": True, "pictures": (0, 1, 0)}),
    ("horizontal_value_row", b"yyynny", {"comments": True, "pictures": (0, 0, 1)}),
    ("horizontal_no_rows", b"yyynnn", {"comments": True, "pictures": (0, 0, 0)}),
    ("upper_case_N_is_yes", b"NNNNNN", {"comments": True, "pictures": (1, 1, 1)}),
]


def last_line(screen, window, s=11):
    """The last non-blank line of a window, without trailing blanks."""
    top, left, rows, cols = inner(s, window)
    lines = [l.rstrip() for l in screen.region(top, left, rows, cols) if l.strip()]
    return lines[-1] if lines else b""


def cells_of(screen):
    return [list(screen.chars(r)) for r in range(25)]


def show_diff(expected, actual):
    lines = []
    for r in range(25):
        if expected[r] != actual[r]:
            lines.append("row %2d want %r\n       got  %r" % (r, bytes(expected[r]),
                                                              bytes(actual[r])))
    return "\n".join(lines)


class RoadOfOneToken(unittest.TestCase):
    """a+b single-stepped: the whole screen at each pause matches the replayed trace."""

    def test_screen_at_every_pause(self):
        for keys in range(0, 17):
            with self.subTest(spaces=keys):
                r = run("lr", keys=b" " * keys, input_text="a+b\n")
                self.assertEqual(r.rc, 0, r.describe())
                self.assertIsNotNone(r.screen, "no video dump")
                model = lr_replay(Model(), LR_AB, stop_after=keys)
                finished = keys >= 15
                want = model.screen(prompt=b"" if finished else PROMPT)
                got = cells_of(r.screen)
                self.assertEqual(want, got, "\n" + show_diff(want, got))

    def test_ll_screen_at_every_pause(self):
        total = ll_replay(Model(), LL_A, LL_A_CODES).pauses
        for keys in range(0, total + 1):
            with self.subTest(spaces=keys):
                r = run("ll", keys=b" " * keys, input_text="a;")
                self.assertEqual(r.rc, 0, r.describe())
                model = ll_replay(Model(), LL_A, LL_A_CODES, stop_after=keys)
                want = model.screen(prompt=b"" if keys >= total else PROMPT)
                got = cells_of(r.screen)
                self.assertEqual(want, got, "\n" + show_diff(want, got))

    def test_step_keys(self):
        # Space, CR and a pipe's LF each single-step once: the screen after a few steps is
        # the same whichever key made them.
        for key in (b" ", b"\r", b"\n"):
            for steps in (5, 15):
                with self.subTest(key=key, steps=steps):
                    r = run("lr", keys=key * steps, input_text="a+b\n")
                    self.assertEqual(r.rc, 0, r.describe())
                    model = lr_replay(Model(), LR_AB, stop_after=steps)
                    want = model.screen(prompt=b"" if steps >= 15 else PROMPT)
                    got = cells_of(r.screen)
                    self.assertEqual(want, got, "\n" + show_diff(want, got))

    def test_token_b_on_its_way(self):
        # Pause 9 is the fetch of b; pause 12 the pop after its reduction.
        r = run("lr", keys=b" " * 8, input_text="a+b\n")
        self.assertEqual(r.screen.chars(23, 59, 79), b"ID b".ljust(20))
        self.assertEqual(last_line(r.screen, "comments"), b"Read ID <b>")
        r = run("lr", keys=b" " * 11, input_text="a+b\n")
        self.assertEqual(last_line(r.screen, "output"), b"C\xb3t1 = _b")
        self.assertEqual(last_line(r.screen, "comments"), b" pop 1 item")
        r = run("lr", keys=b"l\nyn" + b" " * 11, input_text="a+b\n")
        self.assertTrue(r.read().endswith("Reduce by (5) e->ID\nCODE->t1 = _b\n\n"
                                          "    pop 1 item\n"), repr(r.read()))


class WorkedTraceLogs(unittest.TestCase):
    """The log of a+b*3 (lrexpr) and a; (llexpr) in every setting, in go mode and in
    noninteractive mode."""

    CASES = [("lr", "a+b*3\n"), ("ll", "a;")]

    def expected(self, prog, cfg):
        model = Model(log=cfg)
        if prog == "lr":
            lr_replay(model, LR_ABC)
        else:
            ll_replay(model, LL_A, LL_A_CODES)
        return model.log

    def test_settings(self):
        for prog, text in self.CASES:
            for name, answers, cfg in LOG_SETTINGS:
                for mode, lead, tail in (("go", b"l", b"g"), ("noninteractive", b"n", b"")):
                    with self.subTest(prog=prog, setting=name, mode=mode):
                        r = run(prog, keys=lead + ENTER + answers + tail, input_text=text)
                        self.assertEqual(r.rc, 0, r.describe())
                        self.assertEqual(r.read(), self.expected(prog, cfg))

    def test_named_log_file(self):
        r = run("ll", keys=b"l" + b"trace.txt\nyn" + b"g", input_text="a;")
        self.assertEqual(r.read("trace.txt"),
                         self.expected("ll", {"comments": True, "pictures": None}))
        self.assertFalse(r.exists("log"))

    def test_log_replaced_not_appended(self):
        r = run("lr", keys=b"l\nnng", input_text="a+b*3\n", files={"log": "old contents\n"})
        self.assertEqual(r.read(), self.expected("lr", {"comments": False, "pictures": None}))

    def test_N_detaches_the_log(self):
        # One step is logged, then N leaves the rest of the run unlogged.
        r = run("lr", keys=b"l\nyn" + b" " + b"N", input_text="a+b*3\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertEqual(r.read(), "Shift start state\n")
        r = run("lr", keys=b"N", input_text="a+b*3\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertFalse(r.exists("log"))

    def test_second_log_gets_the_rest(self):
        # A new log from the l command takes over; the first receives nothing more.
        r = run("lr", keys=b"l\nyn" + b" " + b"l" + b"two\nnn" + b"g", input_text="a+b*3\n")
        self.assertEqual(r.read("log"), "Shift start state\n")
        want = "".join("CODE->%s\n\n" % t for c, t in LR_ABC if c == "code")
        self.assertEqual(r.read("two"), want)


class FailedParseLogs(unittest.TestCase):
    """Logs of parses that fail, with the empty-stack pictures."""

    def test_lr_empty_input_vertical(self):
        r = run("lr", keys=b"n\nyyn", input_text="  \n\n")
        self.assertEqual(r.rc, 0, r.describe())
        one = [(0, "$", "<empty>")]
        vp = vertical_picture
        want = ("Shift start state\n" + vp(one) +
                "CODE->public word t0, t1, t2, t3;\n\n" +
                "CODE->public word t4, t5, t6, t7;\n\n" +
                "Read _EOI_ <>\n" + "ERROR, line 0 near <>\n" + "Unexpected _EOI_\n" +
                vp(one) + "Popping $ from state stack\n" + vp([]) +
                "Restoring state stack." + vp(one) + "discarding _EOI_\n" +
                "Advance past _EOI_\n" + "Read _EOI_ <>\n" + "Error recovery failed\n")
        self.assertEqual(r.read(), want)

    def test_lr_empty_input_horizontal(self):
        r = run("lr", keys=b"n\nyyyyyy", input_text="\n")
        log = r.read()
        self.assertIn("Popping $ from state stack\n*** Stack empty ***\n", log)
        self.assertIn("Unexpected _EOI_\n" + horizontal_picture([(0, "$", "<empty>")], 1, 1, 1),
                      log)
        self.assertIn("   PARSE  0       \n   SYMBOL $       \n   ATTRIB <empty> \n", log)

    def test_error_heading_only_with_comments(self):
        # With comment logging off only the message of an error reaches the log.
        r = run("lr", keys=b"n\nnn", input_text="a+*b\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertIn("Unexpected STAR\n", r.read())
        self.assertNotIn("ERROR", r.read())
        self.assertTrue(r.read().endswith("CODE->t0 *= t1\n\n"), repr(r.read()))
        r = run("lr", keys=b"n\nyn", input_text="a+*b\n")
        self.assertIn("Read STAR <*>\nERROR, line 1 near <*>\nUnexpected STAR\n"
                      "Popping PLUS from state stack\nError recovery successful\n"
                      "Shift STAR (7)\n", r.read())

    def test_noninteractive_error_still_shown(self):
        # Noninteractive windows receive nothing but the error report.
        r = run("lr", keys=b"n\nyn", input_text="a+*b\n")
        self.assertEqual(r.rc, 0, r.describe())
        for window, want in (("comments", [b"ERROR, line 1 near <*>", b"Unexpected STAR"]),
                             ("output", []), ("lookahead", [])):
            with self.subTest(window):
                top, left, rows, cols = inner(11, window)
                lines = [l.rstrip() for l in r.screen.region(top, left, rows, cols)
                         if l.strip()]
                self.assertEqual(lines, want)

    def test_ll_stack_empties_at_the_end(self):
        r = run("ll", keys=b"n\nyyyyyy", input_text="")
        self.assertEqual(r.read(),
                         "push stmt\n   PARSE  256             \n   SYMBOL stmt            \n"
                         "   ATTRIB [(null),(null)] \n"
                         "Read _EOI_ <>\nApplying stmt->\npop stmt\n*** Stack empty ***\n")


if __name__ == "__main__":
    main()
