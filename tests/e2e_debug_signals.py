"""Signals and Ctrl-C at any moment: SIGINT, SIGTERM and SIGHUP from outside end a run at its
next safe point with the log whole, and Ctrl-C stops a run that never reaches a pause point.

Each run here keeps its standard input open, so that only the signal or the key ends it."""
import atexit
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import CTRL_C, main, program, run  # noqa: E402

ENDS_WITHIN = 3.0      # seconds from the signal (or key) to the end of the run
STRESS_RUNS = 120      # split over the configurations below
PARALLEL = 4



def lr_text(operands):
    return "+".join(["abc*12"] * (operands // 2)) + "\n"


def ll_text(statements):
    return "a+b*c;" * statements


# name, program, input maker and its smallest size, keys up to the run, whether every pause
# follows a whole line. The stress doubles the size until a run takes RUN_SECONDS at least.
CONFIGS = [
    ("lr_noninteractive_pictures", "lr", lr_text, 6000, b"n\nyyn", True),
    ("lr_noninteractive_comments", "lr", lr_text, 30000, b"n\nyn", False),
    ("lr_go_logged", "lr", lr_text, 2000, b"l\nyyng", True),
    ("ll_noninteractive_pictures", "ll", ll_text, 400, b"n\nyyn", True),
    ("ll_noninteractive_comments", "ll", ll_text, 10000, b"n\nyn", False),
    ("ll_go_logged", "ll", ll_text, 300, b"l\nyyng", True),
]
RUN_SECONDS = 0.12     # the signals' moments spread over a run at least this long ...
MAX_GROWTH = 32        # ... unless the input has grown this many times


class Run:
    """One headless run in a directory of its own, its keys written and standard input kept
    open; the caller signals it, types more, or waits."""

    def __init__(self, prog, text, keys, name="in"):
        self.dir = tempfile.mkdtemp(prefix="e2e_sig_")
        atexit.register(shutil.rmtree, self.dir, True)  # also when a check fails first
        if text is not None:
            with open(os.path.join(self.dir, "in"), "w") as f:
                f.write(text)
        env = dict(os.environ, PC_HEADLESS="1")
        self.proc = subprocess.Popen([program(prog), name], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     cwd=self.dir, env=env)
        self.started = time.monotonic()
        self.type(keys)

    def type(self, keys):
        self.proc.stdin.write(keys)
        self.proc.stdin.flush()

    def finish(self, limit):
        """Waits up to limit seconds: (status or None when it did not end, seconds taken)."""
        since = time.monotonic()
        try:
            rc = self.proc.wait(limit)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            rc = None
        taken = time.monotonic() - since
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.proc.stderr.close()
        return rc, taken

    def log(self):
        path = os.path.join(self.dir, "log")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("latin-1")

    def remove(self):
        shutil.rmtree(self.dir, True)


def full_run(prog, text, keys):
    """The log of an uninterrupted run and how long it took."""
    r = Run(prog, text, keys)
    rc, _ = r.finish(60)
    seconds = time.monotonic() - r.started
    log = r.log()
    r.remove()
    if rc != 0:
        raise AssertionError("uninterrupted %s run ended with %r" % (prog, rc))
    return log, seconds


def wait_for_log(r):
    """Until the run's log has bytes on disk, or the run has ended."""
    path = os.path.join(r.dir, "log")
    while r.proc.poll() is None and not (os.path.exists(path) and os.path.getsize(path) > 0):
        time.sleep(0.001)


def cut_fault(log, full, whole_lines):
    """Why an interrupted log is not the start of the full one ended at a pause, or None. A
    pause may follow a push comment, which has no newline of its own, when no picture comes
    after it."""
    if not full.startswith(log):
        at = next((i for i, (a, b) in enumerate(zip(log, full)) if a != b), len(full))
        return "differs from the full log at byte %d: %r" % (at, log[at - 40:at + 40])
    if log == "" or log.endswith("\n"):
        return None
    last = log.rsplit("\n", 1)[-1]
    if not whole_lines and last.startswith("    push "):
        return None
    return "ends inside a line: %r" % last


class Interrupts(unittest.TestCase):

    def test_sigint_stress(self):
        """SIGINTs at random moments of logged runs, both programs: every run ends within
        ENDS_WITHIN seconds with status 0, and its log is the full log cut at a pause."""
        rnd = random.Random(int(os.environ.get("STRESS_SEED", "11")))
        jobs = []
        for name, prog, make_text, size, keys, whole in CONFIGS:
            # Long enough for most signals to land inside the run, however fast it goes.
            for _ in range(MAX_GROWTH.bit_length()):
                text = make_text(size)
                full, seconds = full_run(prog, text, keys)
                if seconds >= RUN_SECONDS:
                    break
                size *= 2
            self.assertGreater(len(full), 10000, name)
            for _ in range(STRESS_RUNS // len(CONFIGS)):
                jobs.append((name, prog, text, keys, whole, full, rnd.uniform(0.01, seconds)))
        faults = []
        interrupted = [0]
        lock = threading.Lock()

        def worker(mine):
            try:
                runs(mine)
            except Exception as e:  # a thread's exception would not fail the test
                with lock:
                    faults.append("worker: %r" % e)

        def runs(mine):
            for name, prog, text, keys, whole, full, delay in mine:
                r = Run(prog, text, keys)
                time.sleep(delay)
                running = r.proc.poll() is None
                if running:
                    r.proc.send_signal(signal.SIGINT)
                rc, taken = r.finish(ENDS_WITHIN)
                log = r.log()
                r.remove()
                # Before the environment has started, and once it has shut down after the
                # parse, SIGINT has its default action: a signal in the first or the last
                # moment may end the process, with nothing logged yet or the whole log.
                outside = rc == -signal.SIGINT and log in ("", full)
                if rc != 0 and not outside:
                    problem = "status %r after %.2f s" % (rc, taken)
                else:
                    problem = cut_fault(log, full, whole)
                with lock:
                    interrupted[0] += running and len(log) < len(full)
                    if problem:
                        faults.append("%s at %.3f s: %s" % (name, delay, problem))

        threads = [threading.Thread(target=worker, args=(jobs[i::PARALLEL],))
                   for i in range(PARALLEL)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(faults, [])
        # Most signals must land inside a run, or the stress shows nothing.
        self.assertGreater(interrupted[0], len(jobs) // 2, "too few runs were interrupted")
        self.assertGreaterEqual(len(jobs), 100)

    def test_sigterm_and_sighup(self):
        """Status 128+N, the log whole: at a command prompt and in the middle of a run."""
        cases = [
            # name, program, input, keys, signal, delay (None: once the log has bytes)
            ("term_at_prompt_lr", "lr", lr_text(100), b"l\nyyn   ", signal.SIGTERM, 0.3),
            ("hup_at_prompt_ll", "ll", ll_text(100), b"l\nyyn   ", signal.SIGHUP, 0.3),
            ("term_in_run_ll", "ll", ll_text(40000), b"n\nyn", signal.SIGTERM, None),
            ("hup_in_run_lr", "lr", lr_text(100000), b"n\nyn", signal.SIGHUP, None),
        ]
        for name, prog, text, keys, sig, delay in cases:
            with self.subTest(name):
                full, _ = full_run(prog, text, keys.rstrip(b" ").replace(b"l\n", b"n\n"))
                r = Run(prog, text, keys)
                if delay is None:  # in the run: as soon as its log has had a first block
                    wait_for_log(r)
                else:
                    time.sleep(delay)
                self.assertIsNone(r.proc.poll(), "the run ended before the signal")
                r.proc.send_signal(sig)
                rc, taken = r.finish(ENDS_WITHIN)
                log = r.log()
                r.remove()
                self.assertEqual(rc, 128 + sig, "%.2f s" % taken)
                self.assertNotEqual(log, "")
                self.assertLess(len(log), len(full))
                self.assertIsNone(cut_fault(log, full, b"yyn" in keys))

    def test_ctrl_c_on_dev_zero(self):
        """An input of endless NUL bytes reaches no pause point in go mode or noninteractive
        mode; Ctrl-C typed once the run is under way still ends it."""
        for prog in ("lr", "ll"):
            for keys in (b"g", b"N"):
                with self.subTest(prog=prog, keys=keys):
                    r = Run(prog, None, keys, name="/dev/zero")
                    time.sleep(0.3)
                    self.assertIsNone(r.proc.poll(), "the run ended before the key")
                    r.type(CTRL_C)
                    rc, taken = r.finish(ENDS_WITHIN)
                    r.remove()
                    self.assertEqual(rc, 0, "%.2f s" % taken)

    def test_ctrl_c_typed_ahead_waits_its_turn(self):
        """A Ctrl-C typed ahead behind commands of an interactive run is read in its turn, as q
        in its place would be: the steps before it are taken and logged, whatever the input
        refills look at meanwhile."""
        steps = b" " * 12
        cases = [  # program, input, keys before the end
            ("lr", lr_text(20), b"l\nyyn" + steps),
            ("ll", ll_text(10), b"l\nyyn" + steps),
            ("lr", lr_text(20), b"l\nyyng" + b"x" + steps),  # go mode, stopped by a key
            ("ll", ll_text(10), b"l\nyyng" + b"x" + steps),
        ]
        for prog, text, keys in cases:
            with self.subTest(prog=prog, keys=keys):
                ends = {}
                for end in (b"q", CTRL_C):
                    r = run(prog, keys=keys + end, input_text=text)
                    ends[end] = (r.rc, r.read("log"))
                self.assertEqual(ends[b"q"][0], 0)
                self.assertGreater(ends[b"q"][1].count("\n"), 30)
                self.assertEqual(ends[CTRL_C], ends[b"q"])


if __name__ == "__main__":
    main()
