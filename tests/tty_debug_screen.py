"""lrexpr on a real terminal: a detached tmux pane of 80x25 and of 80x24, TERM=xterm-256color,
a UTF-8 locale, not headless. The screen as a person sees it, keys, go mode, Ctrl-C, and the
terminal's modes and the last screen after the program ends."""
import os
import shlex
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, program, wait_until  # noqa: E402
from ttylib import Pane as TmuxPane, has, require_tmux  # noqa: E402

PROMPT = "Enter command (space to continue, ? for list):"


def framed_with_prompt(rows):
    """Whether a screen read from tmux is drawn whole: the five boxes' titles and lower border
    and the prompt (tmux may show a screen part drawn)."""
    return lambda ls: ("[stack]" in ls[0] and "[output]" in ls[12] and "[lookahead]" in ls[22] and
                       ls[23].startswith("│" + PROMPT) and (rows != 25 or ls[24].startswith("└")))


class Pane(TmuxPane):
    """lrexpr run on a file of input text, writing its video memory at exit."""

    history = 200

    def __init__(self, rows, text, cols=80, quiet=False, term="xterm-256color", before="",
                 args="in", files=None):
        """before: shell commands run first in the pane; args: the program's arguments and
        redirections (shell text); files: further files of the run's directory."""
        super().__init__("lr")
        for name, content in dict(files or {}, **{"in": text}).items():
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(content)
        command = "PC_VIDEO_DUMP=video %s %s" % (shlex.quote(program("lr")), args)
        self.start(rows, command, term=term, cols=cols, quiet=quiet, before=before)
        self.tmux("resize-window", "-t", "main", "-x", str(cols), "-y", str(rows), check=False)

    def program_pid(self):
        """The program's process: the child of the pane's shell once it runs lrexpr (until
        then the shell may have no child, or stty, or env before it starts the program)."""
        shell = self.flag("pane_pid")
        exe = os.path.realpath(program("lr"))
        found = []

        def started():
            try:
                with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
                    children = f.read().split()
                found[:] = [int(c) for c in children if os.path.realpath("/proc/%s/exe" % c) == exe]
            except OSError:  # the shell or its child has ended meanwhile
                pass
            return found
        wait_until(started, "lrexpr to start in the pane")
        return found[0]

    def video_lines(self):
        """Video memory written at exit, as the lines a UTF-8 terminal shows."""
        with open(os.path.join(self.dir, "video"), "rb") as f:
            data = f.read()
        return [bytes(data[2 * (r * 80 + c)] for c in range(80)).decode("cp437").rstrip()
                for r in range(25)]


class RealTerminal(unittest.TestCase):

    def run_pane(self, rows, text):
        pane = Pane(rows, text)
        self.addCleanup(pane.close)
        return pane

    def check_ended(self, pane):
        lines = pane.wait_for(has("DONE"))
        self.assertIsNotNone(lines, "the program did not end:\n" + "\n".join(pane.screen()))
        self.assertEqual(pane.file("status").strip(), "0")
        self.assertEqual(pane.file("before"), pane.file("after"), "terminal modes changed")
        return lines

    def test_start_up_step_help_and_end(self):
        for rows in (25, 24):
            with self.subTest(rows=rows):
                pane = self.run_pane(rows, "a+b\n")
                lines = pane.wait_for(framed_with_prompt(rows))
                self.assertIsNotNone(lines, "\n".join(pane.screen()))
                self.assertTrue(lines[0].startswith("┌" + "─" * 35 + "[stack]"), lines[0])
                self.assertTrue(lines[0].endswith("┐"), lines[0])
                self.assertIn("[comments]", lines[12])
                self.assertIn("[output]", lines[12])
                self.assertIn("[prompts]", lines[22])
                self.assertIn("[lookahead]", lines[22])
                self.assertTrue(lines[23].startswith("│" + PROMPT), lines[23])
                if rows == 25:
                    self.assertTrue(lines[24].startswith("└"), lines[24])
                # Help in the stack window, then back.
                pane.keys("?")
                # Drawn a line at a time, and shown as it goes: waited for to its last line.
                lines = pane.wait_for(lambda ls: "Space or Enter to single step" in ls[8])
                self.assertIsNotNone(lines, "\n".join(pane.screen()))
                self.assertIn("a  (a)bort parse by reading EOI", lines[1])
                pane.keys("z")
                self.assertIsNotNone(pane.wait_for(
                    lambda ls: not any("(a)bort" in l for l in ls)))
                # Single steps to the end; the shift of a shows in the lookahead window.
                for i in range(15):
                    pane.keys("Space")
                    if i == 1:
                        self.assertIsNotNone(pane.wait_for(has("ID a")))
                self.check_ended(pane)
                # The last screen is printed again on the main screen, above the shell's
                # output; its first lines may have scrolled into the history.
                lines = pane.screen(history=True)
                self.assertTrue(any("t0 += t1" in l for l in lines), "\n".join(lines))
                for title in ("[stack]", "[comments]", "[prompts]"):
                    self.assertTrue(any(title in l for l in lines), "last screen not kept")

    def test_pane_shows_video_memory(self):
        # Stopped part way, the terminal shows exactly the emulated screen; quitting adds
        # only the echo of its key, so the dump written at exit is that screen.
        for rows in (25, 24):
            with self.subTest(rows=rows):
                pane = self.run_pane(rows, "+".join(["x"] * 40) + "\n")
                self.assertIsNotNone(pane.wait_for(has(PROMPT)))
                pid = pane.program_pid()
                pane.settled(pid=pid)
                pane.step(pid, *["Space"] * 30)
                shown = [l.rstrip() for l in pane.settled(pid=pid)[:rows]]
                pane.keys("q")
                self.check_ended(pane)
                # The q is echoed after the prompt before the program ends.
                col = 1 + len(PROMPT) + 1
                shown[23] = shown[23][:col] + "q" + shown[23][col + 1:]
                self.assertEqual(shown, pane.video_lines()[:rows])

    def test_go_mode_stopped_by_a_key_then_ctrl_c(self):
        for rows in (25, 24):
            with self.subTest(rows=rows):
                pane = self.run_pane(rows, "+".join(["x"] * 400) + "\n")
                self.assertIsNotNone(pane.wait_for(has(PROMPT)))
                pane.keys("d")
                self.assertIsNotNone(pane.wait_for(has("Delay time")))
                pane.keys("0.02", "Enter", "g")
                # The run goes on by itself: tokens advance without keys.
                self.assertIsNotNone(pane.wait_for(has("Advance past")))
                pane.keys("k")
                lines = pane.wait_for(lambda ls: ls[23].startswith("│" + PROMPT))
                self.assertIsNotNone(lines, "\n".join(pane.screen()))
                # Stopped: the program waits for a key, and the screen no longer changes.
                before = pane.settled(pid=pane.program_pid())[:22]
                self.assertEqual(before, pane.screen()[:22], "still running")
                pane.keys("C-c")
                self.check_ended(pane)


class Edges(unittest.TestCase):
    """The ends of a run and terminals the program can't use."""

    def run_pane(self, rows, text, **kw):
        pane = Pane(rows, text, **kw)
        self.addCleanup(pane.close)
        return pane

    def test_last_screen_stays_in_place(self):
        # The shell has written two lines before the program starts; after it ends, rows 0 to
        # 24 are its last screen and the cursor is at row 24, column 0: nothing scrolled.
        # SIGTERM and SIGHUP from outside shut down as Ctrl-C does, with their own status.
        ends = [("q", ["q"], None, "0"), ("ctrl_c", ["C-c"], None, "0"),
                ("end_of_parse", ["g"], None, "0"), ("sigterm", [], signal.SIGTERM, "143"),
                ("sighup", [], signal.SIGHUP, "129")]
        for name, keys, sig, status in ends:
            with self.subTest(name):
                pane = self.run_pane(25, "a+b\n", quiet=True, before="printf 'old\\nold\\n'; ")
                self.assertIsNotNone(pane.wait_for(has(PROMPT)), "\n".join(pane.screen()))
                shown = pane.settled(pid=pane.program_pid())[:23]
                if keys:
                    pane.keys(*keys)
                if sig:
                    os.kill(pane.program_pid(), sig)
                self.assertEqual(pane.ended(), status, "\n".join(pane.screen()))
                after = [l.rstrip() for l in pane.screen()[:25]]
                self.assertEqual(after, pane.video_lines())
                if name != "end_of_parse":
                    self.assertEqual([l.rstrip() for l in shown], after[:23])
                self.assertEqual(pane.cursor(), (24, 0))
                self.assertEqual(pane.file("before"), pane.file("after"), "terminal modes changed")

    def test_too_small_a_terminal_shows_a_notice_until_resized(self):
        pane = self.run_pane(20, "a+b\n", cols=60)
        notice = "needs a terminal of at least 80 columns and 24 rows"
        lines = pane.wait_for(has("lrexpr " + notice[:30]))
        self.assertIsNotNone(lines, "\n".join(pane.screen()))
        self.assertTrue(any("this one has 60 columns and 20 rows" in l for l in lines), lines)
        pane.tmux("resize-window", "-t", "main", "-x", "70", "-y", "30")
        self.assertIsNotNone(pane.wait_for(has("this one has 70 columns and 30 rows")))
        pane.tmux("resize-window", "-t", "main", "-x", "80", "-y", "25")
        lines = pane.wait_for(framed_with_prompt(25))
        self.assertIsNotNone(lines, "\n".join(pane.screen()))
        self.assertFalse(any(notice in l for l in lines), "notice left on the screen")
        self.assertTrue(lines[0].startswith("┌" + "─" * 35 + "[stack]"), lines[0])
        self.assertTrue(lines[24].startswith("└"), lines[24])
        pane.keys("q")
        self.assertEqual(pane.ended(), "0")
        self.assertEqual(pane.file("before"), pane.file("after"), "terminal modes changed")

    def test_console_input_echoes_in_the_prompts_window(self):
        # "/dev/tty" as the input: a line typed for the lexer is echoed in the prompts window
        # (on the row the command's key has ended), with the cursor there; nothing lands
        # elsewhere or moves the frames.
        pane = self.run_pane(25, "", args="/dev/tty")
        self.assertIsNotNone(pane.wait_for(has(PROMPT)), "\n".join(pane.screen()))
        # Two steps taken: the program waits for the console's first line.
        pid = pane.program_pid()
        pane.settled(pid=pid)
        pane.step(pid, "Space", "Space")
        before = pane.settled(pid=pid)
        pane.keys("a+b")
        lines = pane.wait_for(lambda ls: ls[23].startswith("│a+b "))
        self.assertIsNotNone(lines, "\n".join(pane.screen()))
        self.assertEqual(pane.cursor(), (23, 4))
        self.assertEqual([l for i, l in enumerate(lines) if i != 23],
                         [l for i, l in enumerate(before) if i != 23])
        pane.keys("Enter", "C-z")  # the end of the console's input: the parse goes on
        lines = pane.wait_for(has("Read ID <a>"))
        self.assertIsNotNone(lines, "\n".join(pane.screen()))
        self.assertTrue(lines[0].startswith("┌" + "─" * 35 + "[stack]"), lines[0])
        self.assertIn("[comments]", lines[12])
        self.assertIn("[prompts]", lines[22])
        self.assertTrue(lines[24].startswith("└"), lines[24])
        self.assertFalse(any("a+b" in l or "^Z" in l for l in lines), "\n".join(lines))
        pane.keys("q")
        self.assertEqual(pane.ended(), "0")

    def test_fatal_stop_has_the_same_status_on_a_terminal(self):
        # lrexpr's stack overflows at 62 parentheses; no C library call failed, so 1, with the
        # keys typed or from a file.
        deep = "(" * 62 + "a" + ")" * 62 + "\n"
        for name, args, keys in [("keys_typed", "in 2> err", ["N"]),
                                 ("keys_from_a_file", "in < keys 2> err", [])]:
            with self.subTest(name):
                pane = self.run_pane(25, deep, args=args, files={"keys": "N"}, quiet=True)
                if keys:
                    self.assertIsNotNone(pane.wait_for(has(PROMPT)))
                    pane.keys(*keys)
                self.assertEqual(pane.ended(), "1", "\n".join(pane.screen()))
                self.assertEqual(pane.file("err"), "Stack overflow\n")
                self.assertEqual(pane.file("before"), pane.file("after"), "terminal modes changed")


if __name__ == "__main__":
    require_tmux()
    main()
