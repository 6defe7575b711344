"""The run beyond the screen: --grammar, --trace, --batch and the data of --html, through the
built programs. The expected grammars and tables are written out here from the language's
definition, so the programs' descriptions are checked against it, not against themselves."""
import json
import os
import random
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, run, worked_trace  # noqa: E402

# ---------------------------------------------------------------------------------------------
# The two grammars and their tables.
# ---------------------------------------------------------------------------------------------

LR_TOKENS = ["_EOI_", "ID", "NUM", "PLUS", "STAR", "LP", "RP"]
LR_PRODUCTIONS = [("s", ["e"]), ("e", ["e", "PLUS", "e"]), ("e", ["e", "STAR", "e"]),
                  ("e", ["LP", "e", "RP"]), ("e", ["NUM"]), ("e", ["ID"])]
_ROW_A = {"LP": "s3", "NUM": "s2", "ID": "s1"}
LR_ACTIONS = [
    _ROW_A,                                                       # 0
    {"RP": "r5", "STAR": "r5", "PLUS": "r5", "_EOI_": "r5"},      # 1
    {"RP": "r4", "STAR": "r4", "PLUS": "r4", "_EOI_": "r4"},      # 2
    _ROW_A,                                                       # 3
    {"_EOI_": "acc", "STAR": "s7", "PLUS": "s6"},                 # 4
    {"RP": "s8", "STAR": "s7", "PLUS": "s6"},                     # 5
    _ROW_A, _ROW_A,                                               # 6, 7
    {"RP": "r3", "STAR": "r3", "PLUS": "r3", "_EOI_": "r3"},      # 8
    {"RP": "r1", "_EOI_": "r1", "STAR": "s7", "PLUS": "r1"},      # 9
    {"RP": "r2", "_EOI_": "r2", "STAR": "r2", "PLUS": "r2"},      # 10
]
LR_GOTOS = {0: 4, 3: 5, 6: 9, 7: 10}

LL_TOKENS = ["_EOI_", "PLUS", "TIMES", "NUM_OR_ID", "LP", "RP", "SEMI"]
LL_PRODUCTIONS = [
    ("stmt", []), ("stmt", ["{0}", "expr", "{1}", "SEMI", "stmt"]), ("expr", ["term", "expr'"]),
    ("expr'", ["PLUS", "{2}", "term", "{3}", "expr'"]), ("expr'", []),
    ("term", ["factor", "term'"]), ("term'", ["TIMES", "{4}", "factor", "{5}", "term'"]),
    ("term'", []), ("factor", ["NUM_OR_ID", "{6}"]), ("factor", ["LP", "expr", "RP"]),
]
LL_TABLE = {
    "stmt": {"_EOI_": 0, "NUM_OR_ID": 1, "LP": 1},
    "expr": {"NUM_OR_ID": 2, "LP": 2},
    "term": {"NUM_OR_ID": 5, "LP": 5},
    "expr'": {"PLUS": 3, "RP": 4, "SEMI": 4},
    "factor": {"NUM_OR_ID": 8, "LP": 9},
    "term'": {"PLUS": 7, "TIMES": 6, "RP": 7, "SEMI": 7},
}

# Keys that open a log of comments and code lines without pictures at the first pause.
LOG_KEYS = b"l\nyn"


def grammar(prog):
    r = run(prog, ["--grammar=json"])
    assert r.rc == 0, r.describe()
    return json.loads(r.stdout)


def read_trace(result, name="t.json"):
    """The trace's objects; every line must be a complete JSON object."""
    text = result.read(name)
    assert text == "" or text.endswith("\n"), "the trace ends inside a line"
    return [json.loads(line) for line in text.splitlines()]


def joined(objects):
    """Comment lines and code lines of all objects, in order."""
    comments, code = [], []
    for o in objects:
        comments += o["comments"]
        code += o["output"]
    return comments, code


def check_comments_make_the_log(test, objects, log):
    """Each comment is one entry, in the object of the pause it was written before: all the
    entries, joined with a newline where the log has one and without where it has none, are
    the log's comment text (the log without its code lines)."""
    text = re.sub(r"(?m)^CODE->.*\n\n", "", log)
    at = 0
    for o in objects:
        for entry in o["comments"]:
            test.assertNotIn("\n", entry)
            test.assertEqual(text[at:at + len(entry)], entry, "step %s" % o.get("step"))
            at += len(entry)
            if text.startswith("\n", at):
                at += 1
    test.assertEqual(text[at:], "")
    test.assertEqual(joined(objects)[1], split_log(log)[1])


def split_log(log):
    """A log of comments and code lines: its comment lines and its code lines."""
    comments, code = [], []
    lines = log.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    i = 0
    while i < len(lines):
        if lines[i].startswith("CODE->"):
            code.append(lines[i][len("CODE->"):])
            i += 2      # the code line and the empty line the log adds
        else:
            comments.append(lines[i])
            i += 1
    return comments, code


def page_data(result, name="p.html"):
    page = result.read(name)
    m = re.search(r'<script id="run-data" type="application/json">(.*?)</script>', page, re.S)
    assert m, "no data in the page"
    return page, m.group(1), json.loads(m.group(1))


# ---------------------------------------------------------------------------------------------
# --grammar
# ---------------------------------------------------------------------------------------------

class Grammar(unittest.TestCase):
    def check_common(self, g, tokens, productions):
        self.assertEqual([(t["name"], t["number"]) for t in g["tokens"]],
                         [(n, i) for i, n in enumerate(tokens)])
        for t in g["tokens"]:
            self.assertTrue(t["matches"], t)
        self.assertEqual([(p["number"], p["left"], p["right"]) for p in g["productions"]],
                         [(i, l, r) for i, (l, r) in enumerate(productions)])

    def test_lrexpr_json(self):
        g = grammar("lr")
        self.assertEqual(g["kind"], "bottom-up")
        self.check_common(g, LR_TOKENS, LR_PRODUCTIONS)
        states = g["table"]["states"]
        self.assertEqual([s["state"] for s in states], list(range(11)))
        for s in states:
            self.assertEqual(s["actions"], LR_ACTIONS[s["state"]], s["state"])
            want = {"e": LR_GOTOS[s["state"]]} if s["state"] in LR_GOTOS else {}
            self.assertEqual(s["gotos"], want, s["state"])

    def test_llexpr_json(self):
        g = grammar("ll")
        self.assertEqual(g["kind"], "top-down")
        self.check_common(g, LL_TOKENS, LL_PRODUCTIONS)
        self.assertEqual(g["table"], LL_TABLE)
        self.assertEqual(list(g["table"]), list(LL_TABLE))   # nonterminals in number order

    def test_plain_text(self):
        for prog, productions, tokens in (("lr", LR_PRODUCTIONS, LR_TOKENS), ("ll", LL_PRODUCTIONS, LL_TOKENS)):
            r = run(prog, ["--grammar"])
            self.assertEqual(r.rc, 0, r.describe())
            text = r.stdout.decode()
            for i, (left, right) in enumerate(productions):
                self.assertRegex(text, r"(?m)^\s*%d  %s ->%s$" % (   # an empty right side as epsilon
                    i, re.escape(left), re.escape("".join(" " + s for s in right) or " \u03b5")))
            # Every token name whole, in the token list and in the parse table's heading.
            listed = re.search(r"\nTokens\n((?:  .*\n)+)", text).group(1).splitlines()
            self.assertEqual([l.split()[:2] for l in listed], [[str(i), t] for i, t in enumerate(tokens)])
            heading = text.split("\nParse table")[1].split("\n")[2].split()
            self.assertEqual(heading[heading.index("_EOI_"):][:len(tokens)], tokens)

    def test_misuse(self):
        r = run("lr", ["--grammar=yaml"])
        self.assertEqual(r.rc, 1)
        self.assertIn(b"--grammar", r.stderr)
        self.assertEqual(r.stdout, b"")


# ---------------------------------------------------------------------------------------------
# --trace
# ---------------------------------------------------------------------------------------------

def random_input(rng, alphabet):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 30))) + "\n"


TRACE_CASES = [
    # name, program, input
    ("lr_worked", "lr", "a+b*3\n"),
    ("lr_error", "lr", "a+*b\n"),
    ("lr_recovery_fails", "lr", "(a\n"),
    ("lr_empty", "lr", "\n"),
    ("ll_worked", "ll", "a;\n"),
    ("ll_error", "ll", "a b; c;\n"),
    ("ll_gives_up", "ll", "(a;\n"),
] + [("lr_random_%d" % i, "lr", random_input(random.Random(i), ["a", "b1", "+", "*", "(", ")", " "]))
     for i in range(8)] + \
    [("ll_random_%d" % i, "ll", random_input(random.Random(100 + i), ["a", "b_", "7", "+", "*", "(", ")", ";", " "]))
     for i in range(8)]


class Trace(unittest.TestCase):
    def test_trace_against_log_and_pauses(self):
        for name, prog, text in TRACE_CASES:
            with self.subTest(name):
                # A noninteractive run with nothing logged still lists every comment.
                quiet = run(prog, ["--trace=t.json"], keys=b"N", input_text=text)
                self.assertEqual(quiet.rc, 0, quiet.describe())
                objects = read_trace(quiet)
                *steps, end = objects
                self.assertTrue(end.get("end"), end)
                self.assertEqual([o["step"] for o in steps], list(range(1, len(steps) + 1)))
                self.assertEqual(steps[0]["op"], "init")
                # A single-step run with a log of comments and code: the same comment and
                # code lines as the log, and one key read at each object.
                keys = LOG_KEYS + b" " * len(steps)
                stepped = run(prog, ["--trace", "t.json"], keys=keys, input_text=text)
                self.assertEqual(stepped.rc, 0, stepped.describe())
                stepped_objects = read_trace(stepped)
                self.assertEqual(stepped_objects, objects)
                check_comments_make_the_log(self, objects, stepped.read("log"))
                # One key fewer: the run stops at the last pause, after writing its line.
                short = run(prog, ["--trace", "t.json"], keys=LOG_KEYS + b" " * (len(steps) - 1),
                            input_text=text)
                self.assertEqual(read_trace(short), steps)

    def test_actions_are_the_worked_moves(self):
        # The moves each worked trace narrates, read from its comments, against the "action"
        # of every object (those of pauses without a move are null): kind, state, token,
        # production and symbol, in order.
        def bottom_up(rows):
            moves, production, top = [], None, None
            for channel, text, states in rows:
                top = int(states.split()[-1]) if states else top
                if text == "Shift start state":
                    moves.append({"kind": "push", "state": 0, "symbol": "$"})
                elif re.fullmatch(r"Shift (\w+) \((\d+)\)", text):
                    token, state = re.fullmatch(r"Shift (\w+) \((\d+)\)", text).groups()
                    moves.append({"kind": "shift", "state": int(state), "token": token})
                elif text.startswith("Reduce by ("):
                    production = int(text[len("Reduce by ("):text.index(")")])
                elif text.startswith("    pop "):
                    moves.append({"kind": "reduce", "state": top, "production": production,
                                  "symbol": "e"})
                elif text.startswith("    push e ("):
                    moves.append({"kind": "goto", "state": top, "production": production,
                                  "symbol": "e"})
                elif text == "Accept":
                    moves.append({"kind": "accept", "state": top,
                                  "token": "_EOI_", "production": 0, "symbol": "s"})
            return moves

        def top_down(rows, productions):
            moves, token, expanding = [], None, False
            for channel, text, _ in rows:
                if text.startswith("Read "):
                    token = text.split()[1]
                elif text.startswith("push "):
                    moves.append({"kind": "push", "symbol": text[5:]})
                elif text.startswith("Applying "):
                    left, right = text[len("Applying "):].split("->")
                    number = productions[(left, tuple(right.split()))]
                    moves.append({"kind": "expand", "token": token, "production": number,
                                  "symbol": left})
                    expanding = True
                elif text.startswith("pop ") and expanding:
                    expanding = False
                elif text.startswith("pop {"):
                    moves.append({"kind": "action", "symbol": text[4:]})
                elif text.startswith("pop "):
                    moves.append({"kind": "match", "token": text[4:]})
            return moves + [{"kind": "accept", "token": "_EOI_"}]

        ll_productions = {(p["left"], tuple(p["right"])): p["number"]
                          for p in grammar("ll")["productions"]}
        cases = [("lr", "a+b*3\n", bottom_up(worked_trace("lr_worked_trace.txt"))),
                 ("ll", "a;\n", top_down(worked_trace("ll_worked_trace.txt"), ll_productions))]
        for prog, text, want in cases:
            with self.subTest(prog):
                objects = read_trace(run(prog, ["--batch", "--trace=t.json"], input_text=text))
                self.assertGreater(len(want), 10)
                self.assertEqual([o["action"] for o in objects if o["action"]], want)
                # Pauses without a move: the first, and those that read a token.
                self.assertEqual({o["op"] for o in objects if not o["action"]},
                                 {"init", "next_token"})

    def test_actions_of_errors_and_recovery(self):
        rows = [  # program, input, the kinds of the moves from the first error on
            ("lr", "a+*b\n", ["error", "pop", "recover", "shift", "shift"]),
            ("lr", "(a\n", ["error", "pop", "pop", "pop", "discard"]),
            ("ll", "a b; c;\n", ["error", "pop", "pop", "pop", "discard", "recover", "expand"]),
        ]
        for prog, text, kinds in rows:
            with self.subTest(text):
                objects = read_trace(run(prog, ["--batch", "--trace=t.json"], input_text=text))
                got = [o["action"]["kind"] for o in objects if o["action"]]
                at = got.index("error")
                self.assertEqual(got[at:at + len(kinds)], kinds)
                error = next(o for o in objects if o["action"] and o["action"]["kind"] == "error")
                self.assertEqual(error["op"], "yyerror")
                self.assertEqual(error["action"]["token"], error["lookahead"]["token"])

    def test_quit_after_k_steps(self):
        for k in (1, 2, 7, 20):
            with self.subTest(k=k):
                r = run("lr", ["--trace=t.json"], keys=b" " * (k - 1) + b"q", input_text="a+b*3\n")
                self.assertEqual(r.rc, 0, r.describe())
                objects = read_trace(r)
                self.assertEqual(len(objects), k)
                self.assertFalse(any("end" in o for o in objects))

    def test_worked_trace_objects(self):
        r = run("lr", ["--trace=t.json"], keys=b"N", input_text="a+b*3\n")
        objects = read_trace(r)
        by_op = {}
        for o in objects[:-1]:
            by_op.setdefault(o["op"], []).append(o)
            first = ["format_version"] if o is objects[0] else []   # the first says its format
            self.assertEqual(list(o), first + ["step", "op", "line", "lookahead", "production", "action",
                                               "stack", "comments", "output"])
        self.assertEqual(objects[0]["format_version"], 1)
        reads = [o["lookahead"] for o in by_op["next_token"]]
        self.assertEqual(reads, [{"token": t, "lexeme": x} for t, x in
                                 [("ID", "a"), ("PLUS", "+"), ("ID", "b"), ("STAR", "*"),
                                  ("NUM", "3"), ("_EOI_", "")]])
        last = objects[-2]
        self.assertEqual(last["stack"], [{"state": 0, "symbol": "$", "value": "<empty>"},
                                         {"state": 4, "symbol": "e", "value": "t0"}])
        self.assertEqual(objects[-2]["comments"], ["    push e (4)"])
        self.assertEqual(objects[-1], {"end": True, "accepted": True, "errors": 0,
                                       "action": {"kind": "accept", "state": 4,
                                                  "token": "_EOI_", "production": 0,
                                                  "symbol": "s"},
                                       "comments": ["Reduce by (0) s->e",
                                                    "Production 0: no action", "Accept"],
                                       "output": []})

    def test_llexpr_stack_has_no_states(self):
        r = run("ll", ["--trace=t.json"], keys=b"N", input_text="a;\n")
        objects = read_trace(r)
        self.assertEqual(objects[1]["stack"], [{"symbol": "stmt", "value": "[(null),(null)]"}])

    def test_error_and_breakpoint_ops(self):
        # A production breakpoint on 5 (e -> ID) pauses at each reduction of an identifier.
        r = run("lr", ["--trace=t.json"], keys=b"bp5\nN", input_text="a+*b\n")
        objects = read_trace(r)
        ops = [o["op"] for o in objects[:-1]]
        self.assertEqual(ops.count("yyerror"), 1)
        self.assertEqual([o["production"] for o in objects[:-1] if o["op"] == "production_break"],
                         [5, 5])
        err = objects[ops.index("yyerror")]
        self.assertEqual(err["comments"][-2:], ["ERROR, line 1 near <*>", "Unexpected STAR"])
        self.assertIsNone(err["production"])  # no production is under way at an error
        self.assertEqual(objects[-1]["errors"], 1)

    def test_fatal_stops(self):
        cases = [  # name, program, input, the message, the errors counted (the report of a stop)
            ("lr_stack_overflow", "lr", "(" * 62 + "a" + ")" * 62 + "\n", "Stack overflow", 0),
            ("lr_too_complex", "lr", "a+" * 0 + "(a+(a+(a+(a+(a+(a+(a+(a+a))))))))\n",
             "Expression too complex", 1),
            ("ll_stack_overflow", "ll", "(" * 41 + "a" + ")" * 41 + ";\n", "Stack overflow", 1),   # llexpr reports it
        ]
        for name, prog, text, message, errors in cases:
            with self.subTest(name):
                r = run(prog, ["--trace=t.json", "--summary=s.json"], keys=LOG_KEYS + b"n", input_text=text)
                self.assertNotEqual(r.rc, 0)
                objects = read_trace(r)
                self.assertEqual(list(objects[-1]), ["end", "fatal", "errors", "action", "comments", "output"])
                self.assertEqual((objects[-1]["end"], objects[-1]["fatal"]), (True, message))
                summary = json.loads(r.read("s.json"))   # the same count as the trace's end
                self.assertEqual((objects[-1]["errors"], summary["errors"], summary["fatal"]), (errors, errors, message))
                # The last comments and code lines before the stop are kept, as in the log.
                check_comments_make_the_log(self, objects, r.read("log"))

    def test_unwritable_trace(self):
        r = run("lr", ["--trace=no/such/dir/t.json"], keys=b"N", input_text="a\n")
        self.assertEqual(r.rc, 1)
        self.assertIn(b"no/such/dir/t.json", r.stderr)

    def test_failed_writes_are_reported(self):
        for option in ("--trace=/dev/full", "--html=/dev/full"):
            with self.subTest(option):
                r = run("lr", [option], keys=b"N", input_text="a+b\n")
                self.assertIn(b"/dev/full: No space left on device", r.stderr)

    def test_input_file_is_never_replaced(self):
        # name, options, keys, status: the file "in" is named on the command line and must
        # come out as it went in (a name typed at the start-up prompt or given to i that is
        # the trace or the page is refused there: e2e_run_files)
        cases = [
            ("trace_command_line", ["--trace=in", "in"], b"N", 1),
            ("page_command_line", ["--html=in", "in"], b"N", 1),
        ]
        for name, args, keys, status in cases:
            with self.subTest(name):
                r = run("lr", args, keys=keys, files={"in": "a+b\n", "other": "c\n"})
                self.assertEqual(r.rc, status, r.describe())
                self.assertEqual(r.read("in"), "a+b\n")
                self.assertIn(b"in: is ", r.stderr)


# ---------------------------------------------------------------------------------------------
# --batch
# ---------------------------------------------------------------------------------------------

BATCH_CASES = [
    # name, program, input, status, standard output, standard error
    ("lr_accepted", "lr", "a+b*3\n", 0,
     "public word t0, t1, t2, t3;\npublic word t4, t5, t6, t7;\nt0 = _a\nt1 = _b\nt2 = 3\n"
     "t1 *= t2\nt0 += t1\n", ""),
    ("lr_error", "lr", "a+*b\n", 3,
     "public word t0, t1, t2, t3;\npublic word t4, t5, t6, t7;\nt0 = _a\nt1 = _b\nt0 *= t1\n",
     "ERROR, line 1 near <*>\nUnexpected STAR\n"),
    ("lr_empty", "lr", "", 3, "public word t0, t1, t2, t3;\npublic word t4, t5, t6, t7;\n",
     "ERROR, line 0 near <>\nUnexpected _EOI_\n"),
    ("ll_accepted", "ll", "a;b*c;\n", 0, "t0=a\nt0=b\nt1=c\nt0*=t1\n", ""),
    ("ll_accepted_after_error", "ll", "a b; c;\n", 3, "t0=a\nt1=c\n",
     "ERROR, line 1 near <a b>\nUnexpected NUM_OR_ID\n"),
    ("ll_overflow", "ll", "(" * 41 + "a" + ")" * 41 + ";\n", 1, "",
     "ERROR, line 1 near <a>\nStack overflow\n"),
    ("lexeme_too_long", "lr", "a" * (3 * 1024 + 1), 0,
     "public word t0, t1, t2, t3;\npublic word t4, t5, t6, t7;\nt0 = _" + "a" * 17 + "\n",
     "Line 1, lexeme too long. Discarding extra characters.\n"),
]


class Batch(unittest.TestCase):
    def test_statuses_and_streams(self):
        for name, prog, text, status, out, err in BATCH_CASES:
            with self.subTest(name):
                # Keys on standard input are never read: q would end the run early.
                r = run(prog, ["--batch"], keys=b"q", input_text=text)
                self.assertEqual(r.rc, status, r.describe())
                self.assertEqual(r.stdout.decode("latin-1"), out)
                self.assertEqual(r.stderr.decode("latin-1"), err)

    def test_without_input_file(self):
        for args in (["--batch"], ["--batch", "missing"]):
            with self.subTest(args=args):
                r = run("lr", args)
                self.assertEqual(r.rc, 1)
                self.assertTrue(r.stderr)

    def test_with_trace(self):
        r = run("ll", ["--batch", "--trace=t.json"], input_text="a;b;\n")
        self.assertEqual(r.rc, 0, r.describe())
        objects = read_trace(r)
        self.assertEqual(joined(objects)[1], ["t0=a", "t0=b"])
        self.assertEqual(r.stdout, b"t0=a\nt0=b\n")


# ---------------------------------------------------------------------------------------------
# --html: the data the page is filled with
# ---------------------------------------------------------------------------------------------

class Page(unittest.TestCase):
    def test_data_matches_the_trace(self):
        for name, prog, text in TRACE_CASES[:7]:
            with self.subTest(name):
                r = run(prog, ["--trace=t.json", "--html=p.html"], keys=b"N", input_text=text)
                self.assertEqual(r.rc, 0, r.describe())
                page, raw, data = page_data(r)
                objects = read_trace(r)
                self.assertEqual(data["program"], prog + "expr")
                self.assertEqual(data["input"], text)
                self.assertEqual(data["grammar"], grammar(prog))
                self.assertEqual(data["end"], objects[-1])
                self.assertEqual(len(data["steps"]), len(objects) - 1)
                for step, o in zip(data["steps"], objects):
                    pos, cell = step.pop("pos"), step.pop("cell")
                    self.assertEqual(step, o)
                    if pos is not None:
                        self.assertEqual(text[pos[0]:pos[0] + pos[1]], o["lookahead"]["lexeme"])
                    elif o["lookahead"] and o["lookahead"]["token"] != "_EOI_":
                        self.fail("no position for %r" % o["lookahead"])
                    if cell is not None and prog == "lr" and "token" in cell:
                        self.assertEqual(cell["state"], o["stack"][-1]["state"])
                        self.assertEqual(cell["token"], o["lookahead"]["token"])

    def test_no_external_reference_and_no_script_end_in_data(self):
        text = "a</script><!--b-->+c\n"
        r = run("lr", ["--html", "p.html"], keys=b"N", input_text=text)
        page, raw, data = page_data(r)
        self.assertEqual(data["input"], text)
        self.assertNotIn("</", raw)
        self.assertNotIn("<!--", raw)
        self.assertNotRegex(page, r"(?i)\b(src|href)\s*=\s*['\"]?(?!#)")
        self.assertNotRegex(page, r"(?i)url\(|@import|https?://|//[a-z0-9.-]+\.[a-z]{2,}/")

    def test_bottom_up_tree(self):
        r = run("lr", ["--html=p.html"], keys=b"N", input_text="a+b*3\n")
        tree = page_data(r)[2]["tree"]

        def shape(i):
            kids = [n for n in tree if n["parent"] == i]
            node = tree[i]
            return node["text"] if node["text"] is not None else \
                (node["symbol"], [shape(k["id"]) for k in kids])

        roots = [n["id"] for n in tree if n["parent"] is None]
        self.assertEqual(len(roots), 1)
        self.assertEqual(shape(roots[0]),
                         ("e", [("e", ["a"]), "+", ("e", [("e", ["b"]), "*", ("e", ["3"])])]))
        for n in tree:
            self.assertTrue(n["parent"] is None or n["adopted"] >= n["born"])

    def test_top_down_tree(self):
        r = run("ll", ["--html=p.html"], keys=b"N", input_text="a;\n")
        tree = page_data(r)[2]["tree"]
        kids = [n["symbol"] for n in tree if n["parent"] == 0]
        self.assertEqual(kids, ["{0}", "expr", "{1}", "SEMI", "stmt"])
        self.assertEqual({n["symbol"]: n["text"] for n in tree if n["symbol"] in ("NUM_OR_ID", "SEMI")},
                         {"NUM_OR_ID": "a", "SEMI": ";"})

    def test_tree_at_first_middle_and_last_step(self):
        # The tree at step k, from the page's data: the nodes born by k, a child under its
        # parent from its adoption on, a token's text from its shift or match on.
        def forest(tree, k):
            alive = [n for n in tree if n["born"] <= k]

            def shape(n):
                kids = [c for c in alive if c["parent"] == n["id"] and c["adopted"] <= k]
                text = n["text"] if n["text"] is not None and n["matched"] <= k else None
                name = n["symbol"] + ("=" + text if text is not None else "")
                return (name, [shape(c) for c in kids]) if kids else name
            return [shape(n) for n in alive if n["parent"] is None or n["adopted"] > k]

        rows = [  # program, input, step, the forest then
            ("lr", "a+b*3\n", 1, []),
            ("lr", "a+b*3\n", 12, [("e", ["ID=a"]), "PLUS=+", "ID=b"]),   # b reduced, no goto yet
            ("lr", "a+b*3\n", 13, [("e", ["ID=a"]), "PLUS=+", ("e", ["ID=b"])]),
            ("lr", "a+b*3\n", 23, [("e", [("e", ["ID=a"]), "PLUS=+",
                                           ("e", [("e", ["ID=b"]), "STAR=*", ("e", ["NUM=3"])])])]),
            ("ll", "a;\n", 1, []),
            ("ll", "a;\n", 3, ["stmt"]),   # the token is read, stmt not expanded yet
            ("ll", "a;\n", 4, [("stmt", ["{0}", "expr", "{1}", "SEMI", "stmt"])]),   # at the expansion
            ("ll", "a;\n", 14, [("stmt", ["{0}", ("expr", [("term", ["factor", "term'"]), "expr'"]),
                                          "{1}", "SEMI", "stmt"])]),   # SEMI not matched yet
            ("ll", "a;\n", 28, [("stmt", ["{0}", ("expr", [("term", [("factor", ["NUM_OR_ID=a", "{6}"]),
                                                                       "term'"]), "expr'"]),
                                          "{1}", "SEMI=;", "stmt"])]),
        ]
        for prog, text, k, want in rows:
            with self.subTest(prog=prog, step=k):
                data = page_data(run(prog, ["--batch", "--html=p.html"], input_text=text))[2]
                self.assertLessEqual(k, len(data["steps"]))
                self.assertEqual(forest(data["tree"], k), want)

    def test_quit_leaves_a_page_without_end(self):
        r = run("lr", ["--html=p.html"], keys=b"   q", input_text="a+b\n")
        data = page_data(r)[2]
        self.assertIsNone(data["end"])
        self.assertEqual(len(data["steps"]), 4)
        self.assertEqual(data["input"], "a+b\n")


# ---------------------------------------------------------------------------------------------
# --summary, and the files of a run that cannot start
# ---------------------------------------------------------------------------------------------

class Summary(unittest.TestCase):
    def summary(self, r, name="s.json"):
        text = r.read(name)
        self.assertEqual(text.count("\n"), 1, text)
        return json.loads(text)

    def test_worked_error_and_fatal_runs(self):
        rows = [  # program, input, options, keys, status, the summary
            ("lr", "a+b*3\n", ["--batch"], b"", 0,
             {"program": "lrexpr", "accepted": True, "errors": 0, "tokens": 5, "steps": 23,
              "productions": [1, 1, 1, 0, 1, 2], "highest_temporary": 2}),
            ("ll", "a;\n", [], b"N", 0,    # without --batch too
             {"program": "llexpr", "accepted": True, "errors": 0, "tokens": 2, "steps": 28,
              "productions": [1, 1, 1, 0, 1, 1, 0, 1, 1, 0], "highest_temporary": 0}),
            ("lr", "a+*b\n", ["--batch"], b"", 3,
             {"program": "lrexpr", "accepted": True, "errors": 1, "tokens": 4, "steps": 20,
              "productions": [1, 0, 1, 0, 0, 2], "highest_temporary": 1}),
            ("lr", "(" * 62 + "a" + ")" * 62 + "\n", ["--batch"], b"", None,   # not 0
             {"program": "lrexpr", "accepted": False, "errors": 0, "tokens": 64, "steps": 131,
              "productions": [0, 0, 0, 0, 0, 1], "highest_temporary": 0, "fatal": "Stack overflow"}),
            ("lr", "a+b\n", [], b"   q", 0,
             {"program": "lrexpr", "accepted": False, "errors": 0, "tokens": 1, "steps": 4,
              "productions": [0, 0, 0, 0, 0, 0], "highest_temporary": -1, "quit": True}),
        ]
        for prog, text, options, keys, status, want in rows:
            with self.subTest(text):
                if want["highest_temporary"] < 0:
                    want = dict(want, highest_temporary=None)
                r = run(prog, options + ["--summary", "s.json", "--trace=t.json"], keys=keys,
                        input_text=text)
                if status is None:
                    self.assertNotEqual(r.rc, 0, r.describe())
                else:
                    self.assertEqual(r.rc, status, r.describe())
                got = self.summary(r)
                self.assertEqual(got, dict(want, format_version=1))
                # Its counts are those of the trace: the steps, and a production at each
                # reduction, expansion or acceptance.
                objects = read_trace(r)
                self.assertEqual(got["steps"], len([o for o in objects if "end" not in o]))
                counted = [0] * len(got["productions"])
                for o in objects:
                    a = o["action"]
                    if a and a["kind"] in ("reduce", "expand", "accept") and "production" in a:
                        counted[a["production"]] += 1
                self.assertEqual(counted, got["productions"])

    def test_size_does_not_grow_with_the_input(self):
        sizes = []
        for n in (10, 20000):
            r = run("lr", ["--batch", "--summary=s.json"], input_text="a+" * n + "a\n")
            got = self.summary(r)
            self.assertEqual((got["tokens"], got["productions"][5]), (2 * n + 1, n + 1))
            sizes.append(len(r.read("s.json")))
        self.assertLess(sizes[1] - sizes[0], 24)   # a few more digits

    def test_misuse(self):
        r = run("lr", ["--summary="], input_text="a\n")
        self.assertEqual(r.rc, 1)
        self.assertIn(b"option --summary needs a file name", r.stderr)


class NotStarted(unittest.TestCase):
    """A run that cannot start still replaces the files it was asked to write, so that none is
    left from an earlier run; the input file is never one of them."""

    OLD = '{"end": true, "accepted": true, "errors": 0}\n'

    def test_files_say_the_run_did_not_start(self):
        rows = [  # words after the options, the reason
            (["no-such"], "no-such: No such file or directory"),
            (["dir"], "dir: Is a directory"),
            ([], "--batch needs an input file"),
        ]
        for words, reason in rows:
            with self.subTest(words):
                r = self.start(["--batch", "--trace=t.json", "--html=p.html", "--summary=s.json"] + words)
                self.assertEqual(r.rc, 1, r.describe())
                fatal = "the run did not start: " + reason
                self.assertEqual(read_trace(r), [{"format_version": 1, "end": True, "fatal": fatal, "action": None,
                                                  "comments": [], "output": []}])
                data = page_data(r)[2]
                self.assertEqual((data["steps"], data["end"]["fatal"]), ([], fatal))
                self.assertEqual(json.loads(r.read("s.json"))["fatal"], fatal)

    def test_refused_name_leaves_the_input_and_replaces_the_others(self):
        for refused in ("--trace=in", "--html=in", "--summary=in"):
            with self.subTest(refused):
                names = {"--trace": "t.json", "--html": "p.html", "--summary": "s.json"}
                names[refused.split("=")[0]] = "in"
                args = ["--batch"] + ["%s=%s" % kv for kv in names.items()] + ["in"]
                r = self.start(args)
                self.assertEqual(r.rc, 1, r.describe())
                self.assertEqual(r.read("in"), "a+b\n")
                self.assertIn(b"in: is the input file", r.stderr)
                for option, name in names.items():
                    if name != "in":
                        self.assertNotIn('"accepted": true', r.read(name), option)
                        self.assertIn("the run did not start", r.read(name), option)

    def start(self, args):
        files = {"t.json": self.OLD, "p.html": self.OLD, "s.json": self.OLD, "in": "a+b\n"}
        workdir = tempfile.mkdtemp(prefix="e2e_")
        self.addCleanup(shutil.rmtree, workdir, True)
        os.mkdir(os.path.join(workdir, "dir"))
        return run("lr", args, files=files, workdir=workdir)


if __name__ == "__main__":
    main()
