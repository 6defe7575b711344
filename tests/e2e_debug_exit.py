"""How the programs end: exit statuses, messages, and stopping a long noninteractive run."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import CTRL_C, ESC, inner, main, program, run  # noqa: E402

NONINTERACTIVE = b"n\nyn"   # log with comments, no pictures, then run to the end


def nest(n, leaf="a", tail=""):
    return "(" * n + leaf + ")" * n + tail


class ExitStatus(unittest.TestCase):

    CASES = [
        # name, program, args, input, keys, status, text the log ends with (or None)
        ("accepted_lr", "lr", [], "a+b*3\n", NONINTERACTIVE, 0, "Accept\n"),
        ("failed_lr", "lr", [], "a+\n", NONINTERACTIVE, 0, "Error recovery successful\n"),
        ("accepted_ll", "ll", [], "a;b;", NONINTERACTIVE, 0, "pop stmt\n"),
        ("failed_ll", "ll", [], "(a;", NONINTERACTIVE, 0, "Read _EOI_ <>\n"),
        ("quit", "lr", [], "a\n", b"q", 0, None),
        ("quit_mid_parse", "lr", [], "a\n", b"   q", 0, None),
        ("ctrl_c_at_command", "lr", [], "a\n", b"  " + CTRL_C, 0, None),
        ("ctrl_c_in_line_reply", "lr", [], "a\n", b"dab" + CTRL_C, 0, None),
        ("ctrl_c_in_go_mode", "lr", [], "a+b\n", b"l\nyng" + CTRL_C, 0,
         "Shift start state\n"),
        ("escape_at_startup", "lr", None, None, ESC, 0, None),
        ("escape_at_startup_ll", "ll", None, None, ESC, 0, None),
        ("keys_end_at_command", "ll", [], "a;", b"", 0, None),
        ("keys_end_at_line_reply", "lr", [], "a\n", b"dab", 0, None),
        ("keys_end_at_log_question", "lr", [], "a\n", b"l\ny", 0, None),
        ("keys_end_at_startup", "lr", None, None, b"fi", 0, None),
        ("eight_temporaries", "lr", [], "a+(b+(c+(d+(e+(f+(g+h))))))\n", NONINTERACTIVE, 0,
         "Accept\n"),
        ("ninth_temporary", "lr", [], "a+(b+(c+(d+(e+(f+(g+(h+i)))))))\n", NONINTERACTIVE, 1,
         "Reduce by (5) e->ID\nERROR, line 1 near <i>\nExpression too complex\n"),
        ("lr_61_parentheses", "lr", [], nest(61) + "\n", NONINTERACTIVE, 0, "Accept\n"),
        ("ll_40_parentheses", "ll", [], nest(40, tail=";"), NONINTERACTIVE, 0, "pop stmt\n"),
        ("ll_41_parentheses", "ll", [], nest(41, tail=";"), NONINTERACTIVE, 1,
         "Stack overflow\n"),
    ]

    def test_cases(self):
        for name, prog, args, text, keys, status, tail in self.CASES:
            with self.subTest(name):
                r = run(prog, args=args or [], keys=keys, input_text=text)
                self.assertEqual(r.rc, status, r.describe())
                self.assertEqual(r.stdout, b"")
                if tail is not None:
                    self.assertTrue(r.read().endswith(tail), repr(r.read()[-300:]))

    def test_lr_stack_overflow(self):
        r = run("lr", keys=NONINTERACTIVE, input_text=nest(62) + "\n")
        self.assertNotEqual(r.rc, 0, r.describe())
        self.assertIn(b"Stack overflow", r.stderr)
        # The shift of the closing parenthesis would take the 65th entry.
        self.assertTrue(r.read().endswith("    pop 1 item\n    push e (5)"),
                        repr(r.read()[-200:]))

    def test_fatal_status_whatever_the_streams(self):
        # No C library call of the program failed before lrexpr's overflow, so its status is 1
        # (llexpr's is always 1) whether standard input and output are files, pipes or
        # /dev/null: what the platform probes on them (a terminal?) is no failure of the
        # program's. Standard input /dev/null gives no keys: the run ends at the first prompt.
        inputs = {"lr": nest(62) + "\n", "ll": nest(41, tail=";")}
        with tempfile.TemporaryDirectory(prefix="e2e_fatal_") as d:
            keys = os.path.join(d, "keys")
            with open(keys, "wb") as f:
                f.write(b"N")
            env = dict(os.environ, PC_HEADLESS="1")
            for prog, text in inputs.items():
                path = os.path.join(d, prog + ".in")
                with open(path, "w") as f:
                    f.write(text)
                for stdin in ("file", "pipe"):
                    for stdout in ("file", "pipe", "null"):
                        with self.subTest(prog=prog, stdin=stdin, stdout=stdout), \
                                open(keys, "rb") as key_file, \
                                open(os.path.join(d, "out"), "wb") as out_file:
                            proc = subprocess.run(
                                [program(prog), path], cwd=d, env=env, timeout=30,
                                **({"stdin": key_file} if stdin == "file" else {"input": b"N"}),
                                stdout={"file": out_file, "pipe": subprocess.PIPE,
                                        "null": subprocess.DEVNULL}[stdout],
                                stderr=subprocess.PIPE)
                            self.assertEqual(proc.returncode, 1, proc.stderr)
                            if prog == "lr":  # llexpr reports it as a syntax error
                                self.assertEqual(proc.stderr, b"Stack overflow\n")

    def test_unopenable_file(self):
        r = run("lr", args=["missing"], keys=b" ")
        self.assertEqual(r.rc, 1)
        self.assertEqual(r.stderr, b"missing: No such file or directory\n")
        self.assertEqual(r.stdout, b"")
        if r.video is not None:
            self.assertNotIn(bytes([218]), r.video[::2], "the screen was drawn")
        r = run("ll", args=["-s5", "missing", "more"], keys=b" ")
        self.assertEqual((r.rc, r.stderr), (1, b"missing: No such file or directory\n"))
        r = run("lr", args=["-s", "15"], keys=b" ")
        self.assertEqual((r.rc, r.stderr), (1, b"15: No such file or directory\n"))
        # A directory opens for reading on Linux, but is no input file.
        for prog in ("lr", "ll"):
            with self.subTest(prog):
                r = run(prog, args=["."], keys=b" ")
                self.assertEqual((r.rc, r.stderr, r.stdout), (1, b".: Is a directory\n", b""))
                if r.video is not None:
                    self.assertNotIn(bytes([218]), r.video[::2], "the screen was drawn")

    def test_quit_leaves_the_screen(self):
        r = run("lr", keys=b"   q", input_text="a\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertEqual(r.screen.chars(0, 36, 43), b"[stack]")
        self.assertEqual(r.screen.chars(23, 59, 64), b"ID a ")


class LongRun(unittest.TestCase):
    """A run of a few MB in noninteractive mode counts its progress and stops cleanly at a
    Ctrl-C typed ahead."""

    def test_ctrl_c_stops_noninteractive_run(self):
        operands = 400000
        text = "+".join(["abc*12"] * (operands // 2)) + "\n"     # about 2.8 MB
        r = run("lr", keys=b"n\nnn" + CTRL_C, input_text=text, timeout=120)
        self.assertEqual(r.rc, 0, r.describe())
        log = r.read()
        blocks = log.split("\n\n")
        self.assertEqual(blocks[-1], "", "the log does not end with a complete code line")
        pattern = re.compile(r"^CODE->(public word t\d, t\d, t\d, t\d;|t\d = (_abc|12)|"
                             r"t\d (\+|\*)= t\d)$")
        for b in blocks[:-1]:
            self.assertRegex(b, pattern)
        self.assertLess(log.count(" = "), operands, "Ctrl-C did not stop the run")
        top, left, rows, cols = inner(11, "stack")
        row = r.screen.chars(top, left, left + cols).decode("latin-1")
        m = re.match(r"working: (\d+)\s*$", row)
        self.assertIsNotNone(m, repr(row))
        self.assertEqual(int(m.group(1)) % 25, 0)

    def test_noninteractive_to_the_end(self):
        text = "+".join(["x"] * 2000) + "\n"
        r = run("lr", keys=b"n\nnn", input_text=text, timeout=120)
        self.assertEqual(r.rc, 0, r.describe())
        self.assertEqual(r.read().count(" = _x"), 2000)
        row = r.screen.chars(1, 1, 79).decode("latin-1").rstrip()
        self.assertRegex(row, r"^working: \d+$")


if __name__ == "__main__":
    main()
