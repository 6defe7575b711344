"""parsedbg's moves, against two references: bison's own automaton (read from `bison --xml`)
on random sentences of every example grammar, whole and with a token dropped or added, up to
the first error (to the end, through bison's error recovery, for a grammar that uses error);
and lrexpr's trace, on lrexpr's grammar written as a file."""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, run  # noqa: E402

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.environ.get("PD_EXAMPLES") or os.path.join(SRC, "examples")
DEBIAN = "/usr/share/doc/bison/examples/c"
SENTENCES = 12  # random sentences per grammar, each also with a token dropped and one added


def example_grammars():
    """The project's example grammars, the test's (two C grammars among them) and those shipped
    with Debian's bison."""
    found = sorted(os.path.join(EXAMPLES, n) for n in os.listdir(EXAMPLES) if n.endswith(".y"))
    fixtures = os.path.join(SRC, "tests", "fixtures", "grammar")
    if os.path.isdir(fixtures):
        found += sorted(os.path.join(fixtures, n) for n in os.listdir(fixtures) if n.endswith(".y"))
    if os.path.isdir(DEBIAN):
        for d in sorted(os.listdir(DEBIAN)):
            if not os.path.isdir(os.path.join(DEBIAN, d)):
                continue
            for n in sorted(os.listdir(os.path.join(DEBIAN, d))):
                if n.endswith(".y"):
                    found.append(os.path.join(DEBIAN, d, n))
    return found


def without_patterns(text):
    """The grammar as bison reads it: our /pattern/ after a %token name taken out."""
    out = []
    for line in text.splitlines(True):
        if line.lstrip().startswith("%token"):
            line = re.sub(r'(\s)/(?![*/])(?:\\.|\[(?:\\.|[^\]\n])*\]|[^/\n\\\[])+/', r"\1", line)
        out.append(line)
    return "".join(out)


# ---------------------------------------------------------------------------------------------
# bison's automaton
# ---------------------------------------------------------------------------------------------

class Bison:
    """The LALR(1) automaton bison builds, every lookahead listed (no default reductions)."""

    def __init__(self, grammar_text, workdir):
        path = os.path.join(workdir, "stripped.y")
        with open(path, "w", encoding="latin-1") as f:
            f.write(without_patterns(grammar_text))
        xml_path = os.path.join(workdir, "bison.xml")
        report = os.path.join(workdir, "bison.output")
        subprocess.run(["bison", "-Wnone", "-d", "--xml=" + xml_path, "-o", os.path.join(workdir, "out.c"),
                        "--report=state", "--report-file=" + report,
                        "-Dlr.default-reduction=accepting", "-Dlr.keep-unreachable-state=true", path],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # the unsettled conflicts, as the report counts them state by state
        self.unsettled = {"shift/reduce": 0, "reduce/reduce": 0}
        with open(report, encoding="latin-1") as f:
            for line in f:
                if re.match(r"State \d+ conflicts:", line):
                    for n, kind in re.findall(r"(\d+) (shift/reduce|reduce/reduce)", line):
                        self.unsettled[kind] += int(n)
        root = ET.parse(xml_path).getroot()
        self.rules = {}
        for rule in root.iter("rule"):
            rhs = [s.text for s in rule.find("rhs").findall("symbol")]
            self.rules[int(rule.get("number"))] = (rule.find("lhs").text, len(rhs))
        self.end = next(t.get("name") for t in root.iter("terminal") if t.get("symbol-number") == "0")
        self.actions, self.gotos = {}, {}
        self.final = None  # the state of $accept: start $end .
        for state in root.iter("state"):
            n = int(state.get("number"))
            if any(i.get("rule-number") == "0" and i.get("dot") == "2" for i in state.iter("item")):
                self.final = n
            acts, gos = {}, {}
            for t in state.iter("transition"):
                if t.get("type") == "shift":
                    acts[t.get("symbol")] = ("s", int(t.get("state")))
                else:
                    gos[t.get("symbol")] = int(t.get("state"))
            for r in state.iter("reduction"):
                if r.get("enabled") == "true" and r.get("symbol") != "$default":
                    acts[r.get("symbol")] = ("r", int(r.get("rule")))
            self.actions[n], self.gotos[n] = acts, gos

    def ours(self, state):
        """Our number of bison's state: its final state (after $end) is not ours."""
        return state - 1 if self.final is not None and state > self.final else state

    def moves(self, tokens, recover=False):
        """The moves on a token sequence (bison's names, None for the end of input, which
        comes last), as our trace names them, up to the first error or the acceptance; with
        recover, through bison's error recovery to the acceptance or the abort."""
        stack, out, i, status = [0], [], 0, 0
        while True:
            tok = tokens[i] if tokens[i] is not None else self.end
            act = self.actions[stack[-1]].get(tok)
            if act is None:
                if status == 0:
                    out.append(("error", self.ours(stack[-1]), tokens[i]))
                if not recover:
                    return out
                if status == 3:
                    if tokens[i] is None:
                        return out
                    out.append(("discard", tokens[i]))
                    i += 1
                status = 3
                while "error" not in self.actions[stack[-1]] or self.actions[stack[-1]]["error"][0] != "s":
                    if len(stack) == 1:
                        return out
                    out.append(("pop", self.ours(stack.pop())))
                stack.append(self.actions[stack[-1]]["error"][1])
                out.append(("shift", self.ours(stack[-1]), "error"))
                continue
            if act[0] == "s":
                if act[1] == self.final:
                    out.append(("accept",))
                    return out
                stack.append(act[1])
                out.append(("shift", self.ours(act[1]), tok))
                status = max(0, status - 1)
                i += 1
            else:
                lhs, n = self.rules[act[1]]
                out.append(("reduce", act[1]))
                if n:
                    del stack[-n:]
                stack.append(self.gotos[stack[-1]][lhs])
                out.append(("goto", self.ours(stack[-1])))


# ---------------------------------------------------------------------------------------------
# Sentences
# ---------------------------------------------------------------------------------------------

LEXEME_CANDIDATES = ["x", "a", "abc", "foo", "1", "42", "3.5", "0", "_a1", "Ab", "\"s\"", "'c'"]


def lexeme_of(token):
    """How a token of --grammar=json's list is typed, from what it says it matches."""
    m = token["matches"]
    if m.startswith("the word "):
        return m[len("the word "):]
    if m == "a line end":
        return "\n"
    if m.startswith("the character "):
        return m[len("the character "):]
    if m.startswith("the text "):
        return m[len("the text "):]
    if m.startswith("text matching /"):
        pattern = m[len("text matching /"):-1]
        for c in LEXEME_CANDIDATES:
            try:
                if re.fullmatch(pattern, c):
                    return c
            except re.error:
                break
    return None


class Sentences:
    """Random sentences of a grammar, from --grammar=json's productions."""

    def __init__(self, desc, seed):
        self.rng = random.Random(seed)
        self.tokens = {t["name"] for t in desc["tokens"]}
        self.by_lhs = {}
        for p in desc["productions"][1:]:
            self.by_lhs.setdefault(p["left"], []).append(p["right"])
        self.start = desc["productions"][0]["right"][0]
        # the fewest tokens each nonterminal derives, to end deep derivations
        self.cost = {}
        changed = True
        while changed:
            changed = False
            for lhs, rights in self.by_lhs.items():
                for r in rights:
                    c = sum(1 if s in self.tokens else self.cost.get(s, 10 ** 9) for s in r)
                    if c < self.cost.get(lhs, 10 ** 9):
                        self.cost[lhs], changed = c, True

    def variants(self, words, typable):
        """A sentence, then the same with a token dropped (when it has one) and with one of
        typable added, each at a random place."""
        out = [words]
        if words:
            i = self.rng.randrange(len(words))
            out.append(words[:i] + words[i + 1:])
        j = self.rng.randrange(len(words) + 1)
        out.append(words[:j] + [self.rng.choice(typable)] + words[j:])
        return out

    def sentence(self, budget=40):
        out, todo = [], [self.start]
        while todo:
            s = todo.pop()
            if s in self.tokens:
                out.append(s)
                continue
            rights = [r for r in self.by_lhs.get(s, [])
                      if all(x in self.tokens or x in self.cost for x in r)]
            if len(out) + len(todo) > budget:
                rights = [min(rights, key=lambda r: sum(1 if x in self.tokens else self.cost[x] for x in r))]
            todo.extend(reversed(self.rng.choice(rights)))
        return out


def typed(names, lexemes):
    """The input text of a token sequence: lexemes apart by blanks."""
    return " ".join(lexemes[n] for n in names)


def trace_moves(path, recover=False):
    """The moves of a --trace file, in the same form as Bison.moves."""
    out = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            a = json.loads(line).get("action")
            if not a:
                continue
            k = a["kind"]
            token = None if a.get("token") == "_EOI_" else a.get("token")
            if k == "shift":
                out.append(("shift", a["state"], token))
            elif k == "reduce":
                out.append(("reduce", a["production"]))
            elif k == "goto":
                out.append(("goto", a["state"]))
            elif k == "accept":
                out.append(("accept",))
                return out
            elif k == "error":
                out.append(("error", a["state"], token))
                if not recover:
                    return out
            elif k == "pop":
                out.append(("pop", a["state"]))
            elif k == "discard":
                out.append(("discard", token))
    return out


class BisonMoves(unittest.TestCase):
    """Every example grammar: parsedbg's moves are bison's automaton's."""

    def test_random_sentences_and_their_mutations(self):
        if not shutil.which("bison"):
            self.skipTest("bison is not installed")
        grammars = example_grammars()
        self.assertTrue(any(g.startswith(EXAMPLES) for g in grammars), "no example grammar found")
        self.recoveries = 0
        for path in grammars:
            with self.subTest(grammar=os.path.relpath(path, SRC) if path.startswith(SRC) else path):
                self.check_grammar(path)
        self.assertGreater(self.recoveries, 0, "no sentence went through a recovery with error")

    def check_grammar(self, path):
        with open(path, encoding="latin-1") as f:
            text = f.read()
        work = tempfile.mkdtemp(prefix="pdmoves_")
        self.addCleanup(shutil.rmtree, work, True)
        bison = Bison(text, work)
        r = run("pd", ["--grammar=json", "g.y"], files={"g.y": text})
        self.assertEqual(r.rc, 0, r.describe())
        desc = json.loads(r.stdout)
        self.assertEqual(desc["unsettled"], bison.unsettled)
        # every entry's reason is the item behind that entry
        for st in desc["table"]["states"]:
            for tok, entry in st["actions"].items():
                reason = st["reasons"].get(tok)
                self.assertIsNotNone(reason, "state %d on %s" % (st["state"], tok))
                if entry[0] == "r" or entry == "acc":
                    self.assertEqual(reason["production"], 0 if entry == "acc" else int(entry[1:]),
                                     "state %d on %s" % (st["state"], tok))
        lexemes = {t["name"]: lexeme_of(t) for t in desc["tokens"]}
        gen = Sentences(desc, seed=len(text))
        typable = [n for n, lx in lexemes.items() if lx is not None]
        # with error in a rule, recovery is yacc's: compared to the end; else to the first error
        recover = any("error" in p["right"] for p in desc["productions"])
        checked = 0
        for k in range(SENTENCES):
            words = gen.sentence()
            if any(lexemes.get(w) is None for w in words):
                continue  # a token this test cannot type (a pattern no candidate matches)
            for v in gen.variants(words, typable):
                want = bison.moves(v + [None], recover=recover)
                r = run("pd", ["--batch", "--trace", "t.jsonl", "g.y"],
                        files={"g.y": text}, input_text=typed(v, lexemes))
                self.assertIn(r.rc, (0, 1, 3), r.describe())
                got = trace_moves(r.path("t.jsonl"), recover=recover)
                self.assertEqual(got, want, "input %r" % typed(v, lexemes))
                self.recoveries += any(m[0] == "shift" and m[2] == "error" for m in want)
                checked += 1
        self.assertGreater(checked, 0, "no sentence of %s could be typed" % path)


# ---------------------------------------------------------------------------------------------
# lrexpr
# ---------------------------------------------------------------------------------------------

LREXPR_GRAMMAR = os.path.join(EXAMPLES, "expr.y")


def lr_moves(r):
    """Shifts (token), reductions (production) and the acceptance of a trace, in order."""
    out = []
    with open(r.path("t.jsonl"), encoding="latin-1") as f:
        for line in f:
            a = json.loads(line)["action"]
            if a and a["kind"] in ("shift", "reduce", "accept", "error", "pop", "discard", "recover"):
                out.append((a["kind"], a.get("token"), a.get("production")))
    return out


class LrexprMoves(unittest.TestCase):
    """lrexpr's grammar as a file: parsedbg shifts and reduces as lrexpr does."""

    def same(self, text):
        lr = run("lr", ["--batch", "--trace", "t.jsonl"], input_text=text)
        pd = run("pd", ["--batch", "--trace", "t.jsonl", LREXPR_GRAMMAR], input_text=text)
        self.assertEqual(lr.rc, pd.rc, pd.describe())
        self.assertEqual(lr_moves(pd), lr_moves(lr), "input %r" % text)

    def test_worked_inputs(self):
        for text in ["a+b*3\n", "a+*b\n", "(a+b)*c\n", "a b\n", "((1)\n", ""]:
            with self.subTest(input=text):
                self.same(text)

    def test_random_inputs(self):
        rng = random.Random(29)
        pieces = ["a", "bc", "7", "42", "+", "*", "(", ")", " "]
        for k in range(25):
            text = "".join(rng.choice(pieces) for _ in range(rng.randrange(1, 16))) + "\n"
            with self.subTest(input=text):
                self.same(text)


if __name__ == "__main__":
    main()
