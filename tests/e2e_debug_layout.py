"""The five boxes on the screen, cell by cell in video memory, and the w command's dump."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import ESC, Sink, Win, box_to_ascii, layout, main, run  # noqa: E402

PROMPT = b"Enter command (space to continue, ? for list): "


def with_prompts_line(cells, text):
    """A layout with the prompts window's single row set to text (already laid out)."""
    cells = [list(r) for r in cells]
    text = text[:57].ljust(57)
    cells[23][1:58] = list(text)
    return cells


def diff(want, got):
    return "\n".join("row %2d want %r\n       got  %r" % (r, bytes(want[r]), bytes(got[r]))
                     for r in range(25) if want[r] != got[r])


class Layout(unittest.TestCase):
    """The screen at the first command prompt for each -s option."""

    CASES = [
        ("default", [], 11),
        ("s11", ["-s11"], 11),
        ("s1", ["-s1"], 1),
        ("s19", ["-s19"], 19),
        ("s15", ["-s15"], 15),
        ("s0_gives_default", ["-s0"], 11),
        ("negative_gives_default", ["-s-3"], 11),
        ("s25_clamped", ["-s25"], 19),
        ("non_numeric_gives_default", ["-sx"], 11),
        ("other_option_passed_on", ["-x", "-s4"], 4),
    ]

    def test_cells(self):
        for name, args, rows in self.CASES:
            for prog in ("lr", "ll"):
                with self.subTest(case=name, prog=prog):
                    r = run(prog, args=args, input_text="a\n")
                    self.assertEqual(r.rc, 0, r.describe())
                    got = [list(r.screen.chars(row)) for row in range(25)]
                    want = with_prompts_line(layout(rows), PROMPT)
                    self.assertEqual(want, got, "\n" + diff(want, got))
                    attrs = {r.screen.attr(y, x) for y in range(25) for x in range(80)}
                    self.assertEqual(attrs, {7})

    def test_shared_lines_and_titles(self):
        # Spelled out for the default size: the later box's corners win on shared lines.
        r = run("lr", input_text="a\n")
        s = r.screen
        cases = [
            ("stack top left", 0, 0, 218), ("stack top right", 0, 79, 191),
            ("comments corner on stack bottom", 12, 0, 218),
            ("output corner on comments top right", 12, 39, 218),
            ("output top right on stack corner", 12, 79, 191),
            ("prompts line over output bottom left", 22, 39, 196),
            ("prompts corner over lookahead corner", 22, 58, 191),
            ("lookahead top right", 22, 79, 191), ("prompts top left", 22, 0, 218),
            ("shared column 58", 23, 58, 179), ("last column", 23, 79, 179),
            ("prompts bottom right", 24, 58, 217), ("lookahead bottom right", 24, 79, 217),
            ("comments and output share column 39", 15, 39, 179),
        ]
        for name, row, col, code in cases:
            with self.subTest(name):
                self.assertEqual(s.ch(row, col), code)
        titles = [("[stack]", 0, 36), ("[comments]", 12, 15), ("[output]", 12, 55),
                  ("[lookahead]", 22, 63), ("[prompts]", 22, 25)]
        for title, row, col in titles:
            with self.subTest(title):
                self.assertEqual(s.chars(row, col, col + len(title)), title.encode())

    def test_two_file_names_read_the_first(self):
        r = run("lr", args=["first", "second"], files={"first": "x\n"},
                keys=b"n\nyn")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertIn("Read ID <x>", r.read())


class ScreenDump(unittest.TestCase):
    """The w command writes 25 lines of 79 characters with frames mapped."""

    def dump_of(self, cells):
        return "".join(bytes(box_to_ascii(c) for c in row[:79]).decode("latin-1") + "\n"
                       for row in cells)

    def test_dump_maps_frames(self):
        for rows in (11, 1, 19):
            with self.subTest(rows=rows):
                r = run("lr", args=["-s%d" % rows], keys=b"w" + b"scr\n", input_text="a\n")
                self.assertEqual(r.rc, 0, r.describe())
                want = self.dump_of(with_prompts_line(layout(rows), b"...appending to scr..."))
                self.assertEqual(r.read("scr"), want)
                lines = r.read("scr").split("\n")
                self.assertEqual(len(lines), 26)
                self.assertTrue(all(len(l) == 79 for l in lines[:25]))
                self.assertEqual(lines[0], "+" + "-" * 35 + "[stack]" + "-" * 36)

    def test_existing_file(self):
        first = b"w" + b"scr\n"
        cases = [
            ("overwrite", b"o", 25, "overwriting"),
            ("overwrite_upper", b"O", 25, "overwriting"),
            ("append", b"a", 50, "appending to"),
            ("any_other_key_appends", b"x", 50, "appending to"),
        ]
        for name, answer, nlines, verb in cases:
            with self.subTest(name):
                r = run("lr", keys=first + first + answer, input_text="a\n")
                text = r.read("scr")
                self.assertEqual(text.count("\n"), nlines)
                win = Win(1, 57)
                win.addstr(b"File exists, overwrite or append? (o/a): " + answer)
                Sink().put(win, "...%s scr..." % verb)
                want = with_prompts_line(layout(11), bytes(win.cells[0]))
                self.assertEqual(text[-25 * 80:], self.dump_of(want))

    def test_existing_file_escape(self):
        r = run("lr", keys=b"wscr\n" + ESC, input_text="a\n", files={"scr": "keep\n"})
        self.assertEqual(r.read("scr"), "keep\n")
        self.assertEqual(r.screen.chars(23, 1, 58).rstrip(),
                         b"Aborting command. Press any key:")

    def test_cannot_open(self):
        r = run("lr", keys=b"wno/such/dir/scr\n", input_text="a\n")
        self.assertEqual(r.rc, 0, r.describe())
        row = r.screen.chars(23, 1, 58)
        win = Win(1, 57)
        Sink().put(win, "Can't open no/such/dir/scr.(No such file or directory)")
        win.addstr(" Press any key: ")
        self.assertEqual(row, bytes(win.cells[0]))

    def test_escape_at_name(self):
        r = run("lr", keys=b"w" + ESC + b"n\nyn", input_text="a\n")
        self.assertEqual(r.rc, 0, r.describe())
        self.assertEqual(sorted(os.listdir(r.dir)), [".video", "in", "log"])
        self.assertIn("Read ID <a>", r.read())


if __name__ == "__main__":
    main()
