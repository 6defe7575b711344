"""The run's files at their seams: the input, the log, the trace and the page are never one
another, by any name; every write is whole or reported; the messages about them fit the one
prompts row. One table of cases; the input and the files that must not change are compared
byte for byte."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, program, run  # noqa: E402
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


# name, program, setup, input ("in" named on the command line; None: not named, the start-up
# prompt asks), arguments before it, keys, status, what the user sees (("row", the prompts
# row at exit) or ("stderr", bytes)), the files that must come out as they went in, and a
# check of the files written.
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
]


class RunFiles(unittest.TestCase):

    def test_cases(self):
        for name, prog, setup, text, args, keys, status, sees, kept, check in CASES:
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
                    r = run(prog, args=argv, keys=keys, workdir=d, timeout=20)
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


def page_end(r, name="p.html"):
    """The end object of the page's data (None after a quit)."""
    text = r.read(name)
    start = text.index('<script id="run-data" type="application/json">') + 46
    return json.loads(text[start:text.index("</script>", start)])["end"]


def waits_in_poll(pid, timeout=60):
    """Whether the process is waiting in poll(2) (on its input) before the time runs out."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open("/proc/%d/syscall" % pid) as f:
            if f.read().split()[0] in ("7", "271"):  # poll, ppoll (x86-64)
                return True
        time.sleep(0.01)
    return False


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

    def test_batch_with_standard_output_closed(self):
        # The code can't be written anywhere: reported, and not status 0.
        for prog, text in TEXT.items():
            with self.subTest(prog):
                d = tempfile.mkdtemp(prefix="e2e_run_files_")
                try:
                    with open(os.path.join(d, "in"), "w") as f:
                        f.write(text)
                    p = subprocess.run([program(prog), "--batch", "in"], cwd=d, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, timeout=20,
                                       preexec_fn=lambda: os.close(1))
                    self.assertEqual(p.returncode, 1)
                    self.assertIn(b"standard output: Bad file descriptor", p.stderr)
                finally:
                    shutil.rmtree(d, True)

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
                self.assertTrue(waits_in_poll(p.pid))
                p.send_signal(signal.SIGINT)
                out, err = p.communicate(timeout=10)
            finally:
                os.close(w)
            self.assertEqual(p.returncode, 130, err)
            with open(os.path.join(d, "t")) as f:
                self.assertNotIn('"end"', f.read())
        finally:
            shutil.rmtree(d, True)


if __name__ == "__main__":
    main()
