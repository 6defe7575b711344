"""The command line outside the debugger: --help, -h and --version print and exit without a
terminal; misused long options are refused; other options are still passed on."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import run, main, program  # noqa: E402

VERSION_LINE = rb"^(lrexpr|llexpr) \d+\.\d+\.\d+\n$"


def run_bare(prog, args, stdout=subprocess.PIPE):
    """Runs a program with no terminal at all: a session of its own, no TERM, not headless,
    standard input empty. A program that started the debugger would fail or wait here."""
    env = dict(os.environ)
    for var in ("PC_HEADLESS", "TERM", "PC_VIDEO_DUMP"):
        env.pop(var, None)
    with tempfile.TemporaryDirectory(prefix="e2e_cli_") as cwd:
        proc = subprocess.run([program(prog)] + args, stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.PIPE, env=env, cwd=cwd, timeout=60,
                              start_new_session=True)
        left = os.listdir(cwd)
    return proc, left


class Help(unittest.TestCase):

    CASES = [
        # name, program, arguments
        ("lr_help", "lr", ["--help"]),
        ("ll_help", "ll", ["--help"]),
        ("lr_h", "lr", ["-h"]),
        ("after_options", "ll", ["-s5", "-x", "--help", "missing-file"]),
    ]

    def test_usage_on_stdout(self):
        for name, prog, args in self.CASES:
            with self.subTest(name):
                proc, left = run_bare(prog, args)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(proc.stderr, b"")
                self.assertEqual(left, [])
                text = proc.stdout.decode()
                name_ = {"lr": "lrexpr", "ll": "llexpr"}[prog]
                self.assertTrue(text.startswith("Usage: %s [-sN] [OPTION]... [FILE]\n" % name_), text)
                # The parts a user looks for: -s with its range, the file, keys, environment.
                for part in ("-sN", "1 to 19 (default 11)", "--version", "FILE is the input",
                             "Command keys", "PC_HEADLESS", "PC_VIDEO_DUMP", "VIDEO",
                             "Exit status", "--trace FILE", "--html FILE"):
                    self.assertIn(part, text)
                for key in "gdblnNaxrfiw?q":
                    self.assertRegex(text, r"\n  %s[ ,]" % key.replace("?", r"\?"))

    def test_version(self):
        for prog in ("lr", "ll"):
            with self.subTest(prog):
                proc, _ = run_bare(prog, ["--version"])
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertRegex(proc.stdout, VERSION_LINE)
                self.assertEqual(proc.stderr, b"")

    # errors

    def test_failed_write_is_reported(self):
        with open("/dev/full", "wb") as full:
            proc, _ = run_bare("lr", ["--help"], stdout=full)
        self.assertEqual(proc.returncode, 1)
        self.assertIn(b"standard output: No space left on device", proc.stderr)

    def test_misused_options(self):
        for args, message in ((["--help=yes"], b"lrexpr: option --help takes no value"),
                              (["--version=2"], b"lrexpr: option --version takes no value")):
            with self.subTest(args[0]):
                proc, _ = run_bare("lr", args)
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(proc.stdout, b"")
                self.assertTrue(proc.stderr.startswith(message), proc.stderr)

    def test_unopenable_file_still_first(self):
        # A single-dash word is passed on: the file name after it is still opened.
        proc, _ = run_bare("ll", ["-x", "no-such-file"])
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr, b"no-such-file: No such file or directory\n")

    def test_misspelled_long_options_are_refused(self):
        # Nothing is opened or written: no trace, no page, no output, whatever comes after.
        rows = [  # words, message
            (["--bacth", "in"], b"lrexpr: unknown option --bacth; did you mean --batch?\n"),
            (["--trac", "t.jsonl", "in"], b"lrexpr: unknown option --trac; did you mean --trace?\n"),
            (["--trace", "t.jsonl", "--htlm=p.html", "in"],
             b"lrexpr: unknown option --htlm; did you mean --html?\n"),
            (["--batch", "--gramar=json"], b"lrexpr: unknown option --gramar; did you mean --grammar?\n"),
            (["--help", "--verison"], b"lrexpr: unknown option --verison; did you mean --version?\n"),
        ]
        for words, message in rows:
            with self.subTest(words):
                r = run("lr", words, files={"in": "a+b\n"})
                self.assertEqual((r.rc, r.stdout, r.stderr), (1, b"", message))
                self.assertEqual(sorted(os.listdir(r.dir)), [".video", "in"] if os.path.exists(r.path(".video")) else ["in"])

    def test_double_dash_ends_the_options(self):
        rows = [  # words, status, standard output
            (["--batch", "--", "-x.expr"], 0, b"t0 = _a\n"),      # a file named with a dash
            (["--batch", "--", "--bacth"], 0, b"t0 = _a\n"),      # even one like an option
            (["--batch", "-x", "-y", "in"], 0, b"t0 = _b\n"),     # single dashes still ignored
            (["--batch", "--", "no-such"], 1, b""),
        ]
        for words, status, out in rows:
            with self.subTest(words):
                r = run("lr", words, files={"-x.expr": "a\n", "--bacth": "a\n", "in": "b\n"})
                self.assertEqual(r.rc, status, r.describe())
                self.assertTrue(r.stdout.endswith(out), r.stdout)


if __name__ == "__main__":
    main()
