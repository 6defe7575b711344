"""--grammar's facts behind every table entry: lrexpr's LR(0) items with LALR(1) lookaheads, the
item behind each entry and the settled conflicts; llexpr's nullable, FIRST, FOLLOW and the reason
of each entry. The expected sets are worked out by hand below from the two grammars; the tables
are then rebuilt from the program's facts alone and compared, entry by entry, with the tables
the parsers run on (the "table" part, which is read from the parsers' own tables)."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import main, run  # noqa: E402

# ---------------------------------------------------------------------------------------------
# lrexpr, by hand. Productions: 0 s -> e, 1 e -> e PLUS e, 2 e -> e STAR e, 3 e -> LP e RP,
# 4 e -> NUM, 5 e -> ID. Items are written "left -> right with a dot"; kernel items carry a "*".
#
# State 0's closure starts from s -> . e [$]; the e items there are followed by $ (after s's e),
# PLUS and STAR (after the inner e of e PLUS e and e STAR e). Inside parentheses (state 3) an e
# is followed by RP, PLUS or STAR; state 3 is entered from 0, 3, 6 and 7, so its kernel gathers
# every lookahead. After an operator (states 6, 7) the right operand's items take the lookaheads
# of the whole item, which come to $ PLUS STAR RP once merged over all paths.
# ---------------------------------------------------------------------------------------------

EOI, PLUS, STAR, RP = "_EOI_", "PLUS", "STAR", "RP"
E_FOLLOW = {EOI, PLUS, STAR, RP}
E_ITEMS = ["e -> . e PLUS e", "e -> . e STAR e", "e -> . LP e RP", "e -> . NUM", "e -> . ID"]


def closure_items(lookaheads):
    return {i: set(lookaheads) for i in E_ITEMS}


LR_ITEMS = {
    0: {"* s -> . e": {EOI}, **closure_items({EOI, PLUS, STAR})},
    1: {"* e -> ID .": E_FOLLOW},
    2: {"* e -> NUM .": E_FOLLOW},
    3: {"* e -> LP . e RP": E_FOLLOW, **closure_items({RP, PLUS, STAR})},
    4: {"* s -> e .": {EOI}, "* e -> e . PLUS e": {EOI, PLUS, STAR},
        "* e -> e . STAR e": {EOI, PLUS, STAR}},
    5: {"* e -> LP e . RP": E_FOLLOW, "* e -> e . PLUS e": {RP, PLUS, STAR},
        "* e -> e . STAR e": {RP, PLUS, STAR}},
    6: {"* e -> e PLUS . e": E_FOLLOW, **closure_items(E_FOLLOW)},
    7: {"* e -> e STAR . e": E_FOLLOW, **closure_items(E_FOLLOW)},
    8: {"* e -> LP e RP .": E_FOLLOW},
    9: {"* e -> e PLUS e .": E_FOLLOW, "* e -> e . PLUS e": E_FOLLOW,
        "* e -> e . STAR e": E_FOLLOW},
    10: {"* e -> e STAR e .": E_FOLLOW, "* e -> e . PLUS e": E_FOLLOW,
         "* e -> e . STAR e": E_FOLLOW},
}

# Where a shift and a reduction both apply: * binds tighter than +, both group to the left.
LR_CONFLICTS = {
    9: [{"token": "PLUS", "shift": 6, "reduce": 1, "chosen": "reduce", "rule": "associativity"},
        {"token": "STAR", "shift": 7, "reduce": 1, "chosen": "shift", "rule": "precedence"}],
    10: [{"token": "PLUS", "shift": 6, "reduce": 2, "chosen": "reduce", "rule": "precedence"},
         {"token": "STAR", "shift": 7, "reduce": 2, "chosen": "reduce", "rule": "associativity"}],
}

# ---------------------------------------------------------------------------------------------
# llexpr, by hand. stmt, expr' and term' have empty right sides; action symbols derive the
# empty string, so FIRST(stmt -> {0} expr ...) is FIRST(expr). FOLLOW: stmt ends the input and
# ends itself; expr is followed by {1} SEMI (so SEMI) and by RP; expr' ends expr; term is
# followed by FIRST(expr') = PLUS and, as expr' is nullable, by FOLLOW(expr); term' ends term;
# factor is followed by {5} term' (TIMES) and, as term' is nullable, by FOLLOW(term).
# ---------------------------------------------------------------------------------------------

LL_NULLABLE = {"stmt", "expr'", "term'"}
LL_FIRST = {"stmt": {"NUM_OR_ID", "LP"}, "expr": {"NUM_OR_ID", "LP"}, "term": {"NUM_OR_ID", "LP"},
            "expr'": {"PLUS"}, "factor": {"NUM_OR_ID", "LP"}, "term'": {"TIMES"}}
LL_FOLLOW = {"stmt": {EOI}, "expr": {"RP", "SEMI"}, "expr'": {"RP", "SEMI"},
             "term": {"PLUS", "RP", "SEMI"}, "term'": {"PLUS", "RP", "SEMI"},
             "factor": {"TIMES", "PLUS", "RP", "SEMI"}}


def grammar(prog):
    r = run(prog, ["--grammar=json"])
    assert r.rc == 0, r.describe()
    return json.loads(r.stdout)


def item_text(g, item):
    p = g["productions"][item["production"]]
    right = list(p["right"])
    right.insert(item["dot"], ".")
    return ("* " if item["kernel"] else "") + p["left"] + " -> " + " ".join(right)


class LrFacts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.g = grammar("lr")
        cls.states = {s["state"]: s for s in cls.g["table"]["states"]}

    def test_items_and_lookaheads_of_every_state(self):
        self.assertEqual(sorted(self.states), sorted(LR_ITEMS))
        for n, want in LR_ITEMS.items():
            got = {item_text(self.g, i): set(i["lookaheads"]) for i in self.states[n]["items"]}
            self.assertEqual(got, want, "state %d" % n)
            self.assertEqual(len(self.states[n]["items"]), len(want), "state %d repeats an item" % n)

    def test_conflicts_named_where_settled(self):
        for n, s in self.states.items():
            self.assertEqual(s["conflicts"], LR_CONFLICTS.get(n, []), "state %d" % n)

    def test_tables_rebuilt_from_the_facts(self):
        """Every action and goto of every state, from the items, lookaheads and conflicts only."""
        g = self.g
        prods = g["productions"]
        kernels = {}    # frozen kernel -> state
        for n, s in self.states.items():
            kernels[frozenset((i["production"], i["dot"]) for i in s["items"] if i["kernel"])] = n
        for n, s in self.states.items():
            actions, gotos = {}, {}
            for i in s["items"]:
                right = prods[i["production"]]["right"]
                if i["dot"] < len(right):
                    x = right[i["dot"]]
                    moved = frozenset((j["production"], j["dot"] + 1) for j in s["items"]
                                      if j["dot"] < len(prods[j["production"]]["right"])
                                      and prods[j["production"]]["right"][j["dot"]] == x)
                    self.assertIn(moved, kernels, "state %d on %s goes to no state" % (n, x))
                    if x in [t["name"] for t in g["tokens"]]:
                        actions.setdefault(x, set()).add("s%d" % kernels[moved])
                    else:
                        gotos[x] = kernels[moved]
                else:
                    for t in i["lookaheads"]:
                        actions.setdefault(t, set()).add(
                            "acc" if i["production"] == 0 else "r%d" % i["production"])
            for c in s["conflicts"]:
                both = {"s%d" % c["shift"], "r%d" % c["reduce"]}
                self.assertEqual(actions[c["token"]], both, "state %d %s" % (n, c["token"]))
                actions[c["token"]] = {"s%d" % c["shift"] if c["chosen"] == "shift"
                                       else "r%d" % c["reduce"]}
            for t, entries in actions.items():
                self.assertEqual(len(entries), 1, "state %d %s: unsettled %s" % (n, t, entries))
            rebuilt = {t: e.pop() for t, e in actions.items()}
            self.assertEqual(rebuilt, s["actions"], "state %d" % n)
            self.assertEqual(gotos, s["gotos"], "state %d" % n)

    def test_reasons_name_the_item_behind_each_entry(self):
        prods = self.g["productions"]
        for n, s in self.states.items():
            self.assertEqual(set(s["reasons"]), set(s["actions"]) | set(s["gotos"]), "state %d" % n)
            items = {(i["production"], i["dot"]): i for i in s["items"]}
            for sym, why in s["reasons"].items():
                item = items[(why["production"], why["dot"])]
                right = prods[why["production"]]["right"]
                entry = s["actions"].get(sym, s["gotos"].get(sym))
                if isinstance(entry, int) or entry.startswith("s"):
                    self.assertEqual(right[why["dot"]], sym, "state %d %s" % (n, sym))
                else:
                    self.assertEqual(why["dot"], len(right), "state %d %s" % (n, sym))
                    self.assertIn(sym, item["lookaheads"], "state %d %s" % (n, sym))
                    self.assertEqual(entry, "acc" if why["production"] == 0
                                     else "r%d" % why["production"])

    def test_text_form(self):
        r = run("lr", ["--grammar"])
        self.assertEqual(r.rc, 0, r.describe())
        text = r.stdout.decode()
        self.assertRegex(text, r"state 9\n(.*\n)*? +\* +e -> e PLUS e \. +\[_EOI_ PLUS STAR RP\]")
        self.assertIn("STAR   s7  e -> e . STAR e", text)
        self.assertIn("conflict on STAR: shift 7 or reduce by 1: shift, STAR binds tighter than PLUS",
                      text)
        self.assertIn("conflict on PLUS: shift 6 or reduce by 1: reduce, PLUS is left-associative",
                      text)


class LlFacts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.g = grammar("ll")

    def test_first_follow_nullable(self):
        g = self.g
        self.assertEqual(set(g["nullable"]), LL_NULLABLE)
        self.assertEqual({k: set(v) for k, v in g["first"].items()}, LL_FIRST)
        self.assertEqual({k: set(v) for k, v in g["follow"].items()}, LL_FOLLOW)

    def test_table_rebuilt_from_the_facts(self):
        """Each production's entries: FIRST of its right side, and FOLLOW of its left side when
        the right side is nullable; every entry with its reason."""
        g = self.g
        tokens = {t["name"] for t in g["tokens"]}
        table = {n: {} for n in g["table"]}
        reasons = {n: {} for n in g["table"]}
        for p in g["productions"]:
            first, nullable = set(), True
            for sym in p["right"]:
                if sym in tokens:
                    first.add(sym)
                    nullable = False
                elif sym in g["first"]:
                    first |= set(g["first"][sym])
                    nullable = sym in g["nullable"]
                else:
                    continue    # an action symbol
                if not nullable:
                    break
            picks = [(t, "first") for t in first]
            if nullable:
                picks += [(t, "follow") for t in g["follow"][p["left"]]]
            for t, why in picks:
                self.assertNotIn(t, table[p["left"]], "two productions for %s %s" % (p["left"], t))
                table[p["left"]][t] = p["number"]
                reasons[p["left"]][t] = why
        self.assertEqual(table, g["table"])
        self.assertEqual(reasons, g["reasons"])

    def test_text_form(self):
        r = run("ll", ["--grammar"])
        self.assertEqual(r.rc, 0, r.describe())
        text = r.stdout.decode()
        self.assertRegex(text, r"(?m)^  factor +no +NUM_OR_ID LP +PLUS TIMES RP SEMI$")
        self.assertRegex(text, "(?m)^  term' +RP +7 +follow +term' -> \u03b5$")
        self.assertRegex(text, r"(?m)^  stmt +LP +1 +first +stmt -> \{0\} expr \{1\} SEMI stmt$")


if __name__ == "__main__":
    main()
