"""How a run on a real terminal ends when a write fails or a signal comes: a log onto a FIFO
whose reader goes away (SIGPIPE), a file size limit (SIGXFSZ), SIGTERM and SIGHUP at a prompt.
Each time the terminal is put back: its modes as they were, the main screen, the status the
run should have."""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tty_debug_screen import PROMPT, Pane  # noqa: E402
from e2elib import main, wait_until, waiting_for_key  # noqa: E402
from ttylib import has, require_tmux  # noqa: E402

BIG = "+".join(["abc*12"] * 3000) + "\n"   # a go-mode run whose log is some hundred KB
SIGNAL_RUNS = 12                           # SIGTERM and SIGHUP at a prompt, alternately
HANG_LIMIT = 30                            # seconds after the signal: the run counts as hung


def ended(pid):
    """Whether the process has exited (a zombie, or already reaped)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(") ", 1)[1][0] == "Z"
    except OSError:
        return True


class RunEnds(unittest.TestCase):

    def pane(self, text, **kw):
        pane = Pane(25, text, **kw)
        self.addCleanup(pane.close)
        return pane

    def check_restored(self, pane, status):
        self.assertEqual(pane.ended(), status, "\n".join(pane.screen()))
        self.assertEqual(pane.file("before"), pane.file("after"), "terminal modes changed")
        self.assertEqual(pane.flag("alternate_on"), "0", "left on the alternate screen")

    def log_fails_in_go_mode(self, pane, reason):
        """Logs everything to "log" in go mode; the failed write is told in the prompts row
        and the run goes on to its end with the terminal in order."""
        self.assertIsNotNone(pane.wait_for(has(PROMPT)), "\n".join(pane.screen()))
        pane.keys("l", "Enter", "y", "y", "n", "g")
        lines = pane.wait_for(has("Can't write log: " + reason + " Press any key:"))
        self.assertIsNotNone(lines, "\n".join(pane.screen()))
        pane.keys("q")
        self.check_restored(pane, "0")

    def test_log_onto_a_fifo_whose_reader_goes_away(self):
        # The reader takes the first bytes and goes: the next write meets no reader.
        pane = self.pane(BIG, before="mkfifo log; (head -c 1 log > /dev/null &); ")
        self.log_fails_in_go_mode(pane, "Broken pipe")

    def test_log_past_a_file_size_limit(self):
        # 16 blocks of 512 bytes (dash's unit) hold the run's small files, not the log.
        pane = self.pane(BIG, before="ulimit -f 16; ")
        self.log_fails_in_go_mode(pane, "File too large")
        self.assertEqual(os.path.getsize(os.path.join(pane.dir, "log")) % 512, 0)

    def test_batch_reads_the_terminal_to_its_end_of_input(self):
        # With --batch, /dev/tty is the terminal's own lines: Ctrl-D at the start of a line
        # ends them, and all that was typed is parsed (typed at once, before the program may
        # have read any: nothing else takes the lines).
        pane = self.pane("", args="--batch /dev/tty > out")
        pane.keys("a+b*c", "Enter", "+(d)", "Enter", "C-d")
        self.check_restored(pane, "0")
        self.assertEqual(pane.file("out").splitlines()[2:], ["t0 = _a", "t1 = _b", "t2 = _c", "t1 *= t2",
                                                            "t0 += t1", "t1 = _d", "t0 += t1"])

    def test_check_reads_its_table_from_the_terminal_in_lines(self):
        # --check /dev/tty reads the table as --batch reads its input: the terminal's lines,
        # ended by Ctrl-D at the start of a line.
        pane = self.pane("a+b\n", args="--check /dev/tty in > out")
        pane.keys("0 | a+b$ | shift 1", "Enter", "0 ID 1 | +b$ | r5", "Enter", "0 e 4 | +b$ | s6", "Enter",
                  "0 e 4 + 6 | b$ | s1", "Enter", "0 e 4 + 6 ID 1 | $ | r5", "Enter",
                  "0 e 4 + 6 e 9 | $ | r1", "Enter", "0 e 4 | $ | acc", "Enter", "C-d")
        self.check_restored(pane, "0")
        self.assertEqual(pane.file("out"), "all rows agree\n")

    def test_sigterm_and_sighup_at_a_prompt(self):
        # Sent once the program waits for a key at the prompt; each ends the run without a
        # key, which never comes.
        for i in range(SIGNAL_RUNS):
            sig, status = [(signal.SIGTERM, "143"), (signal.SIGHUP, "129")][i % 2]
            with self.subTest(run=i):
                pane = Pane(25, "a+b\n", quiet=True)
                try:
                    self.assertIsNotNone(pane.wait_for(has(PROMPT)), "\n".join(pane.screen()))
                    pid = pane.program_pid()
                    wait_until(lambda: waiting_for_key(pid, pane.unread) or ended(pid),
                               "the program to wait for a key")
                    os.kill(pid, sig)
                    # No key ever comes: a program that waited for one would never end.
                    try:
                        wait_until(lambda: ended(pid), "the end after the signal", HANG_LIMIT)
                    except AssertionError:
                        self.fail("the signal waited for a key")
                    self.check_restored(pane, status)
                finally:
                    pane.close()


if __name__ == "__main__":
    require_tmux()
    main()
