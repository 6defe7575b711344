"""--help and --version on a real terminal (a detached tmux pane): the text lands on the shell's
screen as any command's output would; the program never takes the screen over and leaves the
terminal's modes as they were."""
import os
import shlex
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, program  # noqa: E402
from ttylib import Pane, has, require_tmux  # noqa: E402


class Options(unittest.TestCase):

    CASES = [
        # name, program, arguments, a line the pane must show
        ("lr_help", "lr", "--help", "Usage: lrexpr [-sN] [OPTION]... [FILE]"),
        ("ll_version", "ll", "--version", "llexpr "),
    ]

    def test_text_on_the_shell_screen(self):
        for name, prog, args, shown in self.CASES:
            with self.subTest(name):
                pane = Pane("cli")
                self.addCleanup(pane.close)
                pane.start(25, "echo BEFORE; %s %s; echo AFTER $?" % (shlex.quote(program(prog)), args))
                lines = pane.wait_for(has("DONE"))
                self.assertIsNotNone(lines, "\n".join(pane.screen()))
                text = pane.screen(history=True)
                self.assertIn("BEFORE", text)     # the screen was not cleared
                self.assertTrue(any(l.startswith(shown) for l in text), "\n".join(text))
                self.assertIn("AFTER 0", text)
                self.assertEqual(pane.flag("alternate_on"), "0")
                self.assertEqual(pane.file("before"), pane.file("after"), "terminal modes changed")


if __name__ == "__main__":
    require_tmux()
    main()
