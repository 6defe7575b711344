"""The step-through page (--html) in headless Chromium: at linked steps it shows what the trace
(--trace) of the same run says, its data holds each lexeme's place and each pause's cell as the
moves make them, its keys, buttons and step field move and the address follows, the end view
says how the run ended, predict mode hides exactly the move out of the state shown, the handle
is marked before reductions, and the page reaches for nothing outside itself."""
import functools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from e2elib import SKIP, main, run  # noqa: E402

SPACES = b" " * 400   # single-steps any of the runs below to its end

RUNS = {  # name: program, input text, options, keys
    "lr_worked": ("lr", "a+b*3\n", ["--batch"], b""),
    "lr_parens_two_lines": ("lr", "(a+1)\n*b\n", [], SPACES),
    "lr_error": ("lr", "a+*b\n", [], SPACES),
    "lr_quit": ("lr", "a+b*3\n", [], b" " * 9 + b"q"),
    "lr_markup_in_input": ("lr", "a+b <!--<SCRIPT> X </SCRIPT> \n", ["--batch"], b""),
    "lr_fatal": ("lr", "(" * 62 + "a" + ")" * 62 + "\n", ["--batch"], b""),   # stack overflow
    "ll_two_statements": ("ll", "a;\nb*(c+1);\n", ["--batch"], b""),
    "ll_error": ("ll", "a b; c;\n", [], SPACES),
}


class Driver:
    """One headless Chromium (tests/web/drive.js, or another driver of tests/web) that opens
    pages and reports what they show."""

    def __init__(self, script="drive.js"):
        self.proc = subprocess.Popen(["node", os.path.join(HERE, "web", script)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def visit(self, page, visits, viewport=None):
        plan = {"page": page, "visits": visits}
        if viewport:
            plan["viewport"] = viewport
        return self.ask(plan)

    def ask(self, plan):
        """The driver's report on one plan."""
        self.proc.stdin.write(json.dumps(plan) + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        if not answer:
            raise AssertionError("the page driver stopped (rc=%r)" % self.proc.wait(10))
        report = json.loads(answer)
        if "failed" in report:
            raise AssertionError("the page driver failed on %s:\n%s" % (plan["page"], report["failed"]))
        return report

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(60)


DRIVER = None


def setUpModule():
    global DRIVER
    DRIVER = Driver()


def tearDownModule():
    DRIVER.close()


@functools.lru_cache(maxsize=None)
def ran(name):
    """The run of RUNS[name], made once for all the tests that look at it."""
    return Run(name)


class Run:
    """One run with --trace and --html: its trace objects, its page and the page's data."""

    def __init__(self, name):
        prog, text, options, keys = RUNS[name]
        self.text, self.prog = text, prog
        r = run(prog, options + ["--trace", "t.jsonl", "--html", "p.html"], keys=keys,
                input_text=text)
        self.trace = [json.loads(l) for l in r.read("t.jsonl").splitlines()]
        self.page = r.path("p.html")
        self.html = r.read("p.html")
        self.data = data_of(r)
        self.steps = [o for o in self.trace if "end" not in o]
        self.end = self.trace[-1] if self.trace and "end" in self.trace[-1] else None

    def end_token(self):
        """The grammar's name of the end of input, token 0."""
        return next(t["name"] for t in self.data["grammar"]["tokens"] if t["number"] == 0)

    def views(self):
        """One view per step, and one for the end of the run when it has one."""
        return len(self.steps) + (1 if self.end else 0)

    def expected(self, k):
        """What view k must show, from the trace; the input position and the table cell from
        the page's own data, which the trace does not carry."""
        shown = self.steps[:k] + ([self.end] if k > len(self.steps) else [])
        want = {"step": str(k), "comments": [l for o in shown for l in o.get("comments", [])],
                "output": [l for o in shown for l in o.get("output", [])],
                "inputCurrent": None, "inputOffset": None, "tableCurrent": None}
        s = self.steps[min(k, len(self.steps)) - 1]   # the end view keeps the last stack
        want["stack"] = [[str(i["state"]), i["symbol"], i["value"]] if "state" in i
                         else [i["symbol"], i["value"]] for i in reversed(s["stack"])]
        want["stack"] = want["stack"] or [["(empty)"]]
        want["lookahead"] = "none"
        if k > len(self.steps):
            return want
        page_step = self.data["steps"][k - 1]
        look = s["lookahead"]
        if look:   # the end of input is $ all over the page
            want["lookahead"] = ("$ (end of input)" if look["token"] == self.end_token()
                                 else "%s <%s>" % (look["token"], look["lexeme"]))
        # The marked token is the one read next: the lookahead, or after a move that consumed
        # it (a shift, a match) the token of the next read, when there is one.
        marked = k - 1
        if consumed(s, self.prog):
            marked = next((i for i in range(k, len(self.steps)) if self.steps[i]["op"] == "next_token"),
                          None)
        if marked is not None and self.steps[marked]["lookahead"]:
            # a lookahead without a place is the end of input, after the text
            at = (self.data["steps"][marked]["pos"] or [len(self.text), 0])[0]
            want["inputCurrent"] = self.steps[marked]["lookahead"]["lexeme"]
            want["inputOffset"] = at
        cell = page_step["cell"]
        if cell:
            row = cell["state"] if "state" in cell else cell["nonterminal"]
            want["tableCurrent"] = {"row": str(row),
                                    "col": cell.get("token", cell.get("nonterminal"))}
        return want


def consumed(step, prog):
    """Whether the step's move consumed its lookahead (the lexer has not yet gone past it)."""
    a = step["action"] or {}
    return a.get("kind") in ("shift", "match") or (a.get("kind"), prog) in (("recover", "ll"),
                                                                          ("discard", "lr"))


class PageData(unittest.TestCase):
    """The data in each page is the trace of the same run, plus where each step looks."""

    def test_page_data_is_the_trace(self):
        for name in RUNS:
            with self.subTest(name):
                r = ran(name)
                self.assertEqual(r.html.count('<script id="run-data"'), 1)
                self.assertEqual(r.data["input"], r.text)
                bare = [{k: v for k, v in s.items() if k not in ("pos", "cell")}
                        for s in r.data["steps"]]
                self.assertEqual(bare, r.steps)
                self.assertEqual(r.data["end"], r.end)
                for s, p in zip(r.steps, r.data["steps"]):
                    if p["pos"]:   # the marked text is the lookahead's lexeme
                        at, n = p["pos"]
                        self.assertEqual(r.text[at:at + n], s["lookahead"]["lexeme"])
                    if p["cell"] and "state" in p["cell"]:   # bottom-up: the state on top
                        self.assertEqual(p["cell"]["state"], s["stack"][-1]["state"])
                        if "token" in p["cell"]:
                            self.assertEqual(p["cell"]["token"], s["lookahead"]["token"])


def data_of(r, name="p.html"):
    """The data of the page a run wrote."""
    html = r.read(name)
    m = re.search(r'<script id="run-data" type="application/json">(.*?)</script>', html, re.S)
    return json.loads(m.group(1))


def expected_cell(steps, k, prog, right):
    """The table cell the parser consults after pause k (0-based), worked out from the moves
    of the trace alone: bottom-up, a goto after a reduction's pops, no cell after a shift
    (the next token comes first), else the top state on the lookahead; top-down, the
    expansion's own cell through its pop and all but its last push, no cell after a match,
    else the nonterminal on top on the lookahead."""
    s = steps[k]
    a, look = s["action"] or {}, s["lookahead"]
    top = s["stack"][-1] if s["stack"] else None
    if prog == "lr":
        if a.get("kind") == "reduce":
            return {"state": top["state"], "nonterminal": a["symbol"]}
        if a.get("kind") == "shift" or not look or not top:
            return None
        return {"state": top["state"], "token": look["token"]}
    for e in range(k, -1, -1):   # an expansion whose pushes are not all done
        b = steps[e]["action"] or {}
        if b.get("kind") == "expand":
            if k - e < len(right[b["production"]]):
                return {"nonterminal": b["symbol"], "token": look["token"]}
            break
        if b.get("kind") != "push":
            break
    if a.get("kind") in ("match", "recover") or not look or not top or top["symbol"] not in right.nonterminals:
        return None
    return {"nonterminal": top["symbol"], "token": look["token"]}


class Rights(dict):
    """Production number -> right side, with the grammar's nonterminals."""

    def __init__(self, grammar):
        super().__init__((p["number"], p["right"]) for p in grammar["productions"])
        self.nonterminals = {p["left"] for p in grammar["productions"]}


class PageFaults(unittest.TestCase):
    """What the page's data says, where a slip of one would still look right: the place of
    each lexeme, the cell of each pause, the input the parse did not read, what a page too
    long leaves out, the text of a deep tree's tokens."""

    def test_each_lexeme_where_it_is(self):
        rows = [  # program, input, the offset of each token read (the end of input has none)
            ("lr", "((a))\n", [0, 1, 2, 3, 4]),
            ("lr", "a  +\n aa*a\n", [0, 3, 6, 8, 9]),
            ("ll", "((a));;\n", [0, 1, 2, 3, 4, 5, 6]),
            ("ll", "x_y X ;\n\n;\n", [0, 6, 9]),
        ]
        for prog, text, places in rows:
            with self.subTest(prog, text=text):
                r = run(prog, ["--batch", "--html", "p.html"], input_text=text)
                got = [s["pos"][0] for s in data_of(r)["steps"] if s["op"] == "next_token" and s["pos"]]
                self.assertEqual(got, places)

    def test_each_cell_from_the_moves(self):
        for name in ("lr_worked", "lr_parens_two_lines", "lr_markup_in_input", "ll_two_statements"):
            with self.subTest(name):
                r = ran(name)
                right = Rights(r.data["grammar"])
                want = [expected_cell(r.steps, k, r.prog, right) for k in range(len(r.steps))]
                got = [s["cell"] for s in r.data["steps"]]
                self.assertEqual([(k + 1, g) for k, g in enumerate(got) if g != want[k]],
                                 [(k + 1, w) for k, w in enumerate(want) if w != got[k]])

    def test_unread_rest_of_a_file_kept(self):
        for prog, text in (("lr", "a+" * 30000 + "a\n"), ("ll", "a;" * 30000 + "\n")):
            with self.subTest(prog):
                r = run(prog, ["--html", "p.html"], keys=b"   q", input_text=text)
                data = data_of(r)
                self.assertEqual(len(data["steps"]), 4)   # quit at the fourth pause
                self.assertEqual((data["input"], data["left_out"]), (text, None))

    def test_what_a_long_page_leaves_out(self):
        for prog, text in (("lr", "a+" * 60000 + "a\n"), ("ll", "a+" * 60000 + "a;\n")):
            with self.subTest(prog):
                r = run(prog, ["--batch", "--html", "p.html", "--summary", "s.json"], input_text=text,
                        timeout=120)
                self.assertEqual(r.rc, 0, r.describe())
                data, summary = data_of(r), json.loads(r.read("s.json"))
                kept = data["steps"]
                self.assertEqual([s["step"] for s in kept[-2:]], [len(kept) - 1, len(kept)])
                self.assertEqual(data["left_out"], {"steps": summary["steps"] - len(kept),
                                                    "input": len(text) - len(data["input"])})
                self.assertEqual(text[:len(data["input"])], data["input"])

    def test_deep_tree_tokens_have_their_text(self):
        # 41 parentheses fill llexpr's stack to its last item, which a match of ( pops.
        text = "(" * 41 + "a" + ")" * 41 + ";\n"
        r = run("ll", ["--batch", "--trace", "t.jsonl", "--html", "p.html"], input_text=text)
        trace = [json.loads(l) for l in r.read("t.jsonl").splitlines()]
        depth = max(len(o["stack"]) for o in trace if "stack" in o)
        matched = [o["step"] for o in trace if (o.get("action") or {}).get("kind") == "match"]
        lp = [n for n in data_of(r)["tree"] if n["symbol"] == "LP" and n["matched"] is not None]
        self.assertEqual(depth, 128)
        self.assertEqual(len(lp), 41)
        self.assertEqual({n["text"] for n in lp}, {"("})
        self.assertTrue(all(n["matched"] in matched for n in lp))


class LinkedSteps(unittest.TestCase):
    """#step=N for the first, a middle and the last step and the end, against the trace: the
    step, comments, output, stack, lookahead, marked token and marked table cell."""

    def test_views_against_the_trace(self):
        for name in RUNS:
            with self.subTest(name):
                r = ran(name)
                n = len(r.steps)
                ks = sorted({1, n // 2, n, r.views()})
                report = DRIVER.visit(r.page, [{"hash": "#step=%d" % k} for k in ks])
                self.assertEqual((report["errors"], report["requests"]), ([], []))
                for k, (shot,) in zip(ks, report["visits"]):
                    want = r.expected(k)
                    self.assertEqual(want, {key: shot[key] for key in want}, "view %d" % k)
                    self.assertLessEqual(shot["inputCurrentCount"], 1)
                    self.assertLessEqual(shot["tableCurrentCount"], 1)
                    self.assertEqual(shot["hash"], "#step=%d" % k)
                    self.assertEqual(shot["treeNodes"],
                                     sum(t["born"] <= k for t in r.data["tree"]))

    def test_end_view_says_how_the_run_ended(self):
        rows = [  # run, words the end view must show
            ("lr_worked", ["accepted"]), ("lr_error", ["accepted", "1 syntax error"]),
            ("ll_error", ["accepted", "1 syntax error"]), ("lr_fatal", ["Stack overflow"]),
        ]
        for name, words in rows:
            with self.subTest(name):
                r = ran(name)
                shot = DRIVER.visit(r.page, [{"hash": "#step=%d" % r.views()}])["visits"][0][0]
                for w in words:
                    self.assertIn(w, shot["where"])

    def test_run_ended_by_q_has_no_end_view(self):
        r = ran("lr_quit")
        self.assertIsNone(r.end)
        self.assertEqual(r.views(), 10)
        shot = DRIVER.visit(r.page, [{"hash": "#step=99"}])["visits"][0][0]
        self.assertEqual(shot["step"], "10")


class Keys(unittest.TestCase):
    """The keys, the buttons and the step field move through the run; the address follows."""

    def test_keys_change_the_step(self):
        r = ran("lr_worked")
        last, mid = r.views(), len(r.steps) // 2
        rows = [  # key, view after it
            (None, mid), ("ArrowRight", mid + 1), ("ArrowLeft", mid), ("Space", mid + 1),
            ("Home", 1), ("ArrowLeft", 1), ("End", last), ("ArrowRight", last),
        ]
        shots = DRIVER.visit(r.page, [{"hash": "#step=%d" % mid,
                                       "keys": [k for k, _ in rows[1:]]}])["visits"][0]
        for (key, k), shot in zip(rows, shots):
            self.assertEqual((key, shot["step"], shot["hash"]), (key, str(k), "#step=%d" % k))
            self.assertEqual(shot["comments"], r.expected(k)["comments"], key)

    def test_buttons_and_step_field(self):
        r = ran("ll_two_statements")
        last, mid = r.views(), len(r.steps) // 2
        rows = [  # button or field entry, view after it
            ("next", mid + 1), ("prev", mid), ("first", 1), ("last", last), ("3", 3),
            ("0", 1), (str(last + 5), last),
        ]
        visit = {"hash": "#step=%d" % mid, "click": [b for b, _ in rows[:4]],
                 "fill": [["step-field", t] for t, _ in rows[4:]]}
        shots = DRIVER.visit(r.page, [visit])["visits"][0][1:]
        self.assertEqual([(b, s["step"], s["hash"]) for (b, _), s in zip(rows, shots)],
                         [(b, str(k), "#step=%d" % k) for b, k in rows])

    def test_out_of_range_addresses_clamp(self):
        r = ran("lr_worked")
        visits = [{"hash": h} for h in ("", "#step=0", "#step=9999", "#step=x")]
        shots = DRIVER.visit(r.page, visits)["visits"]
        self.assertEqual([v[0]["step"] for v in shots], ["1", "1", str(r.views()), "1"])


def stack_text(stack, prog):
    """A stack as the textbook trace writes it: bottom first with the states (lrexpr, the
    bottom's $ left out), or the symbols top first (llexpr)."""
    if prog == "lr":
        return " ".join(("" if i["symbol"] == "$" else i["symbol"] + " ") + str(i["state"])
                        for i in stack)
    return " ".join(i["symbol"] for i in reversed(stack))


class Predict(unittest.TestCase):
    """Predict mode asks what the parser does from the state shown: a view shows its stack,
    input and lookahead, and hides exactly the move out of it (the action, the table cell, the
    handle, the stack after it, its comments, output and tree nodes), which p shows; the arrow
    goes on to the next question and a view gone back to is shown whole. At three views of each
    program and mode, against the page without predict and the trace."""

    def test_hides_the_move_out_of_the_state_shown(self):
        for name in ("lr_worked", "ll_two_statements"):
            r = ran(name)
            n = len(r.steps)
            for mode in ("", "&moves"):
                # the first read (moves mode: the first move), a middle view, the last step
                for k in (3, n // 2, n):
                    with self.subTest(name, mode=mode, k=k):
                        self.check_question(r, "#step=%d&predict%s" % (k, mode), mode)

    def check_question(self, r, address, mode):
        opened, shown, moved, back = DRIVER.visit(
            r.page, [{"hash": address, "keys": ["p", "ArrowRight", "ArrowLeft"]}])["visits"][0]
        k = int(re.match(r"#step=(\d+)", opened["hash"]).group(1))   # moves mode snaps to a move
        after = int(re.match(r"#step=(\d+)", moved["hash"]).group(1))
        self.assertGreater(after, k)
        self.assertEqual(opened["hash"], "#step=%d&predict%s" % (k, mode))
        plain = DRIVER.visit(r.page, [{"hash": "#step=%d%s" % (k, mode)}])["visits"][0][0]
        now, then = r.expected(k), r.expected(after)
        state = ("stack", "lookahead", "inputCurrent", "inputOffset")
        # The question: the state at k, with everything up to k, and the move out of it hidden.
        self.assertEqual({key: opened[key] for key in state}, {key: now[key] for key in state})
        self.assertEqual((opened["rest"], opened["items"]), (plain["rest"], plain["items"]))
        self.assertEqual((opened["comments"], opened["output"]), (now["comments"], now["output"]))
        self.assertEqual(opened["treeNodes"], self.nodes(r, k))
        self.assertEqual((opened["action"], opened["tableCurrent"], opened["handle"], opened["after"],
                          opened["why"]), ("?", None, 0, None, ""))
        question = [list(t) for t in plain["trace"]]
        if plain["traceNow"] >= 0:   # k is a row of the trace: its action is the question
            question[plain["traceNow"]][3] = "?"
        self.assertEqual(opened["trace"], question)
        held = [f for f in ("comments", "output") if len(then[f]) > len(now[f])]
        self.assertEqual(opened["hidden"], len(held))
        self.assertIn("what does the parser do now", opened["where"])
        # p: the move, its cell and handle, the stack after it, its lines and tree nodes.
        self.assertEqual(shown["hash"], opened["hash"])
        for key in ("action", "tableCurrent", "handle", "why", "trace"):
            self.assertEqual(shown[key], plain[key], key)
        self.assertNotEqual(shown["action"], "?")
        self.assertEqual(shown["stack"], now["stack"])
        self.assertEqual(shown["after"], stack_text(self.stack_at(r, after), r.prog) or "(empty)")
        self.assertEqual((shown["comments"], shown["output"], shown["hidden"]),
                         (then["comments"], then["output"], 0))
        self.assertEqual(shown["treeNodes"], self.nodes(r, after))
        # The arrow: the next question, from the state the move led to.
        asks = after < r.views() or not r.end   # the end of the run asks nothing
        self.assertEqual((moved["stack"], moved["action"] == "?", moved["tableCurrent"], moved["after"]),
                         (then["stack"], asks, None, None))
        self.assertEqual(moved["comments"], then["comments"])
        # Back: the view seen before, shown whole.
        self.assertEqual((back["hash"], back["action"], back["after"], back["comments"], back["hidden"]),
                         (opened["hash"], shown["action"], shown["after"], then["comments"], 0))

    @staticmethod
    def nodes(r, k):
        return sum(t["born"] <= k for t in r.data["tree"])

    @staticmethod
    def stack_at(r, k):
        return r.steps[min(k, len(r.steps)) - 1]["stack"]

    def test_the_end_of_the_run_asks_nothing(self):
        r = ran("lr_worked")
        shot = DRIVER.visit(r.page, [{"hash": "#step=%d&predict" % r.views()}])["visits"][0][0]
        self.assertIn("accepted", shot["where"])
        self.assertEqual((shot["hidden"], shot["after"]), (0, None))


class Reading(unittest.TestCase):
    """The remaining input and the marked token are a textbook's: after a shift or a match the
    consumed token is gone from both, though the lexer has not yet read past it."""

    def test_after_shift_and_match(self):
        rows = [  # run, the move, its token, remaining input, marked token
            ("lr_worked", "shift", "ID", "+b*3 $", "+"),
            ("ll_two_statements", "match", "NUM_OR_ID", "; b*(c+1); $", ";"),
        ]
        for name, kind, token, rest, mark in rows:
            with self.subTest(name):
                r = ran(name)
                k = next(i for i, s in enumerate(r.steps, 1)
                         if s["action"] and (s["action"]["kind"], s["action"].get("token")) == (kind, token))
                self.assertEqual(r.steps[k - 1]["lookahead"]["token"], token)   # not read past yet
                shot = DRIVER.visit(r.page, [{"hash": "#step=%d" % k}])["visits"][0][0]
                self.assertEqual((shot["rest"], shot["inputCurrent"]), (rest, mark))
                self.assertEqual(shot["inputOffset"], r.text.index(mark))

    def test_long_comments_wrap(self):
        text = "a" * 60 + "+b1\n"   # a lexeme longer than the panel is wide
        r = run("lr", ["--batch", "--html", "p.html"], input_text=text)
        shot = DRIVER.visit(r.path("p.html"), [{"hash": "#step=9"}],
                            viewport={"width": 480, "height": 900})["visits"][0][0]
        self.assertIn("Read ID <%s>" % ("a" * 60), shot["comments"])
        self.assertEqual(shot["linesOverflow"], 0)


class LongRun(unittest.TestCase):
    """A 20 KB input: End and a middle step work, the tree is drawn, no script error."""

    def test_end_and_middle(self):
        for prog, text in (("lr", "a+" * 10000 + "a\n"), ("ll", "a+" * 10000 + "a;\n")):
            with self.subTest(prog):
                r = run(prog, ["--batch", "--html", "p.html"], input_text=text, timeout=120)
                self.assertEqual(r.rc, 0, r.describe())
                count = len(data_of(r)["steps"]) + 1   # the steps kept and the end
                report = DRIVER.visit(r.path("p.html"), [{"hash": "#step=%d" % (count // 2),
                                                          "keys": ["End", "ArrowLeft"]}])
                self.assertEqual(report["errors"], [])
                middle, end, last = report["visits"][0]
                self.assertEqual([middle["step"], end["step"], last["step"]],
                                 [str(count // 2), str(count), str(count - 1)])
                self.assertIn("accepted", end["where"])
                for shot in (middle, end, last):
                    self.assertGreater(shot["treeNodes"], 0)


class Handle(unittest.TestCase):
    """Before each reduction the top items that form the handle are marked on the stack."""

    def test_handle_marked_before_reductions(self):
        r = ran("lr_worked")
        rights = {p["number"]: p["right"] for p in r.data["grammar"]["productions"]}
        actions = {s["state"]: s["actions"] for s in r.data["grammar"]["table"]["states"]}
        want = []
        for p in r.data["steps"]:
            cell = p["cell"]
            act = cell and "token" in cell and actions[cell["state"]].get(cell["token"], "")
            want.append(len(rights[int(act[1:])]) if act and act[0] == "r" else 0)
        self.assertIn(3, want)
        shots = DRIVER.visit(r.page, [{"hash": "#step=1",
                                       "keys": ["ArrowRight"] * (len(want) - 1)}])["visits"][0]
        self.assertEqual(want, [shot["handle"] for shot in shots])


class KindFromData(unittest.TestCase):
    """The page knows its parser from the grammar's kind, not from the program's name."""

    def test_program_name_does_not_matter(self):
        for name, columns in (("lr_worked", 3), ("ll_two_statements", 2)):
            with self.subTest(name):
                r = ran(name)
                html = r.html.replace('"program":"%s"' % r.data["program"], '"program":"renamed"', 1)
                self.assertNotEqual(html, r.html)
                with tempfile.TemporaryDirectory() as d:
                    page = os.path.join(d, "p.html")
                    with open(page, "w", encoding="utf-8") as f:
                        f.write(html)
                    report = DRIVER.visit(page, [{"hash": "#step=5"}])
                self.assertEqual(report["errors"], [])
                shot = report["visits"][0][0]
                self.assertEqual({len(row) for row in shot["stack"]}, {columns})
                self.assertEqual(shot["stack"], r.expected(5)["stack"])


class SelfContained(unittest.TestCase):
    """The page names nothing outside itself and fetches nothing when it runs."""

    EXTERNAL = re.compile(r"https?:|ftp:|file:|\bsrc\s*=|\bhref\s*=|url\(|@import|<link\b|"
                          r"\bimport\s*\(|fetch\(|XMLHttpRequest|WebSocket", re.I)

    def test_no_external_reference(self):
        for name in ("lr_worked", "ll_two_statements"):
            with self.subTest(name):
                r = ran(name)
                self.assertEqual(self.EXTERNAL.findall(r.html), [])
                report = DRIVER.visit(r.page, [{"hash": "#step=3", "keys": ["End"]}])
                self.assertEqual((report["requests"], report["errors"]), ([], []))


def require_page_tools():
    """Exit with one SKIP line and the skip status when Node, Chromium or the page driver's npm
    package is missing, naming the command that installs them; under CI (CI set) fail instead:
    make test installs them first."""
    missing = [what for what, there in [
        ("node", shutil.which("node")),
        ("chromium", os.environ.get("CHROMIUM") or shutil.which("chromium")),
        ("tests/web/node_modules (npm ci)",
         os.path.isdir(os.path.join(HERE, "web", "node_modules", "playwright-core")))] if not there]
    if missing:
        print("SKIP: the page tests need %s: run make deps-test (sh scripts/deps.sh test; "
              "sh scripts/web-deps.sh)" % ", ".join(missing))
        sys.exit(1 if os.environ.get("CI") else SKIP)


if __name__ == "__main__":
    require_page_tools()
    main()
