"""Edges a user meets that the broader tests pass over: a stack picture past its 99th item, a
page's input above byte 127, the table cell of error recovery, and Ctrl-C in go mode while
the input is a FIFO whose writer says nothing."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import CTRL_C, main, pipe_unread, program, run, wait_until, waiting_for_input  # noqa: E402

HANG_LIMIT = 60     # seconds after Ctrl-C: the run counts as hung


def page_data(r, name="p.html"):
    with open(r.path(name), encoding="utf-8") as f:
        page = f.read()
    m = re.search(r'<script id="run-data" type="application/json">(.*?)</script>', page, re.S)
    return json.loads(m.group(1))


class Edges(unittest.TestCase):

    def test_vertical_picture_numbers_items_past_99(self):
        # 34 nested parentheses take llexpr's stack past 100 items: each has its whole number.
        r = run("ll", keys=b"n\nyyn", input_text="(" * 34 + "a" + ")" * 34 + ";\n")
        self.assertEqual(r.rc, 0, r.describe())
        numbers = [l.split("|")[0] for l in r.read("log").splitlines() if re.match(r"^ *\d+\|", l)]
        self.assertIn("100", numbers)
        self.assertEqual(max(int(n) for n in numbers), len(set(numbers)) - 1)

    def test_page_input_above_byte_127(self):
        # Byte 0xE9 is é (U+00E9) in the page's input text, as the lexer skips it.
        r = run("lr", ["--batch", "--html=p.html"], input_text=b"a\xe9+b\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertEqual(page_data(r)["input"], "a\u00e9+b\n")

    def test_no_table_cell_while_the_state_stack_is_restored(self):
        r = run("lr", ["--batch", "--html=p.html"], input_text="a)b+c\n")
        steps = [s for s in page_data(r)["steps"] if "Restoring state stack." in s["comments"]]
        self.assertEqual(len(steps), 1)
        self.assertIsNone(steps[0]["cell"])

    def test_ctrl_c_in_go_mode_on_a_silent_fifo(self):
        # The FIFO has a writer that writes nothing: the run waits for input in go mode until
        # the piped Ctrl-C, which ends it.
        for prog in ("lr", "ll"):
            with self.subTest(prog):
                d = tempfile.mkdtemp(prefix="e2e_edges_")
                try:
                    fifo = os.path.join(d, "fifo")
                    os.mkfifo(fifo)
                    w = os.open(fifo, os.O_RDWR)
                    try:
                        env = dict(os.environ, PC_HEADLESS="1")
                        p = subprocess.Popen([program(prog), "fifo"], cwd=d, env=env, stdin=subprocess.PIPE,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                        p.stdin.write(b"g")
                        p.stdin.flush()
                        # Once g is read, the wait for the FIFO is go mode's.
                        wait_until(lambda: waiting_for_input(p.pid, lambda: pipe_unread(p.stdin.fileno())),
                                   "the wait for the FIFO")
                        # The FIFO never gives a byte: only the Ctrl-C can end the run.
                        p.stdin.write(CTRL_C)
                        p.stdin.flush()
                        try:
                            err = p.communicate(timeout=HANG_LIMIT)[1]
                        except subprocess.TimeoutExpired:
                            p.kill()
                            p.communicate()
                            self.fail("Ctrl-C did not end the run")
                        self.assertEqual(p.returncode, 0, err)
                    finally:
                        os.close(w)
                finally:
                    shutil.rmtree(d, True)


if __name__ == "__main__":
    main()
