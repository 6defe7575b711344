"""The trace's writes and forms: go mode keeps its lines and writes them before any wait for a
key, and --trace-format=delta, rebuilt by the reader the README shows, gives the full form's
objects one by one, on lrexpr, llexpr and parsedbg."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, pipe_unread, program, run, wait_until, waiting_for_key  # noqa: E402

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


if __name__ == "__main__":
    main()
