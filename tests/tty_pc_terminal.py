"""The emulated PC on a real terminal: screen_demo in a detached tmux pane of 80x25 and 80x24,
TERM=xterm-256color, a UTF-8 locale, not headless. Windows and box lines on the screen, keys
and function keys decoded, Ctrl-C, the terminal's modes and the last screen after the end,
the terminal put back after SIGTERM and SIGSEGV, and an unknown terminal type refused."""
import os
import shlex
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from e2elib import main  # noqa: E402
from ttylib import Pane as TmuxPane, has, require_tmux  # noqa: E402

BIN_DIR = os.environ.get("TEST_BIN_DIR", os.path.join(HERE, "..", "build", "tests"))
DEMO = os.path.join(BIN_DIR, "screen_demo")


class Pane(TmuxPane):
    """screen_demo recording its keys to a file, its errors to another."""

    file_errors = "replace"

    def __init__(self, rows, term="xterm-256color"):
        super().__init__("pc")
        self.start(rows, "%s record 2> err" % shlex.quote(DEMO), term)

    def pid(self):
        record = self.wait_file("record", "pid ")
        return int(record.split()[1])


class RealTerminal(unittest.TestCase):

    def start(self, rows, term="xterm-256color"):
        pane = Pane(rows, term)
        self.addCleanup(pane.close)
        return pane

    def started(self, rows):
        pane = self.start(rows)
        lines = pane.wait_for(has("cbreak: keys echoed"))
        self.assertIsNotNone(lines, "the demo did not draw:\n" + "\n".join(pane.screen()))
        # The prompt can show before the rest of the frames have reached the pane: the screen
        # is read once the demo waits for its first key.
        return pane, pane.settled(pid=pane.pid())

    def check_ended(self, pane, status):
        lines = pane.wait_for(has("DONE"))
        self.assertIsNotNone(lines, "the demo did not end:\n" + "\n".join(pane.screen()))
        got = pane.file("status").strip()
        if status == 139 and "Sanitizer:DEADLYSIGNAL" in pane.file("err"):
            status = 1  # a sanitizer's handler was the one before ours: it reports, exits 1
        self.assertEqual(got, str(status), pane.file("err"))
        self.assertEqual(pane.file("before"), pane.file("after"), "terminal modes changed")
        self.assertEqual(pane.flag("alternate_on"), "0", "still on the alternate screen")
        self.assertEqual(pane.flag("cursor_flag"), "1", "cursor left hidden")
        return lines

    def test_windows_keys_and_last_screen(self):
        for rows in (25, 24):
            with self.subTest(rows=rows):
                pane, lines = self.started(rows)
                self.assertEqual(len([l for l in lines if l]), rows)
                self.assertTrue(lines[0].startswith("┌─[keys]" + "─" * 30), lines[0])
                self.assertTrue(lines[0].endswith("┐┌─[lines]" + "─" * 30 + "┐"), lines[0])
                self.assertEqual(lines[1], "│" + " " * 38 + "││── box │ lines ──" + " " * 21 + "│")
                self.assertTrue(lines[12].startswith("┌─[log]"), lines[12])
                if rows == 25:
                    self.assertEqual(lines[24], "└" + "─" * 78 + "┘")
                else:
                    self.assertTrue(lines[23].startswith("│") and lines[23].endswith("│"), lines[23])
                pane.keys("a", "F1", "Up", "Left", "End", "F12", "Escape", "C-Space", "é",
                          "BSpace", "C-s", "Enter")
                self.assertIsNotNone(pane.wait_for(has("key 10")), "\n".join(pane.screen()))
                pane.keys("x", "y", "BSpace", "z", "Enter")
                lines = self.check_ended(pane, 0)
                self.assertEqual(pane.file("record").split("\n")[1:],
                                 ["key 97", "key -197", "key -184", "key -181", "key -177",
                                  "key -122", "key 27", "key -253", "key 130", "key 8",
                                  "key 19", "key 10", "line xz", "done", ""])
                # The last screen stays on the main screen, the shell's output below it.
                history = pane.screen(history=True)
                at = max(i for i, l in enumerate(history) if "[log]" in l)
                self.assertTrue(any("line [xz]" in l for l in history[at:]), "\n".join(history))
                self.assertTrue(any("[keys]" in l for l in history), "last screen not kept")

    def test_ctrl_c_ends_through_the_programs_handler(self):
        for rows in (25, 24):
            with self.subTest(rows=rows):
                pane, _ = self.started(rows)
                pane.keys("b", "C-c")
                self.check_ended(pane, 0)
                self.assertIn("key 98\ninterrupt\n", pane.file("record"))

    def test_killed_terminal_restored(self):
        cases = [("SIGTERM", lambda p: os.kill(p.pid(), 15), 143),
                 ("SIGSEGV sent", lambda p: os.kill(p.pid(), 11), 139),
                 ("SIGSEGV fault", lambda p: p.keys("!"), 139)]
        for name, kill, status in cases:
            with self.subTest(name):
                pane, _ = self.started(25)
                kill(pane)
                self.check_ended(pane, status)

    def test_unusable_terminal_types(self):
        # Refused before anything is sent: one line on standard error naming the type.
        for term, message in [("nosuchterm", 'unknown terminal type "nosuchterm"'),
                              ("dumb", 'terminal type "dumb" (TERM) cannot move the cursor')]:
            with self.subTest(term):
                pane = self.start(25, term=term)
                self.assertIsNotNone(pane.wait_for(has("DONE")), "\n".join(pane.screen()))
                self.assertEqual(pane.file("status").strip(), "1")
                err = pane.file("err")
                self.assertIn(message, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertEqual(pane.file("before"), pane.file("after"))
                self.assertEqual([l for l in pane.screen(history=True) if l], ["DONE"],
                                 "terminal touched")
                self.assertEqual(pane.file("record"), "pid %d\n" % pane.pid())

if __name__ == "__main__":
    require_tmux()
    if not os.path.exists(DEMO):
        print("screen_demo not found at %s (set TEST_BIN_DIR)" % DEMO)
        sys.exit(1)
    main()
