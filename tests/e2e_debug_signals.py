"""Signals and Ctrl-C at any moment: SIGINT, SIGTERM and SIGHUP from outside end a run at its
next safe point with the log whole, and Ctrl-C stops a run that never reaches a pause point.

No run here can end before the test has acted, whatever the machine's speed, and every signal
is sent only once the test has seen the run under way:
- a noninteractive run reads its input from the console, typed on its standard input, which
  the test keeps open with only part of the text typed: the run waits for the rest;
- a go-mode run reads a file and meets a stack breakpoint on a parenthesis near the end, where
  it waits for a key;
- the test sends the signal once the program has taken a chosen amount of its input (the
  bytes left in its standard input pipe, or its read offset in the input file)."""
import atexit
import fcntl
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
from e2elib import (CTRL_C, bytes_read, main, pipe_unread, program, read_offset, run,  # noqa
                    wait_until)

ENDS_WITHIN = 30.0     # seconds a signalled run may take to end before it counts as hung
STRESS_RUNS = 120      # split over the configurations below
PARALLEL = 4
F_SETPIPE_SZ = 1031    # fcntl: the capacity of a pipe
PIPE_BYTES = 1 << 20   # room for every text of this script, so typing it never blocks
CONSOLE = "CON"        # the input file name of the console: lines typed on standard input


def lr_lines(operands, paren_at=None):
    """Lines of abc*12 terms joined by +, ten a line; with paren_at, that line starts with a
    parenthesised term, the only LP of the text."""
    rows = ["abc*12+" * 10 + "\n" for _ in range(operands // 20)]
    if paren_at is not None:
        rows[paren_at] = "(abc)*12+" + rows[paren_at]
    return rows + ["abc*12\n"]


def ll_lines(statements, paren_at=None):
    rows = ["a+b*c;" * 10 + "\n" for _ in range(statements // 10)]
    if paren_at is not None:
        rows[paren_at] = "(a)*c;" + rows[paren_at]
    return rows


def paren_near_end(lines_of, size):
    """A go-mode text whose only parenthesis stands on its last line but one."""
    return lines_of(size, paren_at=len(lines_of(size)) - 2)


# name, program, input lines, keys up to the run, whether every pause follows a whole line.
# The noninteractive runs read the console; the go-mode runs stop at a stack breakpoint on LP.
STACK_BREAK_ON_LP = b"bsLP\n"
CONFIGS = [
    ("lr_noninteractive_pictures", "lr", lr_lines(6000), b"n\nyyn", True),
    ("lr_noninteractive_comments", "lr", lr_lines(30000), b"n\nyn", False),
    ("lr_go_logged", "lr", paren_near_end(lr_lines, 2000), b"l\nyyn" + STACK_BREAK_ON_LP + b"g",
     True),
    ("ll_noninteractive_pictures", "ll", ll_lines(400), b"n\nyyn", True),
    ("ll_noninteractive_comments", "ll", ll_lines(10000), b"n\nyn", False),
    ("ll_go_logged", "ll", paren_near_end(ll_lines, 300), b"l\nyyn" + STACK_BREAK_ON_LP + b"g",
     True),
]


class Run:
    """One headless run in a directory of its own. Its standard input is a pipe that stays open
    until the run has ended; keys (and console lines) are typed into it by a thread, so a long
    text never blocks the test."""

    def __init__(self, prog, lines, keys, name="in"):
        self.dir = tempfile.mkdtemp(prefix="e2e_sig_")
        atexit.register(shutil.rmtree, self.dir, True)  # also when a check fails first
        self.input = os.path.join(self.dir, name)
        if lines is not None and name != CONSOLE:
            with open(self.input, "w") as f:
                f.write("".join(lines))
        env = dict(os.environ, PC_HEADLESS="1")
        self.proc = subprocess.Popen([program(prog), name], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     cwd=self.dir, env=env)
        try:
            fcntl.fcntl(self.proc.stdin.fileno(), F_SETPIPE_SZ, PIPE_BYTES)
        except OSError:
            pass  # a smaller pipe only makes the writer thread wait for the reader
        self.typed = 0
        self.writer = None
        self.type(keys)

    def type(self, data):
        """Types data behind what was typed before, without waiting for the program."""
        if self.writer:
            self.writer.join()
        self.typed += len(data)
        fd = self.proc.stdin.fileno()

        def write():
            view = memoryview(data)
            try:
                while view:
                    view = view[os.write(fd, view):]
            except OSError:
                pass  # the program ended first; finish() reports how
        self.writer = threading.Thread(target=write, daemon=True)
        self.writer.start()

    def taken(self):
        """Bytes of standard input the program has read."""
        if self.writer.is_alive():
            return 0  # not all typed yet: the count below would not be exact
        return self.typed - pipe_unread(self.proc.stdin.fileno())

    def wait_taken(self, count, what):
        """Waits until the program has read count bytes of its standard input."""
        wait_until(lambda: self.taken() >= count or self.proc.poll() is not None, what)
        if self.proc.poll() is not None:
            raise AssertionError("the run ended (status %r) before %s"
                                 % (self.proc.returncode, what))

    def wait_offset(self, offset, what):
        """Waits until the program has read its input file up to offset."""
        wait_until(lambda: read_offset(self.proc.pid, self.input) >= offset or
                   self.proc.poll() is not None, what)
        if self.proc.poll() is not None:
            raise AssertionError("the run ended (status %r) before %s"
                                 % (self.proc.returncode, what))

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
        self.writer.join()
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


def full_run(prog, lines, keys):
    """The log of an uninterrupted run of the text from a file, the keys without the stack
    breakpoint."""
    r = run(prog, keys=keys.replace(STACK_BREAK_ON_LP, b""), input_text="".join(lines),
            timeout=120)
    if r.rc != 0:
        raise AssertionError("uninterrupted %s run ended with %r" % (prog, r.rc))
    log = r.read("log")
    shutil.rmtree(r.dir, True)
    return log


def held_run(prog, lines, keys, rnd):
    """Starts a run that cannot end by itself and waits until it has taken a random part of
    its input. A console run gets the keys and the lines before a random one, and the wait is
    for a random part of those lines; a go-mode run gets its keys and waits at its breakpoint,
    and the wait is for a random part of the file before that line. Returns the run and how
    far the program had read at least (bytes of text) when the wait ended."""
    if STACK_BREAK_ON_LP in keys:
        r = Run(prog, lines, keys)
        before = len("".join(lines[:-2]))
        at = rnd.randint(1, before)
        r.wait_offset(at, "the input read up to byte %d" % at)
        return r, at
    cut = rnd.randint(1, len(lines) - 1)
    typed = "".join(lines[:cut]).encode()
    r = Run(prog, None, keys + typed, name=CONSOLE)
    at = rnd.randint(1, len(typed))
    r.wait_taken(len(keys) + at, "%d bytes of console input taken" % at)
    return r, at


def cut_fault(log, full, whole_lines):
    """Why an interrupted log is not the start of the full one ended at a pause, or None. A
    pause may follow a push comment, which has no newline of its own, when no picture comes
    after it."""
    if not full.startswith(log):
        at = next((i for i, (a, b) in enumerate(zip(log, full)) if a != b), len(full))
        return "differs from the full log at byte %d: %r" % (at, log[at - 40:at + 40])
    if len(log) == len(full):
        return "is the whole log: the run was not interrupted"
    if log == "" or log.endswith("\n"):
        return None
    last = log.rsplit("\n", 1)[-1]
    if not whole_lines and last.startswith("    push "):
        return None
    return "ends inside a line: %r" % last


class Interrupts(unittest.TestCase):

    def test_sigint_stress(self):
        """SIGINTs at random points of held logged runs, both programs: every run ends within
        ENDS_WITHIN seconds with status 0, and its log is the full log cut at a pause."""
        rnd = random.Random(int(os.environ.get("STRESS_SEED", "11")))
        jobs = []
        for name, prog, lines, keys, whole in CONFIGS:
            full = full_run(prog, lines, keys)
            self.assertGreater(len(full), 10000, name)
            for i in range(STRESS_RUNS // len(CONFIGS)):
                jobs.append(("%s#%d" % (name, i), prog, lines, keys, whole, full,
                             random.Random(rnd.random())))
        faults = []
        lock = threading.Lock()

        def worker(mine):
            for name, prog, lines, keys, whole, full, job_rnd in mine:
                try:
                    r, at = held_run(prog, lines, keys, job_rnd)
                    r.proc.send_signal(signal.SIGINT)
                    rc, taken = r.finish(ENDS_WITHIN)
                    log = r.log()
                    r.remove()
                    if rc != 0:
                        problem = "status %r after %.2f s" % (rc, taken)
                    else:
                        problem = cut_fault(log, full, whole)
                    where = "signal at byte %d" % at
                except Exception as e:  # a thread's exception would not fail the test
                    problem, where = repr(e), "setting up"
                if problem:
                    with lock:
                        faults.append("%s, %s: %s" % (name, where, problem))

        threads = [threading.Thread(target=worker, args=(jobs[i::PARALLEL],))
                   for i in range(PARALLEL)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(faults, [])
        self.assertGreaterEqual(len(jobs), 100)

    def test_sigterm_and_sighup(self):
        """Status 128+N, the log whole: at a command prompt and in the middle of a run."""
        cases = [
            # name, program, input lines, keys, signal; the prompt cases read a file, the run
            # cases the console
            ("term_at_prompt_lr", "lr", lr_lines(100), b"l\nyyn   ", signal.SIGTERM),
            ("hup_at_prompt_ll", "ll", ll_lines(100), b"l\nyyn   ", signal.SIGHUP),
            ("term_in_run_ll", "ll", ll_lines(40000), b"n\nyn", signal.SIGTERM),
            ("hup_in_run_lr", "lr", lr_lines(100000), b"n\nyn", signal.SIGHUP),
        ]
        for name, prog, lines, keys, sig in cases:
            with self.subTest(name):
                full = full_run(prog, lines, keys.rstrip(b" ").replace(b"l\n", b"n\n"))
                if "prompt" in name:
                    # Every key taken: the program steps to the next prompt and waits there.
                    r = Run(prog, lines, keys)
                    r.wait_taken(len(keys), "every key taken")
                else:
                    # Half the text typed and a quarter of it taken: the run is under way and
                    # waits for the rest.
                    half = "".join(lines[:len(lines) // 2]).encode()
                    r = Run(prog, None, keys + half, name=CONSOLE)
                    r.wait_taken(len(keys) + len(half) // 2, "a quarter of the text taken")
                r.proc.send_signal(sig)
                rc, taken = r.finish(ENDS_WITHIN)
                log = r.log()
                r.remove()
                self.assertEqual(rc, 128 + sig, "%.2f s" % taken)
                self.assertNotEqual(log, "")
                self.assertIsNone(cut_fault(log, full, b"yyn" in keys))

    def test_ctrl_c_on_dev_zero(self):
        """An input of endless NUL bytes reaches no pause point in go mode or noninteractive
        mode; Ctrl-C typed once the run is under way still ends it."""
        for prog in ("lr", "ll"):
            for keys in (b"g", b"N"):
                with self.subTest(prog=prog, keys=keys):
                    r = Run(prog, None, keys, name="/dev/zero")
                    r.wait_taken(len(keys), "the key taken")
                    # The run is under way once it has read far more than the program's start
                    # reads: a megabyte of NUL bytes.
                    wait_until(lambda: bytes_read(r.proc.pid) > 1 << 20 or
                               r.proc.poll() is not None, "a megabyte of /dev/zero read")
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
        lr_text, ll_text = "".join(lr_lines(20)), "".join(ll_lines(10))
        cases = [  # program, input, keys before the end
            ("lr", lr_text, b"l\nyyn" + steps),
            ("ll", ll_text, b"l\nyyn" + steps),
            ("lr", lr_text, b"l\nyyng" + b"x" + steps),  # go mode, stopped by a key
            ("ll", ll_text, b"l\nyyng" + b"x" + steps),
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
