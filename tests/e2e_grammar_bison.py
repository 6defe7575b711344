"""The grammar module's LALR(1) tables against bison's, grammar by grammar: Debian's bison
examples, the C grammars, the project's examples and the conflict fixtures. bison writes its
automaton as XML with every lookahead listed (-Dlr.default-reduction=accepting) and no state
dropped (-Dlr.keep-unreachable-state=true); tests/tools/grammar_dump writes ours as JSON. States
are mapped by their kernels, and the numbers must agree too (bison's final state, which we do
not have, aside). Per state: the action on every token, the gotos, the conflicts settled by
precedence with their choice, the unsettled ones and what they keep; over the grammar: the
rules, the counts of unsettled conflicts, and the lookaheads of every reduction. Random grammars
(precedence of every kind, %prec, empty rules, mid-rule actions) are compared the same way."""
import glob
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
from e2elib import main  # noqa: E402

SRC = os.environ.get("TEST_SRC_DIR", os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(SRC)
DUMP = os.path.join(os.environ.get("TEST_BIN_DIR", ""), "grammar_dump")


def grammars():
    """Every grammar compared: (name, path)."""
    paths = sorted(glob.glob("/usr/share/doc/bison/examples/c/*/*.y"))
    paths += sorted(glob.glob(os.path.join(SRC, "fixtures", "grammar", "*.y")))
    paths += sorted(glob.glob(os.path.join(ROOT, "examples", "*.y")))
    return [(os.path.relpath(p, "/") if p.startswith("/usr") else os.path.relpath(p, ROOT), p)
            for p in paths]


def without_patterns(text):
    """The file as bison takes it: our /pattern/ after a token declaration removed. Only the
    declarations (before the first %%) can hold one; a '/' starting a comment stays."""
    head, sep, rest = text.partition("\n%%")
    head = re.sub(r"(?m)^(%token\b.*?)\s/(?![/*])(?:\\.|\[(?:\\.|[^\]])*\]|[^/\n])*/", r"\1", head)
    while True:  # several patterns on one line
        stripped = re.sub(r"(?m)^(%token\b.*?)\s/(?![/*])(?:\\.|\[(?:\\.|[^\]])*\]|[^/\n])*/", r"\1", head)
        if stripped == head:
            break
        head = stripped
    return head + sep + rest


def bison_report(path, workdir):
    """bison's automaton, as parsed XML, and its standard error."""
    with open(path, encoding="latin-1") as f:
        text = without_patterns(f.read())
    copy = os.path.join(workdir, os.path.basename(path))
    with open(copy, "w", encoding="latin-1") as f:
        f.write(text)
    xml = os.path.join(workdir, "report.xml")
    proc = subprocess.run(["bison", "--xml=" + xml, "-o", os.path.join(workdir, "out.c"),
                           "--header=" + os.path.join(workdir, "out.h"),
                           "-Dlr.default-reduction=accepting", "-Dlr.keep-unreachable-state=true",
                           copy], stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=workdir,
                          timeout=120)
    if proc.returncode != 0:
        raise AssertionError("bison rejects %s: %s" % (path, proc.stderr.decode("latin-1")))
    return ET.parse(xml).getroot(), proc.stderr.decode("latin-1")


def ours(path):
    proc = subprocess.run([DUMP, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    data = json.loads(proc.stdout)
    if proc.returncode != 0:
        raise AssertionError("grammar_dump %s: status %d, %r" % (path, proc.returncode, data["diagnostics"]))
    return data


def bison_rules(root):
    rules = []
    for rule in root.iter("rule"):
        lhs = rule.find("lhs").text
        rhs = [s.text for s in rule.find("rhs").findall("symbol")]
        rules.append((int(rule.get("number")), lhs, rhs, rule.get("usefulness")))
    return sorted(rules)


def bison_states(root):
    """Per state: kernel, shifts and gotos, errors, reductions (token, rule, enabled), settled
    conflicts (rule, token, type), and each reduction's lookaheads."""
    states = {}
    for st in root.find("automaton").findall("state"):
        n = int(st.get("number"))
        items = [(int(i.get("rule-number")), int(i.get("dot"))) for i in st.find("itemset").findall("item")]
        kernel = frozenset((r, d) for r, d in items if d > 0 or r == 0)
        actions = st.find("actions")
        trans = [(t.get("type"), t.get("symbol"), int(t.get("state")))
                 for t in actions.find("transitions").findall("transition")]
        errors = [e.get("symbol") for e in actions.find("errors").findall("error")]
        reds = [(r.get("symbol"), r.get("rule"), r.get("enabled") == "true")
                for r in actions.find("reductions").findall("reduction")]
        solved = [(int(r.get("rule")), r.get("symbol"), r.get("type"))
                  for r in st.find("solved-conflicts").findall("resolution")]
        las = {}
        for i in st.find("itemset").findall("item"):
            la = i.find("lookaheads")
            if la is not None:
                las[int(i.get("rule-number"))] = {s.text for s in la.findall("symbol")}
        states[n] = dict(kernel=kernel, trans=trans, errors=errors, reds=reds, solved=solved, las=las)
    return states


def bison_counts(states):
    """Unsettled conflicts as bison counts them: a shift/reduce per token with a shift and a
    reduction, a reduce/reduce per reduction after the first on a token."""
    sr = rr = 0
    for st in states.values():
        shifted = {sym for kind, sym, _ in st["trans"] if kind == "shift"}
        per_token = {}
        for sym, _, _ in st["reds"]:
            per_token[sym] = per_token.get(sym, 0) + 1
        for sym, count in per_token.items():
            if sym == "$default":
                continue
            sr += sym in shifted
            rr += count - 1
    return sr, rr


def random_grammar(rng):
    """A small grammar: a few named and character tokens, some of them in precedence
    declarations of every kind, nonterminals with one to three alternatives of up to four
    symbols, now and then empty, with a mid-rule action or with %prec."""
    named = ["T%d" % i for i in range(rng.randint(1, 4))]
    chars = ["'%s'" % c for c in rng.sample("+-*/<>", rng.randint(0, 3))]
    tokens = named + chars
    nts = ["n%d" % i for i in range(rng.randint(1, 5))]
    lines = ["%token " + " ".join(named)]
    pool = tokens[:]
    rng.shuffle(pool)
    with_prec = []
    for _ in range(rng.randint(0, 3)):
        if not pool:
            break
        k = rng.randint(1, min(2, len(pool)))
        group, pool = pool[:k], pool[k:]
        with_prec += group
        lines.append(rng.choice(["%left", "%right", "%nonassoc", "%precedence"]) + " " + " ".join(group))
    lines.append("%%")
    for nt in nts:
        alts = []
        for _ in range(rng.randint(1, 3)):
            syms = [rng.choice(tokens + nts) for _ in range(rng.randint(0, 4))]
            if len(syms) > 1 and rng.random() < 0.2:
                syms.insert(rng.randint(0, len(syms) - 1), "{ f(); }")
            alt = " ".join(syms) if syms else rng.choice(["", "%empty"])
            if with_prec and rng.random() < 0.15:
                alt += " %prec " + rng.choice(with_prec)
            alts.append(alt)
        lines.append("%s : %s ;" % (nt, " | ".join(alts)))
    return "\n".join(lines) + "\n"


class AgreesWithBison(unittest.TestCase):
    def setUp(self):
        if shutil.which("bison") is None:
            self.skipTest("bison is not installed")
        self.workdir = tempfile.mkdtemp(prefix="e2e_bison_")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def compare(self, path):
        root, stderr = bison_report(path, self.workdir)
        mine = ours(path)
        # Rules: the same, in the same order ($accept's $end aside).
        rules = bison_rules(root)
        self.assertEqual(len(rules), len(mine["productions"]))
        for (n, lhs, rhs, useful), p in zip(rules, mine["productions"]):
            mine_rhs = p["rhs"] + ([mine["symbols"][0]] if n == 0 else [])
            self.assertEqual((lhs, rhs), (p["lhs"], mine_rhs), "rule %d" % n)
            self.assertEqual(useful != "useless-in-grammar", p["useful"], "rule %d usefulness" % n)

        states = bison_states(root)
        final = mine["bison_final"]
        self.assertEqual(states[final]["kernel"], frozenset({(0, 2)}), "bison's final state")
        self.assertEqual(len(mine["states"]), len(states) - 1, "number of states")

        def number(b):  # bison's state number -> ours
            return b if b < final else b - 1

        kernels = {}
        for i, st in enumerate(mine["states"]):
            kernels[frozenset((it["production"], it["dot"]) for it in st["items"] if it["kernel"])] = i
        for b, bst in states.items():
            if b == final:
                continue
            with self.subTest(state=b):
                i = kernels.get(bst["kernel"])
                self.assertEqual(i, number(b), "state with bison's kernel %s" % sorted(bst["kernel"]))
                self.compare_state(mine["productions"], bst, mine["states"][i], number, final)
        self.assertEqual(bison_counts(states), (mine["shift_reduce"], mine["reduce_reduce"]))
        for kind, n in (("shift/reduce", mine["shift_reduce"]), ("reduce/reduce", mine["reduce_reduce"])):
            said = re.search(r"warning: (\d+) %s conflicts?" % kind, stderr)
            if said:  # bison is silent when %expect says the number
                self.assertEqual(int(said.group(1)), n, kind)

    def compare_state(self, productions, bst, st, number, final):
        expected = {}
        for kind, sym, to in bst["trans"]:
            if kind == "shift":
                expected[sym] = ["a", 0] if to == final else ["s", number(to)]
        for sym, rule, enabled in bst["reds"]:
            if enabled and sym not in expected:
                expected[sym] = ["r", int(rule)]
        got = {sym: e[:2] for sym, e in st["actions"].items()}
        self.assertEqual(got, expected, "actions")
        gotos = {sym: number(to) for kind, sym, to in bst["trans"] if kind == "goto"}
        self.assertEqual(st["gotos"], gotos, "gotos")

        chosen = {"s": "shift", "r": "reduce", "error": "error"}
        settled = sorted((c["production"], c["token"], chosen[c["chosen"]])
                         for c in st["conflicts"] if c["rule"] != "default")
        self.assertEqual(settled, sorted(bst["solved"]), "conflicts settled by precedence")
        # Unsettled: every reduction bison lists as disabled is a dropped one of ours; on a token
        # that %nonassoc made an error every reduction is disabled, and ours keep none either.
        dropped = sorted((sym, int(rule)) for sym, rule, enabled in bst["reds"]
                         if not enabled and sym not in bst["errors"])
        mine = sorted((c["token"], c["dropped"] if c["kind"] == "reduce/reduce" else c["production"])
                      for c in st["conflicts"] if c["rule"] == "default" and c["token"] not in bst["errors"])
        for c in st["conflicts"]:
            if c["token"] in bst["errors"] and c["rule"] == "default":
                self.assertEqual(c["chosen"], "error", "a conflict on a token %nonassoc made an error")
        self.assertEqual(mine, dropped, "unsettled conflicts")
        # Lookaheads of each reduction: bison's, plus what precedence took away from it.
        for it in st["items"]:
            p = it["production"]
            if p == 0 or it["dot"] != len(productions[p]["rhs"]):
                continue
            taken = {tok for rule, tok, kind in bst["solved"] if rule == p and kind != "reduce"}
            self.assertEqual(set(it["lookaheads"]), bst["las"].get(p, set()) | taken, "lookaheads of %d" % p)

    def test_random_grammars(self):
        rng = random.Random(29)
        compared = 0
        for n in range(60):
            text = random_grammar(rng)
            path = os.path.join(self.workdir, "random%d.y" % n)
            with open(path, "w") as f:
                f.write(text)
            with self.subTest(grammar=n, text=text):
                status = subprocess.run([DUMP, path], stdout=subprocess.PIPE, timeout=120).returncode
                if status != 0:
                    # Ours refuses only what derives nothing, which bison drops with a warning.
                    proc = subprocess.run(["bison", "-o", os.path.join(self.workdir, "r.c"), path],
                                          stderr=subprocess.PIPE, timeout=120)
                    said = proc.stderr.decode("latin-1")
                    self.assertTrue("useless in grammar" in said or "does not derive" in said, said)
                    continue
                self.compare(path)
                compared += 1
        self.assertGreaterEqual(compared, 30)

    def test_every_grammar(self):
        cases = grammars()
        # Debian images without /usr/share/doc lack the examples: the rest still runs.
        self.assertGreaterEqual(len(cases), 3)
        for name, path in cases:
            with self.subTest(grammar=name):
                self.compare(path)


if __name__ == "__main__":
    main()
