"""parsedbg --ll, the top-down mode: nullable, FIRST, FOLLOW, the LL(1) table, its conflicts
and the left recursion of a table of grammars against this test's own textbook computation; the
moves of --trace on random sentences of LL(1) grammars against its own LL(1) simulation;
llexpr's grammar written as a file (examples/llexpr.y) against llexpr itself: the same table and
the same expansions and matches on the same input, errors and recovery included; and the worked
example of examples/list.y written out by hand (tests/fixtures/pd_ll_worked_trace.txt) on the
screen at every pause, in the trace's stacks, in the page's data and under --check."""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import Model, main, run, worked_trace  # noqa: E402
from e2e_parsedbg_moves import (EXAMPLES, Sentences, example_grammars, lexeme_of, typed,  # noqa: E402
                                without_patterns)

LLEXPR_GRAMMAR = os.path.join(EXAMPLES, "llexpr.y")
LIST_GRAMMAR = os.path.join(EXAMPLES, "list.y")
LIST_INPUT = os.path.join(EXAMPLES, "list.in")
PROMPT = b"Enter command (space to continue, ? for list): "
END = "_EOI_"

# Small grammars of each kind, by name: LL(1) ones, left-recursive ones, ε-heavy ones.
GRAMMARS = {
    "statements": """%token ID NUM IF THEN ELSE END ASSIGN SEMI
%%
prog : stmts ;
stmts : stmt SEMI stmts | %empty ;
stmt : ID ASSIGN expr | IF expr THEN stmts rest ;
rest : ELSE stmts END | END ;
expr : ID | NUM ;
""",
    "lists": """%token '[' ']' ',' NUM
%%
value : '[' items ']' | NUM ;
items : value more | %empty ;
more : ',' value more | %empty ;
""",
    "direct": """%token ID PLUS TIMES
%%
e : e PLUS t | t ;
t : t TIMES f | f ;
f : ID ;
""",
    "indirect": """%token x y z
%%
a : b x | z ;
b : a y | c b | %empty ;
c : %empty | y ;
""",
    "nullable_chain": """%token x y z w
%%
s : a b c w | a ;
a : b c | x | %empty ;
b : c | y | %empty ;
c : z | %empty ;
""",
    "two_empty": """%token x y
%%
s : a y | x ;
a : %empty | b ;
b : %empty | x ;
""",
    "cycle": """%token x
%%
a : b | x ;
b : a ;
""",
}

# LL(1) grammars whose sentences are compared with the test's own simulation.
LL1 = ["statements", "lists"]


def lexeme(token):
    """How a token is typed; a pattern's punctuation too (llexpr's tokens)."""
    found = lexeme_of(token)
    if found is None and token["matches"].startswith("text matching /"):
        pattern = token["matches"][len("text matching /"):-1]
        found = next((c for c in "+*();" if re.fullmatch(pattern, c)), None)
    return found


def describe(text):
    r = run("pd", ["--ll", "--grammar=json", "g.y"], files={"g.y": text})
    assert r.rc == 0, r.describe()
    return json.loads(r.stdout), r.stderr.decode("latin-1")


# ---------------------------------------------------------------------------------------------
# The textbook definitions
# ---------------------------------------------------------------------------------------------

class Textbook:
    """Nullable, FIRST, FOLLOW and the LL(1) table of the productions of --grammar=json."""

    def __init__(self, desc):
        self.tokens = {t["name"] for t in desc["tokens"]}
        self.prods = [(p["left"], p["right"]) for p in desc["productions"]]
        self.nts = []
        for lhs, _ in self.prods:
            if lhs not in self.nts:
                self.nts.append(lhs)
        self.nullable = set()
        self.first = {n: set() for n in self.nts}
        changed = True
        while changed:
            changed = False
            for lhs, rhs in self.prods:
                f, null = self.first_of(rhs)
                if not f <= self.first[lhs]:
                    self.first[lhs] |= f
                    changed = True
                if null and lhs not in self.nullable:
                    self.nullable.add(lhs)
                    changed = True
        self.follow = {n: set() for n in self.nts}
        self.follow[self.prods[0][0]].add(END)  # $accept: the whole input
        changed = True
        while changed:
            changed = False
            for lhs, rhs in self.prods:
                for i, x in enumerate(rhs):
                    if x in self.tokens:
                        continue
                    f, null = self.first_of(rhs[i + 1:])
                    if null:
                        f = f | self.follow[lhs]
                    if not f <= self.follow[x]:
                        self.follow[x] |= f
                        changed = True
        # every cell's claims, in production order: (production, "first" or "follow")
        self.cells = {}
        for p, (lhs, rhs) in enumerate(self.prods):
            f, null = self.first_of(rhs)
            for t in sorted(f):
                self.cells.setdefault((lhs, t), []).append((p, "first"))
            if null:
                for t in sorted(self.follow[lhs] - f):
                    self.cells.setdefault((lhs, t), []).append((p, "follow"))
        for claims in self.cells.values():
            claims.sort()

    def first_of(self, symbols):
        out = set()
        for x in symbols:
            if x in self.tokens:
                out.add(x)
                return out, False
            out |= self.first[x]
            if x not in self.nullable:
                return out, False
        return out, True

    def table(self):
        out = {n: {} for n in self.nts}
        for (n, t), claims in self.cells.items():
            out[n][t] = claims[0][0]
        return out

    def conflicts(self):
        out = []
        for (n, t), claims in self.cells.items():
            if len(claims) > 1:
                kind = "first/first" if all(w == "first" for _, w in claims) else "first/follow"
                out.append((n, t, tuple(p for p, _ in claims), kind, claims[0][0]))
        return sorted(out)

    def left_edges(self):
        """a -> b when b begins a production of a after nullable symbols only."""
        edges = {n: set() for n in self.nts}
        for lhs, rhs in self.prods:
            for x in rhs:
                if x in self.tokens:
                    break
                edges[lhs].add(x)
                if x not in self.nullable:
                    break
        return edges

    def reaches(self):
        edges = self.left_edges()
        reach = {}
        for a in self.nts:
            seen, todo = set(), [a]
            while todo:
                for y in edges[todo.pop()]:
                    if y not in seen:
                        seen.add(y)
                        todo.append(y)
            reach[a] = seen
        return reach


class Facts(unittest.TestCase):
    """Every grammar's sets, table and conflicts are the textbook's."""

    def check(self, desc):
        book = Textbook(desc)
        self.assertEqual(desc["kind"], "top-down")
        self.assertEqual({n: set(v) for n, v in desc["first"].items()}, book.first)
        self.assertEqual({n: set(v) for n, v in desc["follow"].items()}, book.follow)
        self.assertEqual(set(desc["nullable"]), book.nullable)
        self.assertEqual(desc["table"], book.table())
        for (n, t), claims in book.cells.items():
            self.assertEqual(desc["reasons"][n][t], claims[0][1], "%s on %s" % (n, t))
        got = sorted((c["nonterminal"], c["token"], tuple(c["productions"]), c["kind"], c["chosen"])
                     for c in desc["conflicts"])
        self.assertEqual(got, book.conflicts())
        # each cycle named is one, and names every nonterminal that is left-recursive
        edges, reach = book.left_edges(), book.reaches()
        for cycle in desc["left_recursion"]:
            for i, a in enumerate(cycle):
                self.assertIn(cycle[(i + 1) % len(cycle)], edges[a], "cycle %r" % cycle)
        recursive = {a for a in book.nts if a in reach[a]}
        named = set()
        for cycle in desc["left_recursion"]:
            named |= {a for a in recursive if a in reach[cycle[0]] and cycle[0] in reach[a]}
        self.assertEqual(named, recursive)

    def test_small_grammars(self):
        for name, text in GRAMMARS.items():
            with self.subTest(grammar=name):
                desc, _ = describe(text)
                self.check(desc)
                self.assertEqual(desc["conflicts"] == [] and desc["left_recursion"] == [], name in LL1)

    def test_examples_bison_examples_and_the_c_grammars(self):
        grammars = example_grammars()
        self.assertTrue(any("c11" in g or "ansi_c" in g for g in grammars), "no C grammar found")
        for path in grammars:
            with self.subTest(grammar=path):
                with open(path, encoding="latin-1") as f:
                    desc, _ = describe(f.read())
                self.check(desc)

    def test_a_name_that_is_not_utf8(self):
        """A Latin-1 character literal in a conflict's reason and a cycle: the JSON is still made."""
        desc, err = describe("%%\ns : s '\xe9' | 'x' ;\n")
        self.assertEqual(desc["left_recursion"], [["s"]])
        self.assertEqual([c["productions"] for c in desc["conflicts"]], [[1, 2]])
        self.assertIn("left recursion: s -> s '\xe9'", err)

    def test_reasons_in_words(self):
        """The conflicts and the cycles as standard error and the JSON tell them."""
        desc, err = describe(GRAMMARS["direct"])
        self.assertEqual(desc["left_recursion"], [["e"], ["t"]])
        self.assertEqual(desc["conflicts"][0], {
            "nonterminal": "e", "token": "ID", "productions": [1, 2], "kind": "first/first", "chosen": 1,
            "reason": "both (1) and (2) can begin with ID: FIRST(e PLUS t) and FIRST(t) both hold ID"})
        self.assertIn("g.y: left recursion: e -> e PLUS t\n", err)
        self.assertIn("g.y: not LL(1): 2 conflicts, 2 left recursions\n", err)
        desc, err = describe(GRAMMARS["indirect"])
        self.assertEqual(desc["left_recursion"], [["a", "b"], ["b"]])  # b -> c b, c nullable
        self.assertIn("g.y: left recursion: a -> b x, b -> a y\n", err)
        by_cell = {(c["nonterminal"], c["token"]): c for c in desc["conflicts"]}
        self.assertEqual(by_cell[("b", "x")]["reason"],
                         "both (3) and (4) can begin with x: FIRST(a y) and FIRST(c b) both hold x; "
                         "(5) is empty and x is in FOLLOW(b), but (3) can begin with x")
        self.assertEqual(by_cell[("b", "x")]["productions"], [3, 4, 5])
        self.assertEqual(by_cell[("b", "x")]["kind"], "first/follow")
        desc, _ = describe(GRAMMARS["two_empty"])
        by_cell = {(c["nonterminal"], c["token"]): c for c in desc["conflicts"]}
        self.assertEqual(by_cell[("a", "y")]["reason"], "both (3) and (4) can be empty and y is in FOLLOW(a)")
        desc, err = describe(GRAMMARS["statements"])
        self.assertEqual((desc["conflicts"], desc["left_recursion"]), ([], []))
        self.assertEqual(err, "")


# ---------------------------------------------------------------------------------------------
# Moves
# ---------------------------------------------------------------------------------------------

def simulate(book, start, words):
    """The moves of the textbook LL(1) driver on a token sequence, up to the first error."""
    table = book.table()
    stack, i, out = [start], 0, []
    words = words + [END]
    while stack:
        top = stack.pop()
        if top in book.tokens:
            if top != words[i]:
                out.append(("error", words[i]))
                return out
            out.append(("match", top))
            i += 1
            continue
        p = table[top].get(words[i])
        if p is None:
            out.append(("error", words[i]))
            return out
        out.append(("expand", p, words[i]))
        stack.extend(reversed(book.prods[p][1]))
    out.append(("accept",) if words[i] == END else ("error", words[i]))
    return out


def trace_moves(path):
    """expand, match, error and accept moves of a --trace file, up to the first error."""
    out = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            a = json.loads(line).get("action")
            if not a:
                continue
            if a["kind"] == "expand":
                out.append(("expand", a["production"], a["token"]))
            elif a["kind"] == "match":
                out.append(("match", a["token"]))
            elif a["kind"] in ("error", "accept"):
                out.append((a["kind"],) + ((a["token"],) if a["kind"] == "error" else ()))
                return out
    return out


class SimulatedMoves(unittest.TestCase):
    """Random sentences of LL(1) grammars, whole and with a token dropped or added: the trace's
    moves are the textbook driver's."""

    def test_random_sentences(self):
        for name in LL1 + ["llexpr"]:
            text = GRAMMARS[name] if name in GRAMMARS else open(LLEXPR_GRAMMAR, encoding="latin-1").read()
            with self.subTest(grammar=name):
                desc, _ = describe(text)
                book = Textbook(desc)
                lexemes = {t["name"]: lexeme(t) for t in desc["tokens"]}
                gen = Sentences(desc, seed=len(text))
                typable = [n for n, lx in lexemes.items() if lx is not None]
                errors = 0
                for k in range(10):
                    words = gen.sentence()
                    for v in gen.variants(words, typable):
                        want = simulate(book, gen.start, v)
                        r = run("pd", ["--ll", "--batch", "--trace", "t.jsonl", "g.y"], files={"g.y": text},
                                input_text=typed(v, lexemes))
                        self.assertEqual(r.rc == 0, want[-1] == ("accept",), r.describe())
                        self.assertEqual(trace_moves(r.path("t.jsonl")), want, "input %r" % typed(v, lexemes))
                        errors += want[-1][0] == "error"
                self.assertGreater(errors, 0, "no sentence had an error")

    def test_left_recursion_ends_on_stack_overflow(self):
        for name, words in (("direct", "ID PLUS ID"), ("indirect", "x"), ("cycle", "x")):
            with self.subTest(grammar=name):
                r = run("pd", ["--ll", "--batch", "g.y"], files={"g.y": GRAMMARS[name]}, input_text=words + "\n",
                        timeout=60)
                self.assertEqual(r.rc, 1, r.describe())
                self.assertTrue(r.stderr.endswith(b"Stack overflow\n"), r.describe())

    def test_input_left_after_the_start_symbol(self):
        r = run("pd", ["--ll", "--batch", "--trace", "t.jsonl", "g.y"], files={"g.y": GRAMMARS["lists"]},
                input_text="NUM NUM\n")
        self.assertNotEqual(r.rc, 0, r.describe())
        self.assertIn(b"Unexpected NUM\n", r.stderr)
        self.assertEqual(trace_moves(r.path("t.jsonl")), [("expand", 2, "NUM"), ("match", "NUM"), ("error", "NUM")])


# ---------------------------------------------------------------------------------------------
# llexpr
# ---------------------------------------------------------------------------------------------

def llexpr_name(name):
    """llexpr's name of a symbol of examples/llexpr.y."""
    return name.replace("_tail", "'") if name else name


def ll_moves(r, ours):
    """Every move of a trace but the action symbols' (the file has none), in llexpr's names
    and production numbers (ours are one more: production 0 is $accept -> stmt)."""
    out = []
    with open(r.path("t.jsonl"), encoding="latin-1") as f:
        for line in f:
            a = json.loads(line)["action"]
            if not a or a["kind"] == "action" or (a.get("symbol") or "").startswith("{"):
                continue
            p = a.get("production")
            if ours and p is not None:
                p -= 1
            out.append((a["kind"], a.get("token"), p, llexpr_name(a.get("symbol")) if ours else a.get("symbol")))
    return out


class Llexpr(unittest.TestCase):
    """llexpr's grammar as a file: the same table, the same moves."""

    def test_the_same_table(self):
        ll = json.loads(run("ll", ["--grammar=json"]).stdout)
        pd, err = describe(open(LLEXPR_GRAMMAR, encoding="latin-1").read())
        self.assertEqual(err, "")
        ours = {llexpr_name(n): {t: p - 1 for t, p in row.items()} for n, row in pd["table"].items() if n != "$accept"}
        self.assertEqual(ours, ll["table"])
        for key in ("first", "follow"):
            self.assertEqual({llexpr_name(n): v for n, v in pd[key].items() if n != "$accept"}, ll[key])
        self.assertEqual(sorted(llexpr_name(n) for n in pd["nullable"] if n != "$accept"), sorted(ll["nullable"]))

    def same(self, text):
        ll = run("ll", ["--batch", "--trace", "t.jsonl"], input_text=text)
        pd = run("pd", ["--ll", "--batch", "--trace", "t.jsonl", LLEXPR_GRAMMAR], input_text=text)
        self.assertEqual(pd.rc, ll.rc, pd.describe())
        self.assertEqual(ll_moves(pd, True), ll_moves(ll, False), "input %r" % text)
        # the messages, but the lexemes an error names: llexpr's actions move yytext
        strip = [line for line in ll.stderr.splitlines() if not line.startswith(b"ERROR, line")]
        self.assertEqual([line for line in pd.stderr.splitlines() if not line.startswith(b"ERROR, line")], strip)

    def test_worked_inputs(self):
        for text in ["a+b*3;\n", "1+2*(a+b);\nx;\n", "", "1+;\n", "1 2;\n", "(1;\n", ")\n", "a+b", "*;a;\n"]:
            with self.subTest(input=text):
                self.same(text)

    def test_random_inputs(self):
        rng = random.Random(30)
        pieces = ["a", "bc", "7", "42", "+", "*", "(", ")", ";", " "]
        for k in range(25):
            text = "".join(rng.choice(pieces) for _ in range(rng.randrange(1, 20))) + ";\n"
            with self.subTest(input=text):
                self.same(text)


# ---------------------------------------------------------------------------------------------
# The worked example
# ---------------------------------------------------------------------------------------------

WORKED = worked_trace("pd_ll_worked_trace.txt")


def replay(model, numbers, stop_after=None):
    """The worked example fed into a model of the screen: each push and pop one pause, each
    pushed item's value the lexeme of the lookahead then (the start symbol's empty)."""
    lexeme = ""
    for _channel, text, _stack in WORKED:
        if stop_after is not None and model.pauses > stop_after:
            return model
        if text.startswith("Read "):
            name, lexeme = text[5:].split(" <", 1)
            lexeme = lexeme[:-1]
            model.read(name, lexeme)
            continue
        if text.startswith("Advance past "):
            continue  # written by the token fetch that follows
        model.comment(text + "\n")
        if text.startswith("push "):
            model.items.append((numbers[text[5:]], text[5:], lexeme))
            model.show(1)
        elif text.startswith("pop "):
            model.items.pop()
            model.show(1)
    return model


class WorkedExample(unittest.TestCase):
    """[1,2] on examples/list.y, as written out by hand."""

    @classmethod
    def setUpClass(cls):
        desc, _ = describe(open(LIST_GRAMMAR, encoding="latin-1").read())
        cls.numbers = {t["name"]: t["number"] for t in desc["tokens"]}
        cls.numbers.update({n: len(desc["tokens"]) + k for k, n in enumerate(desc["table"])})
        with open(LIST_INPUT, encoding="latin-1") as f:
            cls.input = f.read()

    def test_screen_at_every_pause(self):
        total = replay(Model(), self.numbers).pauses
        for keys in range(0, total + 1):
            with self.subTest(spaces=keys):
                r = run("pd", ["--ll", LIST_GRAMMAR], keys=b" " * keys, input_text=self.input)
                self.assertEqual(r.rc, 0, r.describe())
                want = replay(Model(), self.numbers, stop_after=keys).screen(prompt=b"" if keys >= total else PROMPT)
                self.assertEqual([list(r.screen.chars(row)) for row in range(25)], want)

    def test_stacks_after_each_row(self):
        r = run("pd", ["--ll", "--batch", "--trace", "t.jsonl", LIST_GRAMMAR], input_text=self.input)
        self.assertEqual(r.rc, 0, r.describe())
        rows = []
        with open(r.path("t.jsonl"), encoding="latin-1") as f:
            for line in f:
                o = json.loads(line)
                for c in o.get("comments", []):
                    rows.append((c, " ".join(i["symbol"] for i in o.get("stack", []))))  # bottom first
        self.assertEqual([c for c, _ in rows], [text for _, text, _ in WORKED])
        for (text, stack), (_, _, want) in zip(rows, WORKED):
            if want:
                self.assertEqual(stack, want, text)

    def test_page_data(self):
        r = run("pd", ["--ll", "--batch", "--html", "p.html", LIST_GRAMMAR], input_text=self.input)
        self.assertEqual(r.rc, 0, r.describe())
        data = json.loads(re.search(r'<script id="run-data" type="application/json">(.*?)</script>',
                                    r.read("p.html"), re.S).group(1))
        comments = []
        for step in data["steps"] + [data["end"]]:
            comments += step["comments"]
        self.assertEqual(comments, [text for _, text, _ in WORKED])
        self.assertTrue(data["end"]["accepted"])
        self.assertEqual(data["grammar"]["kind"], "top-down")
        self.assertEqual(data["grammar"]["table"]["more"], {"','": 5, "']'": 6})
        root = [n for n in data["tree"] if n.get("parent") is None]
        self.assertEqual([n["symbol"] for n in root], ["value"])

    def test_check(self):
        table = LIST_INPUT + ".check"
        r = run("pd", ["--ll", "--check", table, LIST_GRAMMAR], input_text=self.input)
        self.assertEqual((r.rc, r.stdout), (0, b"all rows agree\n"), r.describe())
        with open(table, encoding="utf-8") as f:
            text = f.read()
        wrong = text.replace("| expand 5", "| expand 6")
        self.assertNotEqual(wrong, text)
        r = run("pd", ["--ll", "--check", "t.txt", LIST_GRAMMAR], input_text=self.input, files={"t.txt": wrong})
        self.assertEqual(r.rc, 4, r.describe())
        self.assertIn(b"row 6: you expanded by (6) more -> \xce\xb5, but more on ',' expands by (5)", r.stdout)


# ---------------------------------------------------------------------------------------------
# --rewrite
# ---------------------------------------------------------------------------------------------

# (name, grammar text or example file, whether the result is LL(1)); the statements' grammar
# has %nonassoc operators, whose chains (a < b < c) its productions derive and its parser
# rejects: only the rewrite's sentences are read by the original there.
REWRITES = [
    ("the expression grammar", os.path.join(EXAMPLES, "expr.y"), True),
    ("left-recursive layers", GRAMMARS["direct"], True),
    ("the dangling else", os.path.join(EXAMPLES, "dangling_else.y"), False),
    ("indirect", "%token x y z\n%%\na : b x | z ;\nb : a y | %empty ;\n", True),
    ("indirect, one way only", "%token x y z\n%%\na : b x ;\nb : a y | z ;\n", True),
    ("common prefixes", """%token ID NUM
%%
s : ID '(' args ')' | ID '=' e | ID ;
args : e | e ',' args ;
e : ID | NUM | '(' e ')' ;
""", True),
    ("statements", os.path.join(EXAMPLES, "stmts.y"), False),
]


class Rewrite(unittest.TestCase):
    """The rewritten grammar loads (here and in bison), the expected ones are LL(1), and each
    grammar accepts the other's random sentences."""

    def accepts(self, args, grammar, desc, words):
        lexemes = {t["name"]: lexeme(t) for t in desc["tokens"]}
        r = run("pd", args + ["--batch", "g.y"], files={"g.y": grammar}, input_text=typed(words, lexemes) + "\n")
        return r.rc == 0, r

    def test_rewrites(self):
        for name, source, ll1 in REWRITES:
            with self.subTest(grammar=name):
                text = open(source, encoding="latin-1").read() if source.endswith(".y") else source
                r = run("pd", ["--rewrite", "g.y"], files={"g.y": text})
                self.assertEqual(r.rc, 0, r.describe())
                out = r.stdout.decode("latin-1")
                first = out.splitlines()[0]
                self.assertTrue(first.startswith("/* g.y rewritten toward LL(1): "), first)
                self.assertEqual(first.endswith(": LL(1) now */"), ll1, first)
                self.assertGreater(out.count("/*"), 1, "no step told")
                desc, _ = describe(out)  # it loads
                self.assertEqual(desc["conflicts"] == [] and desc["left_recursion"] == [], ll1)
                if not ll1:
                    self.assertIn("not LL(1) yet: %d conflict" % len(desc["conflicts"]), first)
                if shutil.which("bison"):
                    work = r.dir
                    with open(os.path.join(work, "b.y"), "w", encoding="latin-1") as f:
                        f.write(without_patterns(out))
                    b = subprocess.run(["bison", "-o", os.path.join(work, "b.c"), os.path.join(work, "b.y")],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    self.assertEqual(b.returncode, 0, b.stderr)
                old, _ = describe(text)
                # sentences of the original, read top-down by the rewrite; the rewrite's, read
                # bottom-up by the original
                ways = [(old, out, ["--ll"], desc), (desc, text, [], old)]
                if "%nonassoc" in text:
                    ways = ways[1:]
                for maker, reader, args, read_desc in ways:
                    gen = Sentences(maker, seed=len(text))
                    typable = {t["name"] for t in read_desc["tokens"] if lexeme(t) is not None}
                    checked = 0
                    for k in range(12):
                        words = gen.sentence(budget=25)
                        if not set(words) <= typable:
                            continue  # error, which no input types
                        ok, run_ = self.accepts(args, reader, read_desc, words)
                        self.assertTrue(ok, "%r: %s" % (words, run_.describe()))
                        checked += 1
                    self.assertGreater(checked, 5)

    def test_usage(self):
        r = run("pd", ["--help"])
        self.assertEqual(r.rc, 0, r.describe())
        self.assertIn(b"      --ll              parse top-down with the grammar's LL(1) table\n", r.stdout)
        self.assertIn(b"      --rewrite         print the grammar transformed toward LL(1), and stop\n", r.stdout)
        r = run("pd", ["--ll", "--grammar", "--state", "1", "g.y"], files={"g.y": GRAMMARS["lists"]})
        self.assertEqual((r.rc, r.stdout), (1, b""), r.describe())
        self.assertEqual(r.stderr, b"parsedbg: option --state works only without --ll (try --help)\n")

    def test_no_grammar_to_change(self):
        r = run("pd", ["--rewrite", "g.y"], files={"g.y": GRAMMARS["lists"]})
        self.assertEqual(r.rc, 0, r.describe())
        self.assertTrue(r.stdout.startswith(b"/* g.y rewritten toward LL(1): LL(1) now */\n"
                                            b"/* nothing to do: no precedence layers, left recursion or common prefixes */\n"))

    def test_refusals(self):
        r = run("pd", ["--rewrite", "g.y"], files={"g.y": "%token NUM\n%%\ns : NUM x ;\n"})
        self.assertEqual((r.rc, r.stdout), (1, b""), r.describe())
        self.assertRegex(r.stderr, rb"^g\.y:3:9: error: ")
        r = run("pd", ["--rewrite", "g.y", "in"], files={"g.y": GRAMMARS["lists"], "in": "NUM\n"})
        self.assertEqual((r.rc, r.stdout), (1, b""), r.describe())
        self.assertEqual(r.stderr, b"parsedbg: option --rewrite takes GRAMMAR alone (try --help)\n")


if __name__ == "__main__":
    main()
