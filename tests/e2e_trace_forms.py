"""The trace's writes and forms: go mode keeps its lines and writes them before any wait for a
key, and --trace-format=delta, rebuilt by the reader the README shows, gives the full form's
objects one by one, on lrexpr, llexpr and parsedbg."""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, pipe_unread, program, run, wait_until, waiting_for_key  # noqa: E402

README = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "README.md")

# Long enough that go mode keeps several 64 KB batches before the breakpoint's production.
LONG_SUM = "a+" * 3000 + "b*c"


def objects(path):
    with open(path) as f:
        text = f.read()
    assert text == "" or text.endswith("\n"), "the trace ends inside a line"
    return [json.loads(line) for line in text.splitlines()]


class GoMode(unittest.TestCase):
    """Go mode writes its kept lines before it waits for a key: at the prompt of a breakpoint,
    or of the key that stopped the run, the trace holds every step up to that pause, whole, and
    the run's later lines follow them."""

    def run_to_prompt(self, prog, text, keys, then):
        """The trace held at the first prompt after keys, and the whole trace once then (the
        last keys) ended the run."""
        d = tempfile.mkdtemp(prefix="e2e_trace_forms_")
        self.addCleanup(shutil.rmtree, d, True)
        with open(os.path.join(d, "in"), "w") as f:
            f.write(text)
        trace = os.path.join(d, "t")
        p = subprocess.Popen([program(prog), "--trace=t", "in"], cwd=d,
                             env=dict(os.environ, PC_HEADLESS="1"), stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            unread = lambda: pipe_unread(p.stdin.fileno())  # noqa: E731
            p.stdin.write(keys)
            p.stdin.flush()
            wait_until(lambda: waiting_for_key(p.pid, unread), "the prompt")
            held = objects(trace)
            err = p.communicate(then, timeout=60)[1]
            self.assertEqual(p.returncode, 0, err)
        finally:
            if p.poll() is None:
                p.kill()
                p.communicate()
        self.assertEqual([o["step"] for o in held], list(range(1, len(held) + 1)))
        whole = objects(trace)
        self.assertEqual(whole[:len(held)], held)
        return held, whole

    def test_breakpoint_stop(self):
        # lrexpr's production 2 is e->e*e, llexpr's 6 term'->TIMES...: both only at the end.
        for prog, text, production in (("lr", LONG_SUM + "\n", 2), ("ll", LONG_SUM + ";\n", 6)):
            with self.subTest(prog):
                held, whole = self.run_to_prompt(prog, text, b"bp%d\n" % production + b"g", b"g")
                self.assertGreater(len(held), 1000)
                self.assertEqual((held[-1]["op"], held[-1]["production"]),
                                 ("production_break", production))
                self.assertTrue(whole[-1]["end"] and whole[-1]["accepted"], whole[-1])

    def test_key_stop(self):
        # The key typed after g stops the run at the next pause; q then ends it with no end
        # line, so the trace then is what the prompt already found.
        for prog, text in (("lr", LONG_SUM + "\n"), ("ll", LONG_SUM + ";\n")):
            with self.subTest(prog):
                held, whole = self.run_to_prompt(prog, text, b"g ", b"q")
                self.assertGreater(len(held), 1)
                self.assertEqual(whole, held)


def readme_reader():
    """full_objects, the reader of delta traces the README shows, taken from it as it is."""
    with open(README) as f:
        text = f.read()
    section = text[text.index("### `--trace-format=delta`"):]
    block = re.search(r"\n\n((?:    import json.*\n)(?:(?:    .*)?\n)*)", section).group(1)
    names = {}
    exec("\n".join(line[4:] for line in block.splitlines()), names)
    return names["full_objects"]


def expression(rng, depth):
    """A random expression of lrexpr's language."""
    if depth <= 0 or rng.random() < 0.3:
        return rng.choice(["a", "b1", "42", "x_y"])
    form = rng.choice(["%s+%s", "%s*%s", "(%s)", "%s + %s*%s"])
    return form % tuple(expression(rng, depth - 1) for _ in range(form.count("%s")))


def inputs():
    """(name, program, grammar arguments, input): short and long runs, errors, deep nesting."""
    rng = random.Random(32)
    long_lr = "+".join(expression(rng, 6) for _ in range(150))
    long_ll = "".join(expression(rng, 5).replace("%", "") + ";\n" for _ in range(150))
    return [
        ("lr short", "lr", [], "a+b*3\n"),
        ("lr long", "lr", [], long_lr + "\n"),
        ("lr errors", "lr", [], "a+*b\n"),
        ("lr recovered", "lr", [], "(a+)*(b+c))+d\n"),
        ("lr nesting", "lr", [], "(" * 120 + "a" + ")" * 120 + "\n"),
        ("ll short", "ll", [], "a+b;\n"),
        ("ll long", "ll", [], long_ll),
        ("ll errors", "ll", [], "a+b;\nc*(d+;\ne*12;\n"),
        ("ll nesting", "ll", [], "(" * 120 + "a" + ")" * 120 + ";\n"),
        ("pd", "pd", ["stmts.y"], "a = 1 + 2 * b;\nwhile (a < 3) { print -a; }\n" * 100),
        ("pd error", "pd", ["stmts.y"], "a = 1 + ;\nprint a;\n"),
        ("pd --ll", "pd", ["--ll", "list.y"], "[1,[2,3],[]]\n"),
    ]


class Delta(unittest.TestCase):
    """--trace-format=delta rebuilt by the README's reader is the full trace, object by object."""

    def test_rebuilt_objects_are_the_full_ones(self):
        full_objects = readme_reader()
        examples = os.path.join(os.path.dirname(README), "examples")
        for name, prog, args, text in inputs():
            with self.subTest(name):
                files = {args[-1]: open(os.path.join(examples, args[-1])).read()} if args else None
                full = run(prog, ["--batch", "--trace=t"] + args, files=files, input_text=text)
                delta = run(prog, ["--batch", "--trace-format=delta", "--trace=t"] + args,
                            files=files, input_text=text)
                self.assertEqual((delta.rc, delta.stdout, delta.stderr),
                                 (full.rc, full.stdout, full.stderr))
                again = run(prog, ["--batch", "--trace-format=delta", "--trace=t"] + args,
                            files=files, input_text=text)
                self.assertEqual(again.read("t"), delta.read("t"), "a second run writes the same")
                lines = delta.read("t").splitlines()
                first = json.loads(lines[0])
                self.assertEqual((first["format_version"], first["format"]), (1, "delta"))
                expected = [json.loads(line) for line in full.read("t").splitlines()]
                got = list(full_objects(lines))
                self.assertEqual(len(got), len(expected))
                for want, have in zip(expected, got):
                    self.assertEqual(have, want)
                for line in lines[:-1]:
                    self.assertNotIn(":null", line)
                if len(expected) > 4096:
                    self.assertIn("stack", json.loads(lines[4096]))
                self.assertLess(len("\n".join(lines)), len(full.read("t")) / 2 + 1000)

    def test_page_beside_either_form_is_the_same(self):
        text = "(a+b)*c+d*(e+f)\n"
        pages = [run("lr", ["--batch", "--html=p.html"] + form, input_text=text).read("p.html")
                 for form in ([], ["--trace=t"], ["--trace-format=delta", "--trace=t"],
                              ["--trace-format=delta"])]
        self.assertIn("run-data", pages[0])
        self.assertEqual(pages[1:], pages[:1] * 3)

    def test_other_forms_are_refused(self):
        for value in ("xml", ""):
            with self.subTest(value):
                r = run("lr", ["--trace-format=" + value, "--trace=t", "--batch"], input_text="a\n")
                self.assertEqual(r.rc, 1)
                self.assertIn(b"option --trace-format takes full or delta", r.stderr)


if __name__ == "__main__":
    main()
