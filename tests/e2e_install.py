"""What a newcomer meets before the debugger: the install into a prefix, the manual pages
(rendered without a warning, every section there), and a build with GoogleTest hidden."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main  # noqa: E402

SOURCE = os.path.dirname(os.environ["TEST_SRC_DIR"].rstrip("/"))
BUILD = os.path.dirname(os.environ["TEST_BIN_DIR"].rstrip("/"))
PROGRAMS = ("lrexpr", "llexpr", "parsedbg")
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "THE SCREEN", "COMMANDS",
            "BREAKPOINTS", "LOG FILE", "ENVIRONMENT", "EXIT STATUS", "GRAMMAR", "TOKENS",
            "EXAMPLES")
KEYS = ("Space, Enter", "g", "d", "b", "l", "n", "N", "a", "x", "r", "f", "i", "w", "?",
        "q, Ctrl-C")

# What each page's EXIT STATUS must say, as the programs behave.
COMMON_EXIT = ("the log of a noninteractive run could not be written", "129 The program received SIGHUP",
               "143 The program received SIGTERM")
EXIT_PHRASES = {
    "lrexpr": COMMON_EXIT + ("more than eight temporaries",),
    "llexpr": COMMON_EXIT + ("more than ten temporaries", "the parse stack overflows"),
    "parsedbg": COMMON_EXIT + ("the grammar file cannot be read or has errors", "the parse stack overflows"),
}


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600,
                          **kw)


class Install(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="e2e_install_")
        cls.prefix = os.path.join(cls.tmp.name, "prefix")
        cls.result = run(["cmake", "--install", BUILD, "--prefix", cls.prefix])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_programs_and_pages_installed(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        for prog in PROGRAMS:
            with self.subTest(prog):
                binary = os.path.join(self.prefix, "bin", prog)
                self.assertTrue(os.access(binary, os.X_OK), binary)
                version = run([binary, "--version"])
                self.assertEqual(version.returncode, 0)
                self.assertRegex(version.stdout, rb"^%s \d+\.\d+\.\d+\n$" % prog.encode())
                page = os.path.join(self.prefix, "share", "man", "man1", prog + ".1")
                self.assertTrue(os.path.isfile(page), page)

    def test_pages_render_without_warnings(self):
        for prog in PROGRAMS:
            with self.subTest(prog):
                page = os.path.join(self.prefix, "share", "man", "man1", prog + ".1")
                check = run(["groff", "-man", "-ww", "-z", page])
                self.assertEqual(check.returncode, 0, check.stderr)
                self.assertEqual(check.stderr, b"")
                text = run(["groff", "-man", "-rHY=0", "-Tascii", "-P-cbou", page],
                           env=dict(os.environ, LC_ALL="C")).stdout.decode()
                self.assertNotIn("@", text)   # every placeholder was filled in
                lines = text.split("\n")
                for section in SECTIONS:
                    self.assertIn(section, lines)
                commands = text[text.index("\nCOMMANDS\n"):text.index("\nBREAKPOINTS\n")]
                for key in KEYS:
                    self.assertRegex(commands, r"\n       %s\s" % key.replace("?", r"\?"))
                for var in ("PC_HEADLESS", "PC_VIDEO_DUMP", "VIDEO", "TERM"):
                    self.assertIn("\n       " + var, text)
                # Every status the program can end with is named, with what leads to it.
                status = " ".join(text[text.index("\nEXIT STATUS\n"):
                                       text.index("\nFILES\n")].split())
                for phrase in EXIT_PHRASES[prog]:
                    self.assertIn(phrase, status)


class BuildWithoutGoogleTest(unittest.TestCase):

    def test_the_programs_build(self):
        with tempfile.TemporaryDirectory(prefix="e2e_nogtest_") as build:
            configure = run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja",
                             "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"])
            self.assertEqual(configure.returncode, 0, configure.stderr.decode()[-2000:])
            self.assertIn(b"the tests are not built", configure.stdout)
            compiled = run(["cmake", "--build", build, "-j", "2"])
            self.assertEqual(compiled.returncode, 0, compiled.stdout.decode()[-2000:])
            for prog in PROGRAMS:
                version = run([os.path.join(build, prog), "--version"])
                self.assertEqual(version.returncode, 0, prog)
            self.assertFalse(os.path.exists(os.path.join(build, "tests")))


if __name__ == "__main__":
    main()
