"""Run data for the step-through page, made without the programs.

A small model of lrexpr's single-step run (tables, pause points, comments, code lines and the
parse tree) builds the object that the program places in its page, so the page can be tested
and looked at on its own. fill() puts such an object into the template as the program does.
"""
import json
import re

TOKENS = ["_EOI_", "ID", "NUM", "PLUS", "STAR", "LP", "RP"]
PRODUCTIONS = [("s", ["e"]), ("e", ["e", "PLUS", "e"]), ("e", ["e", "STAR", "e"]),
               ("e", ["LP", "e", "RP"]), ("e", ["NUM"]), ("e", ["ID"])]
ROW_A = {"LP": "s3", "NUM": "s2", "ID": "s1"}
ACTIONS = [ROW_A, {t: "r5" for t in ("RP", "STAR", "PLUS", "_EOI_")},
           {t: "r4" for t in ("RP", "STAR", "PLUS", "_EOI_")}, ROW_A,
           {"_EOI_": "acc", "STAR": "s7", "PLUS": "s6"}, {"RP": "s8", "STAR": "s7", "PLUS": "s6"},
           ROW_A, ROW_A, {t: "r3" for t in ("RP", "STAR", "PLUS", "_EOI_")},
           {"RP": "r1", "_EOI_": "r1", "STAR": "s7", "PLUS": "r1"},
           {t: "r2" for t in ("RP", "STAR", "PLUS", "_EOI_")}]
GOTOS = {0: 4, 3: 5, 6: 9, 7: 10}
LEXEMES = [("ID", r"[a-z]+"), ("NUM", r"[0-9]+"), ("PLUS", r"\+"), ("STAR", r"\*"),
           ("LP", r"\("), ("RP", r"\)")]


def grammar():
    """The --grammar=json object of lrexpr."""
    return {
        "productions": [{"number": n, "left": l, "right": r}
                        for n, (l, r) in enumerate(PRODUCTIONS)],
        "tokens": [{"name": "_EOI_", "number": 0, "matches": "end of input"}] +
                  [{"name": t, "number": i + 1, "matches": m} for i, (t, m) in enumerate(LEXEMES)],
        "table": {"states": [{"state": s, "actions": dict(a),
                              "gotos": {"e": GOTOS[s]} if s in GOTOS else {}}
                             for s, a in enumerate(ACTIONS)]},
    }


def tokens(text):
    """(name, lexeme, offset, line) for each token, then _EOI_; other characters are skipped."""
    pat = re.compile("|".join("(?P<%s>%s)" % p for p in LEXEMES))
    out, i, line = [], 0, 1
    while i < len(text):
        m = pat.match(text, i)
        if m:
            out.append((m.lastgroup, m.group(), i, line))
            i = m.end()
        else:
            line += text[i] == "\n"
            i += 1
    return out + [("_EOI_", "", len(text), line)]


class Run:
    """Collects pause points of a run, the lines written between them and the tree."""

    def __init__(self, text):
        self.text, self.steps, self.tree = text, [], []
        self.comments, self.output = [], []
        self.stack, self.nodes = [], []     # items {state, symbol, value}; their tree nodes
        self.look = None                    # (name, lexeme, offset, line)

    def pause(self, op, cell=None, production=None):
        self.steps.append({
            "step": len(self.steps) + 1, "op": op, "line": self.look[3] if self.look else 0,
            "lookahead": {"token": self.look[0], "lexeme": self.look[1]} if self.look else None,
            "production": production, "stack": [dict(i) for i in self.stack],
            "comments": self.comments, "output": self.output,
            "pos": [self.look[2], len(self.look[1])] if self.look else None, "cell": cell})
        self.comments, self.output = [], []

    def node(self, symbol, text):
        self.tree.append({"id": len(self.tree), "symbol": symbol, "text": text,
                          "born": len(self.steps) + 1, "parent": None, "adopted": None})
        return len(self.tree) - 1


def lr_run(text):
    """The run data of lrexpr on text in single-step mode, to the end of the parse."""
    run, toks = Run(text), tokens(text)
    run.pause("init")
    run.stack.append({"state": 0, "symbol": "$", "value": "<empty>"})
    run.nodes.append(None)
    run.comments.append("Shift start state")
    run.pause("show_stacks")
    run.output += ["public word t0, t1, t2, t3;", "public word t4, t5, t6, t7;"]
    temps, k = 0, 0

    def fetch():
        nonlocal k
        if run.look:
            run.comments.append("Advance past %s" % run.look[0])
        run.look = toks[k]
        k += 1
        run.comments.append("Read %s <%s>" % run.look[:2])
        run.pause("next_token", {"state": run.stack[-1]["state"], "token": run.look[0]})

    fetch()
    prev = None
    while True:
        state = run.stack[-1]["state"]
        act = ACTIONS[state].get(run.look[0])
        if act is None:
            raise ValueError("the model only runs accepted inputs")
        if act[0] == "s":
            run.comments.append("Shift %s (%s)" % (run.look[0], act[1:]))
            run.stack.append({"state": int(act[1:]), "symbol": run.look[0], "value": "<empty>"})
            run.nodes.append(run.node(run.look[0], run.look[1]))
            prev = run.look[1]
            run.pause("show_stacks")
            fetch()
            continue
        p = 0 if act == "acc" else int(act[1:])
        left, right = PRODUCTIONS[p]
        n = len(right)
        run.comments.append("Reduce by (%d) %s->%s" % (p, left, " ".join(right)))
        vals = [i["value"] for i in run.stack[-n:]]
        value = vals[0]
        if p == 0:
            run.comments += ["Production 0: no action", "Accept"]
            break
        if p in (4, 5):
            value = "t%d" % temps
            temps += 1
            run.output.append("%s = %s%s" % (value, "_" if p == 5 else "", prev))
        elif p in (1, 2):
            run.output.append("%s %s= %s" % (vals[0], "+*"[p - 1], vals[2]))
            temps -= 1
        else:
            value = vals[1]
        handle = run.nodes[-n:]
        del run.stack[-n:], run.nodes[-n:]
        run.comments.append("    pop %d item%s" % (n, "" if n == 1 else "s"))
        goto = GOTOS[run.stack[-1]["state"]]
        run.pause("show_stacks", {"state": run.stack[-1]["state"], "nonterminal": left})
        run.comments.append("    push %s (%d)" % (left, goto))
        run.stack.append({"state": goto, "symbol": left, "value": value})
        parent = run.node(left, None)
        for c in handle:
            run.tree[c]["parent"], run.tree[c]["adopted"] = parent, run.tree[parent]["born"]
        run.nodes.append(parent)
        run.pause("show_stacks", {"state": goto, "token": run.look[0]})
    end = {"end": True, "accepted": True, "errors": 0,
           "comments": run.comments, "output": run.output}
    return {"program": "lrexpr", "input": text, "grammar": grammar(), "steps": run.steps,
            "end": end, "tree": run.tree}


def fill(template, data):
    """The page with the run data in place of its marker, as the program writes it: every "<"
    as \\u003c, so that no text of the run can end the script element or start a comment in it."""
    assert template.count("@RUN_DATA@") == 1
    return template.replace("@RUN_DATA@", json.dumps(data).replace("<", "\\u003c"))


if __name__ == "__main__":
    import sys
    page = open(sys.argv[1]).read()
    sys.stdout.write(fill(page, lr_run(sys.argv[2] if len(sys.argv) > 2 else "a+b*3\n")))
