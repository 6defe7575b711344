"""The page's explanations in headless Chromium: a table cell's reason on click or Enter, the
items of the state on top of the stack, the textbook-moves switch (#moves), the trace's rows as
--check reads them, the projector layout, and the first wrong row of --check marked."""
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
                                    "{$, PLUS, STAR, RP}", "PLUS is left-associative"]),
            ((10, "PLUS"), None, ["reduce by (2)", "by precedence: STAR binds tighter than PLUS"]),
            ((4, "_EOI_"), "Enter", ["state 4 on $: accept: the item s \u2192 e \u00b7 is complete", "{$}"]),
            ((6, "e"), None, ["goto 9: the item e \u2192 e PLUS \u00b7 e has the dot before e"]),
            ((1, "LP"), None, ["blank, an error"]),
        ]
        shots = visit(path, "#step=1", select=[[cell(*c), key] for c, key, _ in rows])
        for (c, key, words), shot in zip(rows, shots[1:]):
            for w in words:
                self.assertIn(w, shot["why"], c)
        self.assertEqual(shots[0]["why"], "")   # nothing before a cell is chosen

    def test_parsedbg_conflict_cells(self):
        """parsedbg: two reductions, a nonassociative token's error entry, %prec."""
        grammar = os.path.join(HERE, "fixtures", "grammar", "conflicts.y")
        r = run("pd", ["--batch", "--html", "p.html", grammar], input_text="a + a\n")
        rows = [
            ((2, "'+'"), ["reduce by (7) and by (8) both apply: reduce, by default: the earlier production is kept",
                          "reduce by (7) and by (9) both apply"]),
            ((13, "'<'"), ["blank, an error: shift 11 and reduce by (2) both apply: error, by associativity: "
                           "'<' is nonassociative"]),
            ((8, "'+'"), ["reduce by (3)", "by precedence"]),
        ]
        shots = visit(r.path("p.html"), "#step=1", select=[[cell(*c), None] for c, _ in rows])
        for (c, words), shot in zip(rows, shots[1:]):
            for w in words:
                self.assertIn(w, shot["why"], c)

    def test_ll_cells(self):
        path, _ = page("ll", "a+b;\n")
        rows = [
            (("term'", "SEMI"), ["expand (7) term' \u2192 \u03b5", "SEMI is in FOLLOW(term') = {PLUS, RP, SEMI}"]),
            (("expr'", "PLUS"), ["expand (3)", "PLUS is in FIRST of its right side"]),
            (("stmt", "_EOI_"), ["stmt on $: expand (0)", "FOLLOW(stmt) = {$}"]),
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
        follow = "{$, PLUS, STAR, RP}"   # the end of input is $ all over the page
        want = {  # step: the items of its top state, worked by hand
            13: ["e \u2192 e PLUS e \u00b7  " + follow, "e \u2192 e \u00b7 PLUS e  " + follow,
                 "e \u2192 e \u00b7 STAR e  " + follow],
            15: ["e \u2192 e STAR \u00b7 e  " + follow] + [i + "  " + follow for i in e_items],
            3: ["s \u2192 \u00b7 e  {$}"] + [i + "  {$, PLUS, STAR}" for i in e_items],
        }
        for step, items in want.items():
            shot = visit(path, "#step=%d" % step)[0]
            self.assertEqual(shot["items"], items, step)

    def test_ll_sets_of_the_nonterminal_on_top(self):
        path, r = page("ll", "a+b;\n")
        shot = visit(path, "#step=3")[0]   # stmt alone on the stack, a read
        self.assertEqual(shot["items"], ["FIRST  {NUM_OR_ID, LP}", "FOLLOW {$}", "nullable"])


class Moves(unittest.TestCase):
    def test_middle_move(self):
        path, _ = page("lr", "a+b*3\n")
        shots = visit(path, "#step=13&moves", keys=["ArrowRight", "ArrowLeft", "ArrowLeft"])
        # the pause before the shift of STAR is the sixth move of eleven
        self.assertIn("move 6 of 11", shots[0]["where"])
        self.assertEqual(shots[0]["counter"], "move 6 of 11")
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
        self.assertEqual(shots[0]["counter"], "move 11 of 11")
        # switched off: views by pause, the trace still one row per move
        self.assertEqual([tuple(t[1:4]) for t in shots[1]["trace"]], LR_MOVES)
        self.assertEqual((shots[1]["hash"], shots[1]["counter"]), ("#step=23", "step 23 of 24"))

    def test_an_address_between_moves_snaps_to_the_move_before(self):
        path, _ = page("lr", "a+b*3\n")
        shot = visit(path, "#step=14&moves")[0]   # the shift's own pause
        self.assertEqual((shot["hash"], shot["step"]), ("#step=13&moves", "6"))

    def test_the_end_and_past_it(self):
        rows = [  # program, input, moves (the rows --check counts), the last row's action
            ("lr", "a+b*3\n", 11, "accept"),
            ("ll", "a+b;\n", 21, "expand (0) stmt \u2192 \u03b5"),
        ]
        for prog, text, moves, last in rows:
            with self.subTest(prog):
                path, _ = page(prog, text)
                shots = visit(path, "#step=1&moves", keys=["End", "ArrowRight", "ArrowLeft", "ArrowRight"],
                              fill=[["step-field", "3"], ["step-field", "999"]])
                end, past, back, again, third, beyond = shots[1:]
                self.assertEqual(end["counter"], "end, after %d moves" % moves)
                self.assertIn("accepted", end["where"])
                # the end is no row: the trace ends with the last move, none empty
                self.assertEqual(len(end["trace"]), moves)
                self.assertEqual(end["trace"][-1][3], last)
                self.assertTrue(all(t[1:4] != ["", "$", ""] and t[3] for t in end["trace"]), end["trace"])
                self.assertEqual(past["hash"], end["hash"])   # nothing past the end
                self.assertEqual(back["counter"], "move %d of %d" % (moves, moves))
                self.assertEqual(again["hash"], end["hash"])
                # the field takes a move's number in moves mode
                self.assertEqual((third["counter"], len(third["trace"])), ("move 3 of %d" % moves, 3))
                self.assertEqual(beyond["hash"], end["hash"])

    def test_past_the_last_move_of_a_run_quit(self):
        r = run("lr", ["--html", "p.html"], keys=b" " * 9 + b"q", input_text="a+b*3\n")
        shots = visit(r.path("p.html"), "#step=99&moves", keys=["ArrowRight", "ArrowRight"])
        # no end view: the last view is the last move's, and the arrow stays there
        self.assertEqual([s["counter"] for s in shots], ["move 4 of 4"] * 3)
        self.assertEqual({s["hash"] for s in shots}, {"#step=9&moves"})


class CopiedRows(unittest.TestCase):
    """The rows of the page's Stack | Input | Action trace, copied as they stand from either
    mode of each program (parsedbg on a grammar of its own too), are a table --check reads and
    finds right; and no page of an accepted input shows an error as the parser's action
    anywhere."""

    EXPR_Y = [os.path.join(EXAMPLES, "expr.y")]   # parsedbg's grammar, named before the input
    INPUTS = [("lr", "a+b*3\n", []), ("lr", "(a+1)\n*b\n", []), ("ll", "a+b;\n", []),
              ("ll", "x;y;\n", []), ("ll", "a;\nb*(c+1);\n", []), ("pd", "a+b*(3+c)\n", EXPR_Y)]
    # Syntax errors: the row of the move that finds one says error, and so do the rows of
    # recovery's pops and discards; a token on top that is not the lookahead is an error too.
    ERRORS = [("lr", "a+*b\n", []), ("lr", "(a+b\n", []), ("lr", "a+b)c\n", []),
              ("ll", "a b; c;\n", []), ("ll", "(a;b;\n", []), ("ll", "a+;;b;\n", []),
              ("pd", "a+*b\n", EXPR_Y)]

    def test_rows_check(self):
        for prog, text, grammar in self.INPUTS + self.ERRORS:
            for mode in ("", "&moves"):
                with self.subTest(prog, text=text, mode=mode):
                    path, r = page(prog, text, grammar)
                    shot = visit(path, "#step=999" + mode)[0]   # the end: every row
                    table = "stack | input | action\n" + "".join(
                        " | ".join(t[1:4]) + "\n" for t in shot["trace"])
                    c = run(prog, ["--check", "rows.txt"] + grammar, input_text=text,
                            files={"rows.txt": table.encode("utf-8")})
                    self.assertEqual((c.rc, c.stdout.strip()), (0, b"all rows agree"), table)

    def test_no_error_action_on_accepted_inputs(self):
        for prog, text, grammar in self.INPUTS + [("ll", "x;\n" * 3, []), ("ll", "(a)*b+c;\n", [])]:
            with self.subTest(prog, text=text):
                path, r = page(prog, text, grammar)
                report = web_page.DRIVER.visit(path, [{"hash": "#step=1", "sweep": True}])
                views = report["sweeps"][0]
                self.assertEqual(len(views), len(web_page.data_of(r)["steps"]) + 1)   # each step, the end
                self.assertIn("accepted", views[-1]["where"])
                actions = {v["action"] for v in views} | {a for v in views for a in v["traceActions"]}
                self.assertEqual([a for a in actions if "error" in a or a in ("", "?")], [])


class Projector(unittest.TestCase):
    """At 1280x720, in the projector layout, the action, the reason of the marked cell and the
    trace are in view without scrolling; the legend never reaches past its right edge."""

    def test_one_view_holds_what_a_class_reads(self):
        for prog, text in (("lr", "a+b*(c+d)*e\n"), ("ll", "a+b*(c+d);\nx;\n")):
            with self.subTest(prog):
                path, _ = page(prog, text)
                shots = visit(path, "#step=20&present", keys=["ArrowRight"] * 4)
                self.assertTrue(any(shot["why"] for shot in shots))
                for shot in shots:
                    # the reason of the marked cell, none where no cell is
                    self.assertEqual(bool(shot["why"]), bool(shot["tableCurrent"]), shot["hash"])
                    for box in ("action", "why", "p-trace"):
                        left, top, right, bottom = shot["boxes"][box]
                        self.assertTrue(0 <= left and right <= 1280 and 0 <= top and bottom <= 720,
                                        (box, shot["boxes"][box], shot["hash"]))
                self.assertTrue(shots[0]["hash"].endswith("&present"))

    def test_legend_inside_its_edge(self):
        for width in (1280, 700, 480):
            for prog in ("lr", "ll"):
                with self.subTest(prog, width=width):
                    path, _ = page(prog, "a;\n" if prog == "ll" else "a\n")
                    report = web_page.DRIVER.visit(path, [{"hash": "#step=1"}, {"hash": "#step=1&present"}],
                                                   viewport={"width": width, "height": 720})
                    for (shot,) in report["visits"]:
                        self.assertEqual(shot["legendOverflow"], 0)
                        self.assertLessEqual(shot["boxes"]["legend"][2], width)


class LargeGrammar(unittest.TestCase):
    """The C grammar's page: its table (349 states by 150 columns) and productions scroll in
    their own boxes, the marked cell kept in view, so the reasons and the trace stay near."""

    def test_marked_cell_in_view(self):
        grammar = os.path.join(HERE, "fixtures", "grammar", "ansi_c.y")
        text = "INT IDENTIFIER ( VOID ) { RETURN IDENTIFIER * CONSTANT + IDENTIFIER [ CONSTANT ] ; }\n"
        r = run("pd", ["--batch", "--html", "p.html", grammar], input_text=text)
        self.assertEqual(r.rc, 0, r.describe())
        shots = visit(r.path("p.html"), "#step=40", keys=["ArrowRight"] * 30)
        marked = [shot for shot in shots if shot["tableCurrent"]]
        self.assertGreater(len({shot["tableCurrent"]["row"] for shot in marked}), 5)
        self.assertTrue(any(int(shot["tableCurrent"]["row"]) > 100 for shot in marked))
        for shot in marked:
            self.assertTrue(shot["tableCurrentSeen"], (shot["hash"], shot["tableCurrent"]))
            left, top, right, bottom = shot["boxes"]["p-table"]
            self.assertLess(bottom - top, 4000, shot["hash"])  # the whole table is 18,000 px


class Check(unittest.TestCase):
    def test_first_wrong_row_marked(self):
        with open(os.path.join(EXAMPLES, "demo.expr.check"), encoding="utf-8") as f:
            table = f.read().replace("| *3$    | s7", "| *3$ | r1")
        r = run("lr", ["--check", "t.txt", "--html", "p.html"], input_text="a+b*3\n",
                files={"t.txt": table})
        self.assertEqual(r.rc, 4, r.describe())
        for address in ("#step=1&moves", "#step=1"):   # the row opens in moves mode, as counted
            with self.subTest(address):
                shots = visit(r.path("p.html"), address, click=["check-go"])
                self.assertTrue(shots[0]["check"].startswith("row 6: you reduced by (1)"), shots[0]["check"])
                self.assertEqual((shots[1]["hash"], shots[1]["counter"]), ("#step=13&moves", "move 6 of 11"))
                self.assertIn("the first wrong row of the check", shots[1]["where"])
                self.assertEqual(shots[1]["trace"][-1][:1] + shots[1]["trace"][-1][-1:], ["6", "wrong"])
                self.assertEqual(sum(t[-1] == "wrong" for t in shots[1]["trace"]), 1)

    def test_no_check_no_report(self):
        path, _ = page("lr", "a+b*3\n")
        self.assertIsNone(visit(path, "#step=1")[0]["check"])


if __name__ == "__main__":
    web_page.require_page_tools()
    main()
