"""The harness's wait for the next key (waiting_for_key) against the state it must not be
fooled by: a key written while the program still shows the wait that key ends. The program is
stopped in its wait for a key, so that state lasts: the key is there, unread, and the call shown
is the ppoll without a time limit that the old wait took for "ready for the next key". The wait
must hold back until the program, let go, has read the key and waits again, with the step the
key made in its trace. Headless (keys on a pipe) and on a real terminal (a tmux pane)."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# _waits_in is the look at /proc alone, here only to show the state the wait must see through.
from e2elib import PPOLL, _waits_in, main, pipe_unread, program, wait_until, waiting_for_key  # noqa: E402
from tty_debug_screen import PROMPT, Pane  # noqa: E402
from ttylib import TMUX, has  # noqa: E402

TEXT = "a+b*3\n"


def steps(path):
    """The steps of a trace so far, one a pause."""
    try:
        with open(path) as f:
            return [json.loads(line)["step"] for line in f.read().splitlines()]
    except FileNotFoundError:
        return []


def stopped(pid):
    """Whether process pid is stopped (SIGSTOP)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(") ", 1)[1][0] == "T"


class KeyWait(unittest.TestCase):

    def check_holds(self, pid, unread, send, trace):
        """With the program of process pid waiting for a key at its first pause: stopped,
        given a key by send(), the key unread and the old wait's call still shown, the wait
        holds; let go, it passes once the program has read the key and reached the next
        pause, whose step the trace then holds."""
        wait_until(lambda: waiting_for_key(pid, unread), "the first wait for a key")
        self.assertEqual(steps(trace), [1])
        os.kill(pid, signal.SIGSTOP)
        try:
            wait_until(lambda: stopped(pid), "the program to stop")
            send()
            wait_until(lambda: unread() > 0, "the key to reach the program's input")
            # The fault the wait guards against: the program shows the wait the key ends.
            self.assertTrue(_waits_in(pid, PPOLL, False), "the stopped program shows no key wait")
            self.assertFalse(waiting_for_key(pid, unread), "the wait passed with the key unread")
        finally:
            os.kill(pid, signal.SIGCONT)
        wait_until(lambda: waiting_for_key(pid, unread), "the wait for the next key")
        self.assertEqual(steps(trace), [1, 2])

    def test_headless(self):
        for prog in ("lr", "ll"):
            with self.subTest(prog):
                d = tempfile.mkdtemp(prefix="e2e_key_wait_")
                self.addCleanup(shutil.rmtree, d, True)
                with open(os.path.join(d, "in"), "w") as f:
                    f.write(TEXT if prog == "lr" else "a;\n")
                p = subprocess.Popen([program(prog), "--trace=t", "in"], cwd=d,
                                     env=dict(os.environ, PC_HEADLESS="1"), stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                try:
                    def send():
                        p.stdin.write(b" ")
                        p.stdin.flush()
                    self.check_holds(p.pid, lambda: pipe_unread(p.stdin.fileno()), send,
                                     os.path.join(d, "t"))
                    p.stdin.write(b"q")
                    err = p.communicate(timeout=30)[1]
                    self.assertEqual(p.returncode, 0, err)
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.communicate()

    @unittest.skipUnless(TMUX, "tmux is needed to run the program on a terminal")
    def test_on_a_terminal(self):
        pane = Pane(25, TEXT, args="--trace=t in")
        self.addCleanup(pane.close)
        self.assertIsNotNone(pane.wait_for(has(PROMPT)), "\n".join(pane.screen()))
        self.check_holds(pane.program_pid(), pane.unread, lambda: pane.keys("Space"),
                         os.path.join(pane.dir, "t"))
        pane.keys("q")
        self.assertEqual(pane.ended(), "0")


if __name__ == "__main__":
    main()
