"""The run's files at their seams: the input, the log, the trace and the page are never one
another, by any name; every write is whole or reported; the messages about them fit the one
prompts row. One table of cases; the input and the files that must not change are compared
byte for byte."""
import contextlib
import json
import os
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import (bytes_read, main, no_keys, pipe_unread, program, run, wait_until,  # noqa: E402
                    waiting_for_input, waiting_for_key)
from e2e_debug_commands import window_row  # noqa: E402

TEXT = {"lr": "a+b*(c+2)\n", "ll": "a+b;c*(d+2);\n"}
BIG = "+".join(["abc*12"] * 2600) + "\n"   # 18,200 bytes: more than a screen dump
KEY = b" Press any key: "


def said(*parts):
    """The whole prompts row after a message written on a fresh line."""
    return ("row", window_row(*parts))


def nothing(d):
    pass


def directory(d):
    os.mkdir(os.path.join(d, "dir"))


def in_txt(d):
    with open(os.path.join(d, "in.txt"), "w") as f:
        f.write(TEXT["lr"])


def deep_dir(d):
    os.makedirs(os.path.join(d, "a_rather_long_directory_name", "and_another_one"))


LONG = "a_rather_long_directory_name/and_another_one/"


def is_trace(r, name="t"):
    """Every line of the trace is one whole JSON object."""
    text = r.read(name)
    assert text.endswith("\n"), repr(text[-80:])
    for line in text.splitlines():
        json.loads(line)


def is_page(r, name="p.html"):
    text = r.read(name)
    assert text.startswith("<!DOCTYPE html>") and text.rstrip().endswith("</html>"), text[:80]


def old_page(d):
    with open(os.path.join(d, "p.html"), "w") as f:
        f.write("<!DOCTYPE html><p>the page of an earlier run</p></html>\n")


def fifo(d):
    os.mkfifo(os.path.join(d, "f"))


def in4(d):
    with open(os.path.join(d, "in4"), "w") as f:
        f.write("a*b\n")


def x_file(d):
    with open(os.path.join(d, "x"), "w") as f:
        f.write("keep me\n")


def is_summary_in(name):
    def check(r):
        summary = json.loads(r.read(name))
        assert summary["program"] in ("lrexpr", "llexpr"), summary
    return check


is_summary = is_summary_in("s.json")


def trace_cut_at_a_line(r):
    """The trace stops at a whole line, within the limit."""
    is_trace(r)
    assert os.path.getsize(r.path("t")) <= LIMIT


def no_temporary_left(r):
    left = [n for n in os.listdir(r.dir) if n.startswith((".p.html.", ".s.json."))]
    assert not left, left


def err(name, reason, prog="lrexpr"):
    return ("stderr", ("%s: %s: %s\n" % (prog, name, reason)).encode())


LIMIT = 20000   # bytes of the file size limit in the rows that set one
# Inputs whose traces are many times the trace's write batch (MBs): a noninteractive run hands
# batches to its writer thread while it goes on, so a failure or a stop meets batches in flight.
LONG_TEXT = {"lr": "+".join(["abc*12"] * 2600), "ll": "a+b;" * 800 + "\n"}
LONG_LIMIT = 3 << 20


def trace_steps(r, name="t"):
    """The trace's objects: whole lines, the steps numbered from 1 without a gap."""
    is_trace(r, name)
    objects = [json.loads(line) for line in r.read(name).splitlines()]
    steps = [o["step"] for o in objects if "step" in o]
    assert steps == list(range(1, len(steps) + 1)), "steps missing"
    return objects


def trace_cut_within(limit):
    """The trace stops at the last whole line within the limit: no batch before it is lost."""
    def check(r):
        objects = trace_steps(r)
        assert limit - 4096 < os.path.getsize(r.path("t")) <= limit, os.path.getsize(r.path("t"))
        assert "end" not in objects[-1]
    return check


def trace_ends_fatal(message):
    def check(r):
        objects = trace_steps(r, "new.jsonl")
        assert len(objects) > 20000, len(objects)
        assert objects[-1].get("fatal") == message, objects[-1]
    return check


# name, program, setup, input ("in" named on the command line; None: not named, the start-up
# prompt asks), arguments before it, keys, status, what the user sees (("row", the prompts
# row at exit) or ("stderr", bytes)), the files that must come out as they went in, and a
# check of the files written; optionally a file size limit in bytes (RLIMIT_FSIZE).
CASES = [
    # w never writes over the input, the trace or the page, and refuses a directory at once.
    ("w_onto_input_answer_o", "lr", nothing, BIG, [], b"win\no", 0, None, ["in"], None),
    ("w_onto_input_answer_a", "ll", nothing, TEXT["ll"], [], b"w./in\na", 0, None, ["in"], None),
    ("w_onto_input", "lr", nothing, TEXT["lr"], [], b"win\n", 0,
     said(b"Can't write in: it is the input", KEY), ["in"], None),
    ("w_onto_trace", "ll", nothing, TEXT["ll"], ["--trace=t"], b" wt\n", 0,
     said(b"Can't write t: it is the trace", KEY), ["in"], is_trace),
    ("w_onto_page", "lr", nothing, TEXT["lr"], ["--html=p.html"], b"wp.html\n", 0,
     said(b"Can't write p.html: it is the page", KEY), ["in"], is_page),
    ("w_onto_directory", "lr", directory, TEXT["lr"], [], b"wdir\n", 0,
     said(b"Can't write dir: Is a directory", KEY), ["in"], None),
    # l never logs into the trace or the page (which would replace the log at the end).
    ("l_onto_trace", "lr", nothing, TEXT["lr"], ["--trace=t"], b"lt\n", 0,
     said(b"Can't open t: it is the trace", KEY), ["in"], is_trace),
    ("l_onto_page_not_written_yet", "ll", nothing, TEXT["ll"], ["--html=p.html"], b"l./p.html\n", 0,
     said(b"Can't open ./p.html: it is the page", KEY), ["in"], is_page),
    # i and the start-up prompt never read the log, the trace or the page.
    ("i_onto_trace", "ll", nothing, TEXT["ll"], ["--trace=t"], b"it\n", 0,
     said(b"Can't open t: it is the trace.", KEY), ["in"], is_trace),
    ("i_onto_page", "lr", nothing, TEXT["lr"], ["--html=p.html"], b"ip.html\n", 0,
     said(b"Can't open p.html: it is the page.", KEY), ["in"], is_page),
    ("prompt_onto_page", "lr", nothing, None, ["--html=p.html"], b"p.html\n", 0,
     said(b"Can't open p.html: it is the page.", KEY), [], is_page),
    # A device is none of the run's files: /dev/null as the input and the log at once.
    ("dev_null_input_and_log", "lr", nothing, None, ["/dev/null"], b"l/dev/null\n", 0,
     said(b"Log comment-window output? (y/n, CR=y): "), [], None),
    # The messages fit the 57-column row at ordinary name lengths; a long name is shortened
    # from its start so that the reason and the key prompt stay in sight.
    ("l_onto_input_dot_txt", "lr", in_txt, None, ["in.txt"], b"l./in.txt\n", 0,
     said(b"Can't open ./in.txt: it is the input", KEY), ["in.txt"], None),
    ("long_name_l_onto_input", "ll", deep_dir, TEXT["ll"], [], ("l" + LONG + "../../in\n").encode(), 0,
     said(b"Can't open .../../../in: it is the input", KEY), ["in"], None),
    ("long_name_w_onto_directory", "lr", deep_dir, TEXT["lr"], [], ("w" + LONG + "\n").encode(), 0,
     said(b"Can't write ...ther_one/: Is a directory", KEY), ["in"], None),
    ("w_onto_dev_full", "ll", nothing, TEXT["ll"], [], b"w/dev/full\no", 0,
     said(b"/dev/full: No space left on device", KEY), ["in"], None),
    # The trace and the page: never the input, never each other, opened without waiting.
    ("trace_typed_at_the_prompt", "lr", in4, None, ["--trace=in4"], b"in4\n", 0,
     said(b"Can't open in4: it is the trace.", KEY), ["in4"], None),
    ("trace_and_page_the_same", "ll", x_file, TEXT["ll"], ["--trace=x", "--html=./x"], b"N", 1,
     ("stderr", b"llexpr: x: is the page; the trace is not written over it\n"), ["in", "x"], None),
    ("trace_onto_fifo_without_reader", "lr", fifo, TEXT["lr"], ["--trace=f"], b"N", 1,
     err("f", "No such device or address"), ["in"], None),
    ("page_onto_fifo_without_reader", "lr", fifo, TEXT["lr"], ["--html=f"], b"N", 0,
     err("f", "No such device or address"), ["in"], None),
    ("page_into_missing_directory", "ll", nothing, TEXT["ll"], ["--batch", "--html=no/p.html"], b"", 1,
     err("no/p.html", "No such file or directory", "llexpr"), ["in"], None),
    ("page_onto_directory", "lr", directory, TEXT["lr"], ["--batch", "--html=dir"], b"", 1,
     err("dir", "Is a directory"), ["in"], None),
    ("stack_overflow_with_new_trace", "lr", nothing, "(" * 62 + "a" + ")" * 62 + "\n",
     ["--trace=new.jsonl"], b"N", 1, ("stderr", b"Stack overflow\n"), ["in"], None),
    ("stack_overflow_after_a_long_trace", "lr", nothing, LONG_TEXT["lr"] + "+" + "(" * 62 + "a" + ")" * 62 + "\n",
     ["--batch", "--trace=new.jsonl"], b"", 1, ("stderr", b"Stack overflow\n"), ["in"],
     trace_ends_fatal("Stack overflow")),
    # Every write whole or reported; with --batch a failed write is status 1.
    ("batch_trace_past_a_size_limit", "lr", nothing, BIG, ["--batch", "--trace=t"], b"", 1,
     err("t", "File too large"), ["in"], trace_cut_at_a_line, LIMIT),
    ("batch_page_past_a_size_limit", "ll", old_page, "a;" * 3000, ["--batch", "--html=p.html"], b"", 1,
     err("p.html", "File too large", "llexpr"), ["in", "p.html"], no_temporary_left, LIMIT),
    ("batch_trace_onto_dev_full", "ll", nothing, TEXT["ll"], ["--batch", "--trace=/dev/full"], b"", 1,
     err("/dev/full", "No space left on device", "llexpr"), ["in"], None),
    # The same while later batches are made: reported once, the whole lines before kept.
    ("batch_long_trace_onto_dev_full", "lr", nothing, LONG_TEXT["lr"], ["--batch", "--trace=/dev/full"], b"", 1,
     err("/dev/full", "No space left on device"), ["in"], None),
    ("batch_long_trace_past_a_size_limit", "ll", nothing, LONG_TEXT["ll"], ["--batch", "--trace=t"], b"", 1,
     err("t", "File too large", "llexpr"), ["in"], trace_cut_within(LONG_LIMIT), LONG_LIMIT),
    ("long_trace_past_a_size_limit", "lr", nothing, LONG_TEXT["lr"], ["--trace=t"], b"N", 0,
     err("t", "File too large"), ["in"], trace_cut_within(LONG_LIMIT), LONG_LIMIT),
    ("batch_page_onto_dev_full", "lr", nothing, TEXT["lr"], ["--batch", "--html=/dev/full"], b"", 1,
     err("/dev/full", "No space left on device"), ["in"], None),
    ("batch_page_onto_fifo_without_reader", "lr", fifo, TEXT["lr"], ["--batch", "--html=f"], b"", 1,
     err("f", "No such device or address"), ["in"], None),
    # The summary is one of the run's files too: no command or option takes it for another.
    ("l_onto_summary", "lr", nothing, TEXT["lr"], ["--summary=s.json"], b"ls.json\n", 0,
     said(b"Can't open s.json: it is the summary", KEY), ["in"], is_summary),
    ("w_onto_summary", "ll", nothing, TEXT["ll"], ["--summary=s.json"], b"w./s.json\n", 0,
     said(b"Can't write ./s.json: it is the summary", KEY), ["in"], is_summary),
    ("prompt_onto_summary", "lr", x_file, None, ["--summary=x"], b"x\n", 0,
     said(b"Can't open x: it is the summary.", KEY), [], is_summary_in("x")),
    ("trace_and_summary_the_same", "lr", x_file, TEXT["lr"], ["--trace=x", "--summary=./x"], b"N", 1,
     ("stderr", b"lrexpr: x: is the summary; the trace is not written over it\n"), ["in", "x"], None),
    ("page_and_summary_the_same", "ll", old_page, TEXT["ll"], ["--html=p.html", "--summary=p.html"], b"N", 1,
     ("stderr", b"llexpr: p.html: is the page; the summary is not written over it\n"), ["in", "p.html"], None),
    ("batch_summary_into_missing_directory", "lr", nothing, TEXT["lr"], ["--batch", "--summary=no/s.json"], b"", 1,
     err("no/s.json", "No such file or directory"), ["in"], None),
    ("batch_summary_onto_fifo_without_reader", "ll", fifo, TEXT["ll"], ["--batch", "--summary=f"], b"", 1,
     err("f", "No such device or address", "llexpr"), ["in"], None),
    ("batch_summary_onto_dev_full", "lr", nothing, TEXT["lr"], ["--batch", "--summary=/dev/full"], b"", 1,
     err("/dev/full", "No space left on device"), ["in"], None),
    ("batch_summary_past_a_size_limit", "lr", lambda d: open(os.path.join(d, "s.json"), "w").write("{}\n"),
     TEXT["lr"], ["--batch", "--summary=s.json"], b"", 1,
     err("s.json", "File too large"), ["in", "s.json"], no_temporary_left, 10),
    ("page_replaces_a_link_s_file", "lr", lambda d: (old_page(d), os.symlink("p.html", os.path.join(d, "l.html"))),
     TEXT["lr"], ["--html=l.html"], b"N", 0, None, ["in"], lambda r: (is_page(r), is_page(r, "l.html"),
                                                                        os.readlink(r.path("l.html")))),
]


class RunFiles(unittest.TestCase):

    def test_cases(self):
        for row in CASES:
            name, prog, setup, text, args, keys, status, sees, kept, check = row[:10]
            limit = row[10] if len(row) > 10 else None
            with self.subTest(name):
                d = tempfile.mkdtemp(prefix="e2e_run_files_")
                try:
                    if text is not None:
                        with open(os.path.join(d, "in"), "wb") as f:
                            f.write(text.encode("latin-1"))
                    setup(d)
                    before = {}
                    for k in kept:
                        with open(os.path.join(d, k), "rb") as f:
                            before[k] = f.read()
                    argv = list(args) + (["in"] if text is not None else [])
                    preexec = (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))) if limit else None
                    r = run(prog, args=argv, keys=keys, workdir=d, timeout=20, preexec_fn=preexec)
                    self.assertEqual(r.rc, status, r.describe())
                    if sees is not None:
                        kind, expected = sees
                        if kind == "stderr":
                            self.assertEqual(r.stderr, expected)
                        else:
                            self.assertEqual(r.screen.chars(23, 1, 58), expected)
                    for k, data in before.items():
                        with open(os.path.join(d, k), "rb") as f:
                            self.assertEqual(f.read(), data, k + " changed")
                    if check:
                        check(r)
                finally:
                    shutil.rmtree(d, True)


@contextlib.contextmanager
def input_dir(text):
    """A scratch directory holding the input file "in", removed after."""
    d = tempfile.mkdtemp(prefix="e2e_run_files_")
    try:
        with open(os.path.join(d, "in"), "w") as f:
            f.write(text)
        yield d
    finally:
        shutil.rmtree(d, True)


def page_end(r, name="p.html"):
    """The end object of the page's data (None after a quit)."""
    text = r.read(name)
    start = text.index('<script id="run-data" type="application/json">') + 46
    return json.loads(text[start:text.index("</script>", start)])["end"]


@contextlib.contextmanager
def batch_trace_to_fifo(prog, d):
    """A --batch run of d's input with its trace to the FIFO f, and the FIFO's read end, opened
    first without waiting and closed after."""
    fifo = os.path.join(d, "f")
    os.mkfifo(fifo)
    r = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        yield subprocess.Popen([program(prog), "--batch", "--trace=f", "in"], cwd=d,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE), r
    finally:
        os.close(r)


def first_bytes(r, what):
    """The first bytes to come through the FIFO whose read end r was opened without waiting;
    r reads waiting after."""
    waiting = select.poll()
    waiting.register(r, select.POLLIN)
    assert waiting.poll(60000), "no %s came" % what
    os.set_blocking(r, True)
    return os.read(r, 100)


def read_to_end(r, data):
    """data and all that comes through r until its writer closes it."""
    while True:
        more = os.read(r, 1 << 16)
        if not more:
            return data
        data += more


class Statuses(unittest.TestCase):
    """How a run ends when its files or its input go wrong."""

    def test_esc_at_the_start_up_prompt_is_a_quit(self):
        # No input was ever opened: no step, no end line, and the page ends as a quit does.
        for prog in ("lr", "ll"):
            with self.subTest(prog):
                r = run(prog, ["--trace=t", "--html=p.html"], keys=b"\x1b")
                self.assertEqual(r.rc, 0, r.describe())
                self.assertEqual(r.read("t"), "")
                self.assertIsNone(page_end(r))

    def test_summary_onto_standard_output_in_a_file(self):
        # /dev/stdout names the file standard output writes: the summary follows the code in
        # it, and the file is not replaced under the stream (which lost the code).
        for prog, text in TEXT.items():
            with self.subTest(prog):
                with input_dir(text) as d:
                    with open(os.path.join(d, "out"), "wb") as out:
                        p = subprocess.run([program(prog), "--batch", "--summary=/dev/stdout", "in"], cwd=d,
                                           stdout=out, stderr=subprocess.PIPE, timeout=20)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    with open(os.path.join(d, "out")) as f:
                        lines = f.read().splitlines()
                    self.assertEqual(lines[0], {"lr": "public word t0, t1, t2, t3;", "ll": "t0=a"}[prog], lines)
                    self.assertEqual(json.loads(lines[-1])["accepted"], True)
                    self.assertEqual(sorted(os.listdir(d)), ["in", "out"])

    def test_batch_with_standard_output_closed(self):
        # The code can't be written anywhere: reported, and not status 0.
        for prog, text in TEXT.items():
            with self.subTest(prog):
                with input_dir(text) as d:
                    p = subprocess.run([program(prog), "--batch", "in"], cwd=d, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, timeout=20,
                                       preexec_fn=lambda: os.close(1))
                    self.assertEqual(p.returncode, 1)
                    self.assertIn(b"standard output: Bad file descriptor", p.stderr)

    def test_batch_interrupted_exits_130(self):
        # The input is a FIFO whose writer stays silent: the run waits for it until SIGINT.
        d = tempfile.mkdtemp(prefix="e2e_run_files_")
        try:
            fifo = os.path.join(d, "fifo")
            os.mkfifo(fifo)
            w = os.open(fifo, os.O_RDWR)  # a writer from the start: the FIFO never ends
            try:
                p = subprocess.Popen([program("lr"), "--batch", "--trace=t", "fifo"], cwd=d,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                wait_until(lambda: waiting_for_input(p.pid, no_keys), "the wait for the FIFO")
                p.send_signal(signal.SIGINT)
                out, err = p.communicate(timeout=10)
            finally:
                os.close(w)
            self.assertEqual(p.returncode, 130, err)
            with open(os.path.join(d, "t")) as f:
                self.assertNotIn('"end"', f.read())
        finally:
            shutil.rmtree(d, True)

    def test_signal_while_trace_batches_are_written(self):
        # The trace goes to a FIFO the test reads: the run makes batches of it ahead and waits
        # for the FIFO. The signal comes while batches are in flight: the run acts on it at
        # its next safe point, and the trace is whole up to there: the same lines as a run to
        # a file, no end line.
        for prog, sig, status in (("lr", signal.SIGTERM, 143), ("ll", signal.SIGINT, 130)):
            with self.subTest(prog):
                with input_dir(LONG_TEXT[prog]) as d:
                    whole = run(prog, ["--batch", "--trace=t", "in"], workdir=d, timeout=60)
                    self.assertEqual(whole.rc, 0, whole.describe())
                    reference = whole.read("t").splitlines(keepends=True)
                    with batch_trace_to_fifo(prog, d) as (p, r):
                        trace = first_bytes(r, "trace")
                        p.send_signal(sig)
                        trace = read_to_end(r, trace)
                        err = p.communicate(timeout=30)[1]
                    self.assertEqual(p.returncode, status, err)
                    lines = trace.decode().splitlines(keepends=True)
                    self.assertEqual(lines, reference[:len(lines)])
                    self.assertTrue(lines[-1].endswith("\n"), lines[-1])
                    self.assertNotIn('"end"', lines[-1])

    def test_interactive_trace_lines_before_each_key(self):
        # Single steps: whenever the run waits for a key, the trace holds every pause so far.
        for prog, text in TEXT.items():
            with self.subTest(prog):
                with input_dir(text) as d:
                    p = subprocess.Popen([program(prog), "--trace=t", "in"], cwd=d,
                                         env=dict(os.environ, PC_HEADLESS="1"), stdin=subprocess.PIPE,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    path = os.path.join(d, "t")
                    unread = lambda: pipe_unread(p.stdin.fileno())  # noqa: E731

                    def steps():
                        with open(path) as f:
                            return [json.loads(line)["step"] for line in f.read().splitlines()]
                    try:
                        for step in range(1, 6):
                            wait_until(lambda: waiting_for_key(p.pid, unread) and len(steps()) == step,
                                       "step %d's line before its key" % step, 20)
                            self.assertEqual(steps(), list(range(1, step + 1)))
                            p.stdin.write(b" ")
                            p.stdin.flush()
                        p.stdin.write(b"q")
                        p.stdin.close()
                        p.stdin = None
                        err = p.communicate(timeout=20)[1]
                    finally:
                        if p.poll() is None:
                            p.kill()
                            p.communicate()
                    self.assertEqual(p.returncode, 0, err)
                    self.assertEqual(steps(), list(range(1, 7)))  # the pause q was typed at

    def test_trace_onto_standard_output(self):
        # --trace /dev/stdout in a pipe with the code: every line is a whole code line or a
        # whole trace object (what the code's stream holds is written before each piece of
        # the trace), and nothing is lost.
        for prog in ("lr", "ll"):
            with self.subTest(prog):
                with input_dir(LONG_TEXT[prog]) as d:
                    p = subprocess.run([program(prog), "--batch", "--trace=/dev/stdout", "in"], cwd=d,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                    alone = subprocess.run([program(prog), "--batch", "in"], cwd=d, stdout=subprocess.PIPE,
                                           timeout=60).stdout.decode()
                self.assertEqual(p.returncode, 0, p.stderr)
                code, objects = "", []
                for line in p.stdout.decode().splitlines():
                    if line.startswith(('{"step":', '{"end":', '{"format_version":')):
                        objects.append(json.loads(line))
                    else:
                        self.assertNotIn('{"', line)  # no object begins inside a code line
                        code += line + "\n"
                steps = [o["step"] for o in objects if "step" in o]
                self.assertEqual(steps, list(range(1, len(steps) + 1)))
                self.assertTrue(objects[-1]["end"])
                self.assertEqual(code, alone)

    def test_trace_onto_fifo_whose_reader_goes(self):
        # The reader takes the first bytes and goes: the write fails (a broken pipe), the run
        # ends reported, without waiting for ever.
        for prog in ("lr", "ll"):
            with self.subTest(prog):
                with input_dir(LONG_TEXT[prog]) as d:
                    with batch_trace_to_fifo(prog, d) as (p, r):
                        first = first_bytes(r, "trace")
                    err = p.communicate(timeout=30)[1]
                    self.assertTrue(first.startswith(b'{"format_version":1,"step":1,'), first)
                    self.assertEqual(p.returncode, 1, err)
                    self.assertEqual(err, ("%sexpr: f: Broken pipe\n" % prog).encode())

    def test_signal_during_the_page_write(self):
        # The page goes to a FIFO the test reads: once its first bytes have come, the program
        # is in the page's write, held there by the full FIFO. The signal is kept until the
        # page is whole, then acted on.
        # options, keys, signal, status: at the end of the parse, or at a shutdown (the keys
        # end at a breakpoint, as Ctrl-C: status 0 but for the signal during the write)
        rows = [(["--batch"], None, signal.SIGTERM, 143), (["--batch"], None, signal.SIGHUP, 129),
                (["--batch"], None, signal.SIGINT, 130), ([], b"bizz\ng", signal.SIGTERM, 143)]
        for options, keys, sig, status in rows:
            with self.subTest(sig.name, keys=keys):
                d = tempfile.mkdtemp(prefix="e2e_run_files_")
                try:
                    with open(os.path.join(d, "in"), "w") as f:
                        f.write(BIG + "+zz\n")  # keys: go to the breakpoint at zz, where the keys end
                    fifo = os.path.join(d, "f")
                    os.mkfifo(fifo)
                    r = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                    try:
                        p = subprocess.Popen([program("lr")] + options + ["--html=f", "in"], cwd=d,
                                             env=dict(os.environ, PC_HEADLESS="1"),
                                             stdin=subprocess.PIPE if keys else subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                        if keys:
                            p.stdin.write(keys)
                            p.stdin.close()
                            p.stdin = None  # communicate has nothing more to send
                        page = first_bytes(r, "page")
                        self.assertTrue(page.startswith(b"<!DOCTYPE html>"), page)
                        p.send_signal(sig)
                        page = read_to_end(r, page)
                        err = p.communicate(timeout=10)[1]
                    finally:
                        os.close(r)
                    self.assertEqual(p.returncode, status, err)
                    self.assertGreater(len(page), 1 << 17)  # more than the FIFO holds
                    self.assertTrue(page.endswith(b"</html>\n"), page[-100:])
                finally:
                    shutil.rmtree(d, True)


def peak_memory(pid):
    """The peak resident memory of process pid so far, in kB (VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))


class EndlessInput(unittest.TestCase):
    """--html on /dev/zero: the page keeps at most its cap of input, so memory stays bounded,
    and SIGTERM or Ctrl-C ends the run (page written) at once."""

    READ = 128 << 20        # bytes of /dev/zero read before the signal: far past the cap
    MORE_MEMORY = 64 << 10  # kB a run may take beyond the same run without --html

    def peak_after_reading(self, argv, d):
        """The process, once it has read READ bytes, and its peak memory then (kB)."""
        p = subprocess.Popen(argv, cwd=d, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
        wait_until(lambda: bytes_read(p.pid) >= self.READ,
                   "%d MB of /dev/zero read" % (self.READ >> 20), 240)
        return p, peak_memory(p.pid)

    def test_memory_and_end(self):
        for prog, sig, status in (("lr", signal.SIGTERM, 143), ("ll", signal.SIGINT, 130)):
            with self.subTest(prog):
                d = tempfile.mkdtemp(prefix="e2e_run_files_")
                try:
                    base, base_peak = self.peak_after_reading([program(prog), "--batch", "/dev/zero"], d)
                    base.kill()
                    base.communicate()
                    p, peak = self.peak_after_reading([program(prog), "--batch", "--html=z.html", "/dev/zero"], d)
                    # The input never ends: only the signal can end the run.
                    p.send_signal(sig)
                    err = p.communicate(timeout=60)[1]
                    self.assertEqual(p.returncode, status, err)
                    self.assertLess(peak - base_peak, self.MORE_MEMORY, (peak, base_peak))
                    with open(os.path.join(d, "z.html"), "rb") as f:
                        text = f.read().decode("utf-8")
                    start = text.index('<script id="run-data" type="application/json">') + 46
                    data = json.loads(text[start:text.index("</script>", start)])
                    self.assertGreater(data["left_out"]["input"], self.READ // 2)
                    self.assertEqual(data["input"], "\0" * len(data["input"]))
                    self.assertLess(len(text), 40 << 20)
                finally:
                    shutil.rmtree(d, True)


if __name__ == "__main__":
    main()
