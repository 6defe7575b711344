"""Files that are not plain files, and files that are each other: directories, FIFOs, /dev/full,
the input as the log and the log as the input. No open waits, every failure is told, and
nothing is lost: the input stays byte for byte, the log holds whole lines."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, run  # noqa: E402
from e2e_debug_commands import window_row  # noqa: E402

TEXT = "a+b*(c+2)\n"
BIG = "+".join(["abc*12"] * 1500) + "\n"   # a go-mode run whose log fills its buffer


def fifo(d):
    os.mkfifo(os.path.join(d, "fifo"))


def directory(d):
    os.mkdir(os.path.join(d, "dir"))


def links(d):
    os.symlink("in", os.path.join(d, "link"))
    os.mkdir(os.path.join(d, "s"))


def full_link(d):
    os.symlink("/dev/full", os.path.join(d, "f"))


def nothing(d):
    pass


def said(*parts):
    """The prompts row after a message written on a fresh line (parts in order)."""
    return ("row", window_row(*parts))


# name, program, setup, input, arguments, keys, status, and what the user sees: ("row", the
# prompts window's row at exit) or ("stderr", bytes)
CASES = [
    # A directory is no input, no browse and no log.
    ("directory_on_command_line", "lr", directory, TEXT, ["dir"], b" ", 1,
     ("stderr", b"dir: Is a directory\n")),
    ("directory_at_i", "lr", directory, TEXT, ["in"], b"idir\n", 0,
     said(b"Can't open dir.", b" Press any key: ")),
    ("directory_at_f", "ll", directory, "a;", ["in"], b"f\ndir\n", 0,
     said(b"Can't open dir", b" Press any key: ")),
    ("directory_at_l", "lr", directory, TEXT, ["in"], b"ldir\n", 0,
     said(b"Can't open dir", b" Press any key: ")),
    # A FIFO without a writer reads as empty; without a reader it can't take a log or a dump.
    ("fifo_on_command_line", "lr", fifo, None, ["fifo"], b" ", 0,
     said(b"Enter command (space to continue, ? for list): ", b" ")),
    ("fifo_at_i", "ll", fifo, "a;", ["in"], b"ififo\n", 0,
     said(b"Enter command (space to continue, ? for list): ")),
    ("fifo_at_f", "lr", fifo, TEXT, ["in"], b"fnfifo\n", 0,
     said(b"*** End of file. Press any key to continue ***")),
    ("fifo_at_l", "ll", fifo, "a;", ["in"], b"lfifo\n", 0,
     said(b"Can't open fifo", b" Press any key: ")),
    ("fifo_at_w", "lr", fifo, TEXT, ["in"], b"wfifo\na", 0,
     said(b"File exists, overwrite or append? (o/a): a",
          b"Can't open fifo.(No such device or address) Press any key: ")),
    # /dev/full: the failed log is told once and ends the logging; a noninteractive run
    # whose log failed does not end with status 0.
    ("dev_full_log_noninteractive_lr", "lr", nothing, TEXT, ["in"], b"n/dev/full\nyyn", 1,
     ("stderr", b"Can't write log /dev/full: No space left on device\n")),
    ("dev_full_log_noninteractive_ll", "ll", nothing, "a;b;", ["in"], b"n/dev/full\nyn", 1,
     ("stderr", b"Can't write log /dev/full: No space left on device\n")),
    ("dev_full_log_go_mode", "lr", nothing, BIG, ["in"], b"l/dev/full\nyyng", 0,
     said(b"Can't write log: No space left on device", b" Press any key: ")),
    ("dev_full_log_at_quit", "lr", nothing, TEXT, ["in"], b"l/dev/full\nyn  q", 0,
     ("stderr", b"Can't write log /dev/full: No space left on device\n")),
    # A stop that exits at once (no temporaries left, a full stack) still tells.
    ("dev_full_log_fatal_stop_lr", "lr", nothing, "a+(b+(c+(d+(e+(f+(g+(h+(i+j))))))))\n", ["in"],
     b"n/dev/full\nyn", 1, ("stderr", b"Can't write log /dev/full: No space left on device\n")),
    ("dev_full_log_fatal_stop_ll", "ll", nothing, "(" * 41 + "a" + ")" * 41 + ";\n", ["in"],
     b"n/dev/full\nyn", 1, ("stderr", b"Can't write log /dev/full: No space left on device\n")),
    ("dev_full_screen_write", "lr", full_link, TEXT, ["in"], b"wf\no", 0,
     said(b"f: No space left on device", b" Press any key: ")),
    # The input file is never the log, by any name, and the log never the input.
    ("input_as_log_same_name", "lr", nothing, TEXT, ["in"], b"lin\n", 0,
     said(b"Can't open in: it is the input", b" Press any key: ")),
    ("input_as_log_dot_slash", "ll", nothing, "a;", ["in"], b"l./in\n", 0,
     said(b"Can't open ./in: it is the input", b" Press any key: ")),
    ("input_as_log_link", "lr", links, TEXT, ["in"], b"llink\n", 0,
     said(b"Can't open link: it is the input", b" Press any key: ")),
    ("input_as_log_dot_dot", "lr", links, TEXT, ["in"], b"ls/../in\n", 0,
     said(b"Can't open s/../in: it is the input", b" Press any key: ")),
    ("log_as_input", "lr", nothing, TEXT, ["in"], b"lmylog\nyn imylog\n", 0,
     said(b"Can't open mylog: it is the log.", b" Press any key: ")),
    ("log_as_input_by_link", "ll", links, "a;", ["in"], b"llink2\nyn i./link2\n", 0,
     said(b"Can't open ./link2: it is the log.", b" Press any key: ")),
]


class OddFiles(unittest.TestCase):

    def test_cases(self):
        for name, prog, setup, text, args, keys, status, sees in CASES:
            with self.subTest(name):
                d = tempfile.mkdtemp(prefix="e2e_files_")
                try:
                    setup(d)
                    r = run(prog, args=args, keys=keys, workdir=d, timeout=60,
                            files={"in": text} if text is not None else None)
                    self.assertEqual(r.rc, status, r.describe())
                    kind, expected = sees
                    if kind == "stderr":
                        self.assertEqual(r.stderr, expected)
                    else:
                        self.assertNotEqual(expected.strip(), b"", "the message does not fit")
                        self.assertEqual(r.screen.chars(23, 1, 58), expected)
                    if text is not None:
                        self.assertEqual(r.read("in"), text, "the input changed")
                finally:
                    shutil.rmtree(d, True)

    def test_log_as_input_keeps_the_old_input(self):
        """After the refusal the parse goes on with the old input to its end, and the log
        holds the run's lines once, none read back from the log."""
        r = run("lr", keys=b"lmylog\nyn imylog\n n", input_text=TEXT)
        self.assertEqual(r.rc, 0, r.describe())
        log = r.read("mylog")
        self.assertTrue(log.endswith("Accept\n"), repr(log[-80:]))
        self.assertEqual(log.count("Read ID <a>"), 1)
        self.assertEqual(r.read("in"), TEXT)


if __name__ == "__main__":
    main()
