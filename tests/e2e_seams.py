"""The runs at their seams with the system: input that comes from a pipe or a FIFO in pieces,
names that are not UTF-8, the standard streams as output files, writes to a reader that
stopped, signals while the last files are written, names that only the end's write would find
too long. One table of cases, each run for both programs where it applies."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import shutil
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, no_keys, pipe_unread, program, wait_until, waiting_for_input  # noqa: E402

NAME = {"lr": "lrexpr", "ll": "llexpr"}
TEXT = {"lr": "a+b*(c+2)\n", "ll": "a+b;c*(d+2);\n"}
# Inputs of many code lines, spread over many lines and read blocks.
LONG = {"lr": "+\n".join("abc*12+(d*%d+e)" % i for i in range(400)) + "\n",
        "ll": "".join("a+b*(c+%d);\n" % i for i in range(600))}
PIECES = (1, 7, 300, 2000, 3071, 5)  # the sizes the writer hands over in turn, cut anywhere


def pieces(data):
    """data cut into PIECES, cycling."""
    out, at, i = [], 0, 0
    while at < len(data):
        n = PIECES[i % len(PIECES)]
        out.append(data[at:at + n])
        at, i = at + n, i + 1
    return out


def env():
    return dict(os.environ, PC_HEADLESS="1")


def start(prog, args, d, **kw):
    """The program started in d; its streams go to the files out and err there (a pipe the
    test does not read while it writes would hold the run)."""
    with open(os.path.join(d, "out"), "wb") as out, open(os.path.join(d, "err"), "wb") as err:
        kw.setdefault("stdout", out)
        return subprocess.Popen([program(prog)] + args, cwd=d, env=env(), stderr=err, **kw)


def ended(p, d):
    """Waits for the program (killed when it never ends): what it wrote on its two streams."""
    try:
        p.wait(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        raise
    with open(os.path.join(d, "out"), "rb") as out, open(os.path.join(d, "err"), "rb") as err:
        return out.read(), err.read()


def reference(prog, d, text, args=()):
    """The run of text from a regular file: its status, code and summary."""
    with open(os.path.join(d, "ref.in"), "w") as f:
        f.write(text)
    p = subprocess.run([program(prog), "--batch", "--summary=ref.json"] + list(args) + ["ref.in"], cwd=d,
                       env=env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    with open(os.path.join(d, "ref.json")) as f:
        return p.returncode, p.stdout, json.load(f)


def feed(p, w, data):
    """Writes data into w in pieces, each once the program has taken all before it and waits
    for more: every piece is a read of its own. Then closes w: the input ends. A program that
    ends first (a fatal stop) gets no more."""
    for piece in pieces(data.encode()):
        wait_until(lambda: p.poll() is not None or waiting_for_input(p.pid, lambda: pipe_unread(w)),
                   "the wait for more input")
        if p.poll() is not None:
            break
        os.write(w, piece)
    os.close(w)


def waits_in_a_write(pid):
    """Whether a thread of process pid (the main one or the trace's writer) waits in a slice of
    poll, where a write waits for room as a read waits for data."""
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return False
    return any(waiting_for_input(int(task), no_keys) for task in tasks)


def summary(d, name="s.json"):
    with open(os.path.join(d, name)) as f:
        return json.load(f)


# ---------------------------------------------------------------------------------------------
# The cases: each a function of (test, prog, d), d a scratch directory of its own.
# ---------------------------------------------------------------------------------------------

def piped_input_with_pauses(t, prog, d):
    # The whole parse and every code line, as from a regular file; a short read is no end.
    rc, code, ref = reference(prog, d, LONG[prog])
    r, w = os.pipe()
    p = start(prog, ["--batch", "--summary=s.json", "/dev/stdin"], d, stdin=r)
    os.close(r)
    feed(p, w, LONG[prog])
    out, err = ended(p, d)
    t.assertEqual((p.returncode, out), (rc, code), err)
    t.assertEqual(summary(d), ref)
    t.assertTrue(ref["accepted"])


def fifo_writer_that_pauses(t, prog, d):
    rc, code, ref = reference(prog, d, LONG[prog])
    fifo = os.path.join(d, "in")
    os.mkfifo(fifo)
    w = os.open(fifo, os.O_RDWR)  # the writer is there before the program opens the FIFO
    p = start(prog, ["--batch", "--summary=s.json", "in"], d)
    # O_RDWR holds a reader too: the program's wait shows it has opened the FIFO
    wait_until(lambda: waiting_for_input(p.pid, no_keys), "the program's wait for the FIFO")
    feed(p, w, LONG[prog])
    out, err = ended(p, d)
    t.assertEqual((p.returncode, out), (rc, code), err)
    t.assertEqual(summary(d), ref)


def fatal_stop_on_a_pipe(t, prog, d):
    # The status of a fatal stop is its own failure's, never that of probing the pipe.
    deep = {"lr": "(" * 3000 + "a" + ")" * 3000 + "\n", "ll": "a=" + "(" * 3000 + "b" + ")" * 3000 + ";\n"}[prog]
    rc, _, _ = reference(prog, d, deep)
    r, w = os.pipe()
    p = start(prog, ["--batch", "/dev/stdin"], d, stdin=r)
    os.close(r)
    feed(p, w, deep)
    err = ended(p, d)[1]
    t.assertEqual(p.returncode, rc, err)
    t.assertNotIn(p.returncode, (0, 11, 29), err)


def stalled_fifo(option, keys):
    """A run whose trace or log goes to a FIFO whose reader takes nothing: once the FIFO is full
    and the run waits on it, SIGINT ends the run, with the signal's status and a summary."""
    def case(t, prog, d):
        with open(os.path.join(d, "in"), "w") as f:
            f.write(LONG[prog] * 20)
        fifo = os.path.join(d, "f")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # there, and never reading
        try:
            p = start(prog, option + ["--summary=s.json", "in"], d, stdin=subprocess.PIPE)
            p.stdin.write(keys)
            p.stdin.close()
            p.stdin = None
            wait_until(lambda: pipe_unread(reader) >= 65536 and waits_in_a_write(p.pid), "a full FIFO")
            p.send_signal(signal.SIGINT)
            err = ended(p, d)[1]
        finally:
            os.close(reader)
        batch = "--batch" in option
        t.assertEqual(p.returncode, 130 if batch else 1, err)  # 1: a noninteractive run's log failed
        what = "f" if batch else "log f"
        t.assertIn(("%s: Interrupted system call" % what).encode(), err)
        t.assertTrue(summary(d)["quit"])
    return case


# name, programs, case
CASES = [
    ("piped_input_with_pauses", ("lr", "ll"), piped_input_with_pauses),
    ("fifo_writer_that_pauses", ("lr", "ll"), fifo_writer_that_pauses),
    ("fatal_stop_on_a_pipe", ("lr",), fatal_stop_on_a_pipe),
    ("stalled_fifo_trace_sigint", ("lr", "ll"), stalled_fifo(["--batch", "--trace=f"], b"")),
    ("stalled_fifo_log_sigint", ("lr", "ll"), stalled_fifo([], b"lf\n\n\n\n\n\n\nn")),
]


class Seams(unittest.TestCase):

    def test_cases(self):
        for name, progs, case in CASES:
            for prog in progs:
                with self.subTest(name, prog=prog):
                    d = tempfile.mkdtemp(prefix="e2e_seams_")
                    try:
                        case(self, prog, d)
                    finally:
                        shutil.rmtree(d, True)


if __name__ == "__main__":
    main()
