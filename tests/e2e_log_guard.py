#!/usr/bin/env python3
"""The logs of seeded random inputs, in every log setting, against fixed hashes.

The inputs come from the generator below (seeded, so every run makes the same bytes): about
1 MB of expressions or statements with white space, characters that start no token, deep
parentheses and a few syntax errors. Each row runs one program noninteractively with one log
setting and compares the log's SHA-256 and size with the row's fixture, so any change of a
byte in the log, however it was made faster, fails here. Stack pictures repeat the stack at
every step, so their rows take the input's first part only.

The fixtures were made by the programs as they were before their logging was made faster:
  LREXPR=... LLEXPR=... tests/e2e_log_guard.py --print-fixtures
prints the table below for the programs named.
"""
import hashlib
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2elib  # noqa: E402

INPUT_BYTES = 1 << 20        # code and comment rows
PICTURE_BYTES = 96 * 1024    # rows with stack pictures

# Log settings: the answers of the log set-up after n and Enter (the name "log"): comments,
# pictures, then for pictures horizontal, then the SYMBOL, PARSE and VALUE rows.
#            name                     answers   input
SETTINGS = [
    ("code",                          b"nn",     INPUT_BYTES),
    ("comments",                      b"yn",     INPUT_BYTES),
    ("vertical",                      b"yyn",    PICTURE_BYTES),
    ("vertical_no_comments",          b"nyn",    PICTURE_BYTES),
    ("horizontal",                    b"yyyyyy", PICTURE_BYTES),
    ("horizontal_no_comments",        b"nyyyyy", PICTURE_BYTES),
    ("horizontal_symbol_parse",       b"yyyyyn", PICTURE_BYTES),
    ("horizontal_symbol_value",       b"yyyyny", PICTURE_BYTES),
    ("horizontal_parse_value",        b"yyynyy", PICTURE_BYTES),
    ("horizontal_symbol",             b"yyyynn", PICTURE_BYTES),
    ("horizontal_parse",              b"yyynyn", PICTURE_BYTES),
    ("horizontal_value",              b"yyynny", PICTURE_BYTES),
    ("horizontal_no_rows",            b"yyynnn", PICTURE_BYTES),
]

# (program, setting) -> (log bytes, SHA-256 of the log).
FIXTURES = {
    ('lr', 'code'):                      (4412568, "d73cd787048021087031fe06b6dd718347ba65ec3fff0577d5a15a7887a3194e"),
    ('lr', 'comments'):                  (37442502, "71e65c569b538817ae0bd4e03a12282e60617519e4ed5a783c10970101b566ca"),
    ('lr', 'vertical'):                  (24053157, "5f838e62c262b6f9ee5122f4e036c4e0a496733bc4542b3e6d7cbc1977c3bb8d"),
    ('lr', 'vertical_no_comments'):      (20955791, "475d9ffc167ce2f05dcb9200c8fb0612cb40ad0f27e7eb833a14dc40a478b37f"),
    ('lr', 'horizontal'):                (15383285, "4a566c06a1559c58c089890142a2fa5157b08bbf2abc76f6a924d4e9e71c62f5"),
    ('lr', 'horizontal_no_comments'):    (12285919, "9fba424c96ce639e4e14b60526bc8869eeb5007e29dc47b7a362305f0d96de1b"),
    ('lr', 'horizontal_symbol_parse'):   (9169623, "df8b9ebc77cb2ae15eda6f7f81cf77e72a5a01fe3325edc4363e9e68f08adf14"),
    ('lr', 'horizontal_symbol_value'):   (11425427, "27faacbc3393af5ff49bb02f182bfc17d207436e17e765455199139a811770ce"),
    ('lr', 'horizontal_parse_value'):    (11425427, "681ad4ca33a8ff4825e7529487f9046cd682b4d5c8c017328d285e2fce1eda5f"),
    ('lr', 'horizontal_symbol'):         (6339667, "a33bf0b2c06e170f504876e0048539b9f62045839bf70a26f467a651d8801508"),
    ('lr', 'horizontal_parse'):          (6195545, "eaf6ddc1599574f19cd29ad3038112fd1837f1f7e7ea933b63943a0f98ecd046"),
    ('lr', 'horizontal_value'):          (7467569, "4abf787013e72a65184c2a09a606be85cc07ba2e17c217d7254ded6696f5133a"),
    ('lr', 'horizontal_no_rows'):        (3509711, "433a92df6ca409feb98b6639476dead6dc4eab59b771094ec7ac8d31bec9cb2e"),
    ('ll', 'code'):                      (3467647, "3770aa4fc74825a2a4c4de51ef9b789446684fde9fb45f0a2cd143fbf763c608"),
    ('ll', 'comments'):                  (63486616, "812e9e5441ec0a8875529c6ee66d95c52b95ad2b80600f7bc6d7b3eb43d26f81"),
    ('ll', 'vertical'):                  (131660687, "4661bdeed3f6b7c353cf2c6229687a15ab7334b0a766f961bf3fd7090f3c344a"),
    ('ll', 'vertical_no_comments'):      (126020957, "73547b4936dd4c56b4ab6cb265a60ccc09ee9720d1b997cb2e20f5fdaab56bdd"),
    ('ll', 'horizontal'):                (85571500, "7612af3437a2c545ca185918f9de40110406aaa3d1a9ad7ea12b414799f6a99a"),
    ('ll', 'horizontal_no_comments'):    (79931770, "8ffc6047f10549c61a4cb5eb6c656953eadb572fbaaeeb0a0286c09653b567e9"),
    ('ll', 'horizontal_symbol_parse'):   (43104145, "f0b6df53bee62a64fce8748e207825337ec7955bb316be1d0cabfdb51b6eab01"),
    ('ll', 'horizontal_symbol_value'):   (59044743, "429cd76c3ce13e18b796b510f85058003d733ef70ab66b5acbb5173bfaaa75cb"),
    ('ll', 'horizontal_parse_value'):    (58997563, "5bb8e6d61475962f24133ad3f836efe12f98186871ad6d288da62566e2949b2b"),
    ('ll', 'horizontal_symbol'):         (24547687, "74d52be96ddfb89a1c79a3443498caae644818239a95d113a683d4d2d8d8c043"),
    ('ll', 'horizontal_parse'):          (21339048, "cdc429073c21acb38f8ccd662a8b2c85acf99a1a21235760497e9fd586856e4e"),
    ('ll', 'horizontal_value'):          (32494396, "ebd9be03a91280a43a3a3d88388829b654f71fa2fcbf1dc30cdc0b6f547e3bd9"),
    ('ll', 'horizontal_no_rows'):        (5991229, "04e322d5575a7e360d57c04364162fd0fd6cb4cdb317654f874e65e0193613d6"),
}


# ---------------------------------------------------------------------------------------------
# The generator.
# ---------------------------------------------------------------------------------------------

class Gen:
    """Random token lists of one program (lr: one expression; ll: statements ended by ';').
    Parentheses nest deep but inside the stacks, and no expression needs more temporaries
    than the program has: an operator chain holds its left operand's temporary while the
    right one is computed."""

    def __init__(self, kind, seed):
        self.kind = kind
        self.r = random.Random(seed)
        self.temps = 8 if kind == "lr" else 10
        self.max_parens = 14 if kind == "lr" else 9  # lrexpr's stack holds 64, llexpr's 128

    def leaf(self):
        r = self.r
        if r.random() < 0.6:  # identifiers: letters, and in llexpr underscores too
            letters = "abcdefghijklmnopqrstuvwxyz" + ("_" if self.kind == "ll" else "")
            return "".join(r.choice(letters) for _ in range(r.randint(1, 8)))
        return "".join(r.choice("0123456789") for _ in range(r.randint(1, 6)))

    def chain(self, parens, op, sub):
        """(tokens, temporaries needed) of sub op sub op ..."""
        n = self.r.choice([1, 1, 2, 2, 3] if parens < 3 else [1, 1, 1, 2])
        toks, need = sub(parens)
        for _ in range(n - 1):
            t, k = sub(parens)
            toks += [op] + t
            need = max(need, k + 1)
        return toks, need

    def expr(self, parens):
        return self.chain(parens, "+", self.term)

    def term(self, parens):
        return self.chain(parens, "*", self.factor)

    def factor(self, parens):
        if parens < self.max_parens and self.r.random() < 0.3:
            t, k = self.expr(parens + 1)
            return ["("] + t + [")"], k
        return [self.leaf()], 1

    def one(self):
        while True:
            toks, need = self.expr(0)
            if need <= self.temps - 2:  # lrexpr's chain holds one more
                return toks

    def sep(self):
        r = self.r
        x = r.random()
        if x < 0.5:
            return ""
        if x < 0.8:
            return " " * r.randint(1, 3)
        if x < 0.9:
            return "\n"
        if x < 0.96:
            return "\t"
        return r.choice("ABXYZ#" if self.kind == "lr" else "ABXYZ#.-")

    def render(self, toks):
        return "".join(self.sep() + t for t in toks)


# Syntax errors at the end, where the recovery can't cut the rest of the input short: an
# operator doubled, a parenthesis missing, one too many.
ERROR_TAILS = {
    "lr": "+ a * + b + (c + d * e + f)) + g + 12\n",
    "ll": "a + * b;\n(c + d * e;\nf);\ng * 7;\n",
}


def body(kind, nbytes, seed=12):
    """About nbytes of input for kind ("lr" or "ll"), without errors; a list of its pieces."""
    g = Gen(kind, seed)
    parts, size = [], 0
    while size < nbytes:
        if kind == "lr":
            text = ("+" if parts else "") + g.render(g.one())
        else:
            text = g.render(g.one() + [";"]) + g.r.choice(["\n", " ", ""])
        parts.append(text)
        size += len(text)
    return parts


# ---------------------------------------------------------------------------------------------
# Runs and the test.
# ---------------------------------------------------------------------------------------------

INPUTS = {}


def input_for(kind, nbytes):
    """The input for kind: the pieces of the generated body up to nbytes (all of them for
    INPUT_BYTES), then the errors."""
    key = (kind, nbytes)
    if key not in INPUTS:
        parts = PIECES.setdefault(kind, body(kind, INPUT_BYTES))
        text, size = [], 0
        for p in parts:
            if size >= nbytes:
                break
            text.append(p)
            size += len(p)
        INPUTS[key] = "".join(text) + ERROR_TAILS[kind]
    return INPUTS[key]


PIECES = {}


def log_of(kind, answers, nbytes):
    """(status, log bytes, SHA-256) of one noninteractive run with that log setting."""
    r = e2elib.run(kind, keys=b"n" + e2elib.ENTER + answers,
                   input_text=input_for(kind, nbytes), timeout=300)
    digest = hashlib.sha256()
    size = 0
    with open(r.path("log"), "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
            size += len(block)
    os.remove(r.path("log"))
    return r.rc, size, digest.hexdigest()


class LogGuard(unittest.TestCase):
    def test_logs_match_fixtures(self):
        for kind in ("lr", "ll"):
            for name, answers, nbytes in SETTINGS:
                with self.subTest(program=kind, setting=name):
                    rc, size, digest = log_of(kind, answers, nbytes)
                    self.assertEqual(rc, 0)
                    self.assertEqual((size, digest), FIXTURES[(kind, name)])

    def test_nothing_logged_runs_to_the_end(self):
        # N: the log detached; the run still ends normally and leaves no log behind.
        for kind in ("lr", "ll"):
            with self.subTest(program=kind):
                r = e2elib.run(kind, keys=b"N", input_text=input_for(kind, INPUT_BYTES),
                               timeout=300)
                self.assertEqual(r.rc, 0, r.describe())
                self.assertFalse(r.exists("log"))

    def test_inputs_hold_errors_and_depth(self):
        # The inputs reach error recovery and deep stacks, so those logs are guarded too.
        for kind in ("lr", "ll"):
            with self.subTest(program=kind):
                text = input_for(kind, PICTURE_BYTES)
                r = e2elib.run(kind, keys=b"n" + e2elib.ENTER + b"yn", input_text=text,
                               timeout=300)
                self.assertIn("ERROR, line", r.read())
                self.assertGreater(max_nesting(text), 8)


def max_nesting(text):
    depth = deepest = 0
    for c in text:
        if c == "(":
            depth += 1
            deepest = max(deepest, depth)
        elif c == ")":
            depth -= 1
    return deepest


def print_fixtures():
    print("FIXTURES = {")
    for kind in ("lr", "ll"):
        for name, answers, nbytes in SETTINGS:
            rc, size, digest = log_of(kind, answers, nbytes)
            assert rc == 0, (kind, name, rc)
            print("    %-36s (%d, \"%s\")," % ("(%r, %r):" % (kind, name), size, digest))
    print("}")


if __name__ == "__main__":
    if sys.argv[1:] == ["--print-fixtures"]:
        print_fixtures()
    else:
        e2elib.main()
