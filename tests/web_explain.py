"""The page's explanations in headless Chromium: a table cell's reason on click or Enter, the
items of the state on top of the stack, the textbook-moves switch (#moves) at a middle move, and
the first wrong row of --check marked."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import web_page  # noqa: E402
from e2elib import main, run  # noqa: E402
from web_page import setUpModule, tearDownModule  # noqa: E402,F401  one browser for the file

EXAMPLES = os.path.join(os.path.dirname(HERE), "examples")


def page(prog, text, options=()):
    """A run's page file: (path, result)."""
    r = run(prog, ["--batch", "--html", "p.html"] + list(options), input_text=text)
    return r.path("p.html"), r


def cell(row, col):
    return '#table td[data-row="%s"][data-col="%s"]' % (row, col)


def visit(path, hash_, **plan):
    report = web_page.DRIVER.visit(path, [dict(plan, hash=hash_)])
    assert (report["errors"], report["requests"]) == ([], []), report
    return report["visits"][0]


# The textbook trace of a+b*3, worked by hand: stack (bottom first), input, action.
LR_MOVES = [
    ("0", "a+b*3 $", "shift 1"), ("0 ID 1", "+b*3 $", "reduce (5) e \u2192 ID"),
    ("0 e 4", "+b*3 $", "shift 6"), ("0 e 4 PLUS 6", "b*3 $", "shift 1"),
    ("0 e 4 PLUS 6 ID 1", "*3 $", "reduce (5) e \u2192 ID"), ("0 e 4 PLUS 6 e 9", "*3 $", "shift 7"),
    ("0 e 4 PLUS 6 e 9 STAR 7", "3 $", "shift 2"),
    ("0 e 4 PLUS 6 e 9 STAR 7 NUM 2", "$", "reduce (4) e \u2192 NUM"),
    ("0 e 4 PLUS 6 e 9 STAR 7 e 10", "$", "reduce (2) e \u2192 e STAR e"),
    ("0 e 4 PLUS 6 e 9", "$", "reduce (1) e \u2192 e PLUS e"), ("0 e 4", "$", "accept"),
]


class Reasons(unittest.TestCase):
    def test_lr_cells(self):
        path, _ = page("lr", "a+b*3\n")
        rows = [  # cell, how it is chosen, words the reason must hold
            ((9, "STAR"), None, ["state 9 on STAR: shift, to state 7", "e \u2192 e \u00b7 STAR e",
                                 "by precedence: STAR binds tighter than PLUS"]),
            ((9, "PLUS"), "Enter", ["reduce by (1) e \u2192 e PLUS e", "e \u2192 e PLUS e \u00b7",
                                    "{_EOI_, PLUS, STAR, RP}", "PLUS is left-associative"]),
            ((10, "PLUS"), None, ["reduce by (2)", "by precedence: STAR binds tighter than PLUS"]),
            ((4, "_EOI_"), "Enter", ["accept: the item s \u2192 e \u00b7 is complete", "{_EOI_}"]),
            ((6, "e"), None, ["goto 9: the item e \u2192 e PLUS \u00b7 e has the dot before e"]),
            ((1, "LP"), None, ["blank, an error"]),
        ]
        shots = visit(path, "#step=1", select=[[cell(*c), key] for c, key, _ in rows])
        for (c, key, words), shot in zip(rows, shots[1:]):
            for w in words:
                self.assertIn(w, shot["why"], c)
        self.assertEqual(shots[0]["why"], "")   # nothing before a cell is chosen

    def test_ll_cells(self):
        path, _ = page("ll", "a+b;\n")
        rows = [
            (("term'", "SEMI"), ["apply (7) term' \u2192 \u03b5", "SEMI is in FOLLOW(term') = {PLUS, RP, SEMI}"]),
            (("expr'", "PLUS"), ["apply (3)", "PLUS is in FIRST of its right side"]),
            (("stmt", "_EOI_"), ["apply (0)", "FOLLOW(stmt) = {_EOI_}"]),
            (("factor", "PLUS"), ["blank, an error"]),
        ]
        shots = visit(path, "#step=1", select=[[cell(*c), None] for c, _ in rows])
        for (c, words), shot in zip(rows, shots[1:]):
            for w in words:
                self.assertIn(w, shot["why"], c)

    def test_items_of_the_state_on_top(self):
        path, _ = page("lr", "a+b*3\n")
        e_items = ["e \u2192 \u00b7 e PLUS e", "e \u2192 \u00b7 e STAR e", "e \u2192 \u00b7 LP e RP",
                   "e \u2192 \u00b7 NUM", "e \u2192 \u00b7 ID"]
        follow = "{_EOI_, PLUS, STAR, RP}"
        want = {  # step: the items of its top state, worked by hand
            13: ["e \u2192 e PLUS e \u00b7  " + follow, "e \u2192 e \u00b7 PLUS e  " + follow,
                 "e \u2192 e \u00b7 STAR e  " + follow],
            15: ["e \u2192 e STAR \u00b7 e  " + follow] + [i + "  " + follow for i in e_items],
            3: ["s \u2192 \u00b7 e  {_EOI_}"] + [i + "  {_EOI_, PLUS, STAR}" for i in e_items],
        }
        for step, items in want.items():
            shot = visit(path, "#step=%d" % step)[0]
            self.assertEqual(shot["items"], items, step)

    def test_ll_sets_of_the_nonterminal_on_top(self):
        path, r = page("ll", "a+b;\n")
        shot = visit(path, "#step=3")[0]   # stmt alone on the stack, a read
        self.assertEqual(shot["items"], ["FIRST  {NUM_OR_ID, LP}", "FOLLOW {_EOI_}", "nullable"])


class Moves(unittest.TestCase):
    def test_middle_move(self):
        path, _ = page("lr", "a+b*3\n")
        shots = visit(path, "#step=13&moves", keys=["ArrowRight", "ArrowLeft", "ArrowLeft"])
        # the pause before the shift of STAR is the sixth move of eleven
        self.assertIn("move 6 of 11", shots[0]["where"])
        self.assertEqual(shots[0]["hash"], "#step=13&moves")
        self.assertEqual([tuple(t[1:4]) for t in shots[0]["trace"]], LR_MOVES[:6])
        self.assertEqual([t[0] for t in shots[0]["trace"]], [str(i) for i in range(1, 7)])
        self.assertIn("move 7 of 11", shots[1]["where"])
        self.assertEqual(shots[1]["hash"], "#step=15&moves")
        self.assertEqual(tuple(shots[1]["trace"][-1][1:4]), LR_MOVES[6])
        # back over the shift to the reduction by e -> ID, its handle marked
        self.assertIn("move 5 of 11", shots[3]["where"])
        self.assertEqual(shots[3]["handle"], 1)
        self.assertEqual(shots[3]["stack"][0][:2], ["1", "ID"])

    def test_whole_trace_and_the_switch(self):
        path, _ = page("lr", "a+b*3\n")
        shots = visit(path, "#step=23&moves", click=["moves"])
        self.assertEqual([tuple(t[1:4]) for t in shots[0]["trace"]], LR_MOVES)
        self.assertEqual(len(shots[1]["trace"]), 23)   # switched off: one row per pause
        self.assertEqual(shots[1]["hash"], "#step=23")

    def test_an_address_between_moves_snaps_to_the_move_before(self):
        path, _ = page("lr", "a+b*3\n")
        shot = visit(path, "#step=14&moves")[0]   # the shift's own pause
        self.assertEqual(shot["step"], "13")


class Check(unittest.TestCase):
    def test_first_wrong_row_marked(self):
        with open(os.path.join(EXAMPLES, "demo.expr.check"), encoding="utf-8") as f:
            table = f.read().replace("| *3$    | s7", "| *3$ | r1")
        r = run("lr", ["--check", "t.txt", "--html", "p.html"], input_text="a+b*3\n",
                files={"t.txt": table})
        self.assertEqual(r.rc, 4, r.describe())
        shots = visit(r.path("p.html"), "#step=1&moves", click=["check-go"])
        self.assertTrue(shots[0]["check"].startswith("row 6: you reduced by (1)"), shots[0]["check"])
        self.assertEqual(shots[1]["step"], "13")
        self.assertIn("the first wrong row of the check", shots[1]["where"])
        self.assertEqual(shots[1]["trace"][-1][:1] + shots[1]["trace"][-1][-1:], ["6", "wrong"])
        self.assertEqual(sum(t[-1] == "wrong" for t in shots[1]["trace"]), 1)

    def test_no_check_no_report(self):
        path, _ = page("lr", "a+b*3\n")
        self.assertIsNone(visit(path, "#step=1")[0]["check"])


if __name__ == "__main__":
    web_page.require_page_tools()
    main()
