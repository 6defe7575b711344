"""Broken grammar files: each gets its errors as a compiler gives them, FILE:LINE:COLUMN, with
status 1 and no tables; the line is the one bison names for the same fault (bison is run on
every case it can read: those with our /pattern/ tokens are ours alone). Warnings leave the
status at 0 and name their place too."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main  # noqa: E402

DUMP = os.path.join(os.environ.get("TEST_BIN_DIR", ""), "grammar_dump")

# name, file text, the first error's LINE:COLUMN, a word of its message.
ERRORS = [
    # unterminated pieces: the place where they start
    ("action", "%%\ns : 'a' { foo ;\n\nt : ;\n", "2:9", "missing '}'"),
    ("string_in_action", "%%\ns : 'a' { x = \"abc ; }\n  ;\n", "2:15", "missing '\"'"),
    ("comment", "%%\ns : 'a' ;\n/* never\nends\n", "3:1", "missing '*/'"),
    ("comment_in_declarations", "%token A /* no end\n%%\ns : A ;\n", "1:10", "missing '*/'"),
    ("prologue", "%{\nint x;\n%%\ns : ;\n", "1:1", "missing '%}'"),
    ("string", "%token X \"abc\n%%\ns : X ;\n", "1:10", "missing '\"'"),
    ("char", "%%\ns : 'a ;\n", "2:5", "missing \"'\""),
    # symbols
    ("undefined", "%%\ns : x 'a' ;\n  | y ;\n", "2:5", "symbol 'x' is used"),
    ("undefined_after_tab", "%%\ns :\tx ;\n", "2:9", "symbol 'x' is used"),
    ("derives_nothing", "%%\ns : 'a' | t ;\nt : t 'b' ;\n", "3:1", "derives no string"),
    ("start_derives_nothing", "%%\ns : s 'a' ;\n", "2:1", "does not derive any sentence"),
    ("start_undefined", "%start q\n%%\ns : 'a' ;\n", "1:8", "start symbol q"),
    ("rule_for_token", "%token X\n%%\ns : X ;\nX : 'a' ;\n", "4:1", "which is a token"),
    # syntax
    ("no_section", "s : 'a' ;\n", "1:1", "syntax error"),
    ("no_colon", "%%\ns 'a' ;\n", "2:1", "syntax error"),
    ("no_left_side", "%%\n: 'a' ;\n", "2:1", "syntax error"),
    ("no_rules", "%token X\n%%\n", "3:1", "syntax error"),
    ("invalid_directive", "%frob\n%%\ns : 'a' ;\n", "1:1", "invalid directive"),
    ("empty_char", "%%\ns : '' ;\n", "2:5", "empty character literal"),
    ("bad_escape", "%%\ns : '\\q' ;\n", "2:6", "after \\-escape"),
    ("empty_on_symbols", "%%\ns : 'a' %empty ;\n", "2:9", "%empty on non-empty rule"),
    # our patterns (bison cannot read these files)
    ("pattern_unclosed_class", "%token NUM /[0-9/\n%%\ns : NUM ;\n", "1:12", "missing '/'"),
    ("pattern_empty_match", "%token NUM /[0-9]*/\n%%\ns : NUM ;\n", "1:12", "empty string"),
    ("pattern_paren", "%token NUM /(a/\n%%\ns : NUM ;\n", "1:12", "missing ')'"),
    ("slash_star_is_a_comment", "%token NUM /*a/\n%%\ns : NUM ;\n", "1:12", "missing '*/'"),
]

# name, file text, LINE:COLUMN of the warning, a word of it.
WARNINGS = [
    ("unreachable", "%%\ns : 'a' ;\nt : 'b' ;\n", "3:1", "nonterminal useless in grammar: t"),
    ("prec_undeclared", "%%\ns : 'a' %prec X ;\n", "2:5", "token for %prec is not defined: X"),
    ("unused_token", "%token X Y\n%%\ns : X ;\n", "1:10", "terminal unused in grammar: Y"),
]


def bison_places(path, workdir):
    """The LINE of each error and warning bison gives, with its kind; None when bison is not
    installed."""
    if shutil.which("bison") is None:
        return None
    proc = subprocess.run(["bison", "-o", os.path.join(workdir, "out.c"), path], cwd=workdir,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    out = proc.stderr.decode("utf-8", "replace")
    return proc.returncode, re.findall(r"^[^:\n]+:(\d+)\.\d+(?:-[\d.]+)?: (error|warning): ", out, re.M)


class Diagnostics(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="e2e_gerr_")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def run_dump(self, name, text):
        path = os.path.join(self.workdir, name + ".y")
        with open(path, "w") as f:
            f.write(text)
        proc = subprocess.run([DUMP, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return path, proc.returncode, json.loads(proc.stdout)

    def test_errors(self):
        for name, text, place, word in ERRORS:
            with self.subTest(case=name):
                path, rc, data = self.run_dump(name, text)
                self.assertEqual(rc, 1)
                self.assertNotIn("states", data)
                errors = [d for d in data["diagnostics"] if d["error"]]
                self.assertTrue(errors)
                first = errors[0]
                self.assertEqual(first["text"], "%s:%s: error: %s" % (path, place, first["message"]))
                self.assertIn(word, first["message"])
                if name.startswith("pattern_"):
                    continue
                bison = bison_places(path, self.workdir)
                if bison is not None:
                    status, places = bison
                    line = place.split(":")[0]
                    # bison names the same line, as an error or (what derives nothing) a warning
                    self.assertIn(line, [p for p, _ in places], "bison's lines: %r" % places)

    def test_warnings(self):
        for name, text, place, word in WARNINGS:
            with self.subTest(case=name):
                path, rc, data = self.run_dump(name, text)
                self.assertEqual(rc, 0)
                self.assertIn("states", data)
                texts = [d["text"] for d in data["diagnostics"]]
                self.assertIn("%s:%s: warning: %s" % (path, place, word), texts)
                bison = bison_places(path, self.workdir)
                if bison is not None and name != "unused_token":  # bison reports it, not warns
                    self.assertIn((place.split(":")[0], "warning"), bison[1])

    def test_unreadable_file(self):
        for name, reason in (("none.y", "No such file or directory"), (".", "Is a directory")):
            with self.subTest(case=name):
                path = os.path.join(self.workdir, name)
                proc = subprocess.run([DUMP, path], stdout=subprocess.PIPE, timeout=60)
                data = json.loads(proc.stdout)
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(data["diagnostics"][0]["text"],
                                 "%s: error: cannot open file '%s': %s" % (path, path, reason))


    def test_fifo_without_writer(self):
        # Opened without waiting: no writer reads as an empty file, which has no rules.
        path = os.path.join(self.workdir, "fifo.y")
        os.mkfifo(path)
        proc = subprocess.run([DUMP, path], stdout=subprocess.PIPE, timeout=60)
        data = json.loads(proc.stdout)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(data["diagnostics"][0]["line"], 1)
        self.assertIn("syntax error", data["diagnostics"][0]["message"])


if __name__ == "__main__":
    main()
