"""The step-through page in headless Chromium: what it shows at linked steps, compared with the
run it was made from, its keys, its predict mode, and that it reaches for nothing outside."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.join(HERE, "web")
sys.path.insert(0, WEB)
from fixture import fill, lr_run  # noqa: E402

TEMPLATE = os.path.join(HERE, "..", "debug", "page.html")
SCRATCH = tempfile.mkdtemp(prefix="web_")


def drive(page, visits):
    """Opens page at each visit's address in Chromium, presses its keys; the driver's report."""
    plan = os.path.join(SCRATCH, "plan.json")
    with open(plan, "w") as f:
        json.dump({"page": page, "visits": visits}, f)
    p = subprocess.run(["node", os.path.join(WEB, "drive.js"), plan], capture_output=True,
                       text=True, timeout=120)
    if p.returncode:
        raise AssertionError("page driver failed:\n" + p.stderr)
    return json.loads(p.stdout)


def fixture_page(name, text):
    """A page filled with the modelled run of lrexpr on text: (page path, run data)."""
    data = lr_run(text)
    with open(TEMPLATE) as f:
        html = fill(f.read(), data)
    path = os.path.join(SCRATCH, name + ".html")
    with open(path, "w") as f:
        f.write(html)
    return path, data


def expected(data, k):
    """What view k of the page must show, from the run's steps (the last view is the end)."""
    steps = data["steps"]
    shown = steps[:k] + ([data["end"]] if k > len(steps) else [])
    s = steps[k - 1] if k <= len(steps) else None
    cell = s and s["cell"]
    want = {
        "step": str(k),
        "comments": [l for o in shown for l in o["comments"]],
        "output": [l for o in shown for l in o["output"]],
        "inputCurrent": None, "inputOffset": None, "tableCurrent": None,
        "treeNodes": sum(n["born"] <= k for n in data["tree"]),
    }
    place = s and (s["pos"] or (s["lookahead"] and s["lookahead"]["token"] == "_EOI_" and
                                [len(data["input"]), 0]))
    if place:
        at, length = place
        want["inputCurrent"], want["inputOffset"] = data["input"][at:at + length], at
    if cell:
        row = cell["state"] if "state" in cell else cell["nonterminal"]
        want["tableCurrent"] = {"row": str(row), "col": cell.get("token", cell.get("nonterminal"))}
    return want


def views(data):
    """The number of views: one per step, and the end of the run when it has one."""
    return len(data["steps"]) + (1 if data["end"] else 0)


class LinkedSteps(unittest.TestCase):
    """#step=N for the first, a middle, the last step and the end against the run."""

    CASES = [  # name, input text
        ("lr_worked", "a+b*3\n"),
        ("lr_parens_two_lines", "(a+1)\n*b\n"),
        ("lr_markup_in_input", "a+b <!--<SCRIPT> X </SCRIPT> \n"),
    ]

    def test_views_against_the_run(self):
        for name, text in self.CASES:
            with self.subTest(name):
                page, data = fixture_page(name, text)
                n = len(data["steps"])
                ks = [1, n // 2, n, views(data)]
                report = drive(page, [{"hash": "#step=%d" % k} for k in ks])
                self.assertEqual(report["errors"], [])
                for k, (shot,) in zip(ks, report["visits"]):
                    want = expected(data, k)
                    got = {key: shot[key] for key in want}
                    self.assertEqual(want, got, "view %d" % k)
                    self.assertLessEqual(shot["inputCurrentCount"], 1)
                    self.assertLessEqual(shot["tableCurrentCount"], 1)
                    self.assertEqual(shot["hash"], "#step=%d" % k)


class Keys(unittest.TestCase):
    """The keys step through the run and the address follows."""

    def test_keys_change_the_step(self):
        page, data = fixture_page("keys", "a+b*3\n")
        last, mid = views(data), len(data["steps"]) // 2
        rows = [  # key, view after it
            (None, mid), ("ArrowRight", mid + 1), ("ArrowLeft", mid), ("Space", mid + 1),
            ("Home", 1), ("ArrowLeft", 1), ("End", last), ("ArrowRight", last),
        ]
        report = drive(page, [{"hash": "#step=%d" % mid, "keys": [k for k, _ in rows[1:]]}])
        for (key, k), shot in zip(rows, report["visits"][0]):
            self.assertEqual((key, shot["step"], shot["hash"]), (key, str(k), "#step=%d" % k))
            self.assertEqual(shot["comments"], expected(data, k)["comments"], key)

    def test_out_of_range_addresses_clamp(self):
        page, data = fixture_page("clamp", "a\n")
        report = drive(page, [{"hash": h} for h in ("", "#step=0", "#step=9999", "#step=x")])
        self.assertEqual([v[0]["step"] for v in report["visits"]],
                         ["1", "1", str(views(data)), "1"])


class Predict(unittest.TestCase):
    """In predict mode a new step's comments and output wait until they are asked for."""

    def test_hidden_until_asked(self):
        page, data = fixture_page("predict", "a+b*3\n")
        k = next(i for i, s in enumerate(data["steps"], 1) if s["output"] and i > 3)
        report = drive(page, [{"hash": "#step=%d&predict" % k, "keys": ["ArrowRight"] * 3}])
        opened, shown, moved, shown2 = report["visits"][0]
        before, now = expected(data, k - 1), expected(data, k)
        self.assertEqual((opened["step"], opened["hidden"]), (str(k), 2))
        self.assertEqual(opened["comments"], before["comments"])
        self.assertEqual(opened["output"], before["output"])
        self.assertEqual((shown["step"], shown["hidden"]), (str(k), 0))
        self.assertEqual((shown["comments"], shown["output"]), (now["comments"], now["output"]))
        self.assertEqual(moved["step"], str(k + 1))
        self.assertEqual(moved["hash"], "#step=%d&predict" % (k + 1))
        self.assertGreater(moved["hidden"], 0)
        self.assertEqual(shown2["comments"], expected(data, k + 1)["comments"])


class Handle(unittest.TestCase):
    """Before each reduction the top items that form the handle are marked on the stack."""

    def test_handle_marked_before_reductions(self):
        page, data = fixture_page("handle", "a+b*3\n")
        prods = {p["number"]: p for p in data["grammar"]["productions"]}
        actions = {s["state"]: s["actions"] for s in data["grammar"]["table"]["states"]}
        ks, want = [], []
        for s in data["steps"]:
            cell = s["cell"]
            act = cell and "token" in cell and actions[cell["state"]].get(cell["token"], "")
            ks.append(s["step"])
            want.append(len(prods[int(act[1:])]["right"]) if act and act[0] == "r" else 0)
        self.assertIn(3, want)
        report = drive(page, [{"hash": "#step=%d" % k} for k in ks])
        self.assertEqual(want, [v[0]["handle"] for v in report["visits"]])


class SelfContained(unittest.TestCase):
    """The page names nothing outside itself and fetches nothing when it runs."""

    EXTERNAL = re.compile(r"https?:|ftp:|\bsrc\s*=|\bhref\s*=|url\(|@import|<link\b|"
                          r"\bimport\s*\(|fetch\(|XMLHttpRequest|WebSocket", re.I)

    def test_no_external_reference(self):
        page, _ = fixture_page("alone", "a+b*3\n")
        with open(page) as f:
            html = f.read()
        self.assertEqual(self.EXTERNAL.findall(html), [])
        self.assertEqual(html.count('<script id="run-data" type="application/json">'), 1)
        report = drive(page, [{"hash": "#step=3", "keys": ["End"]}])
        self.assertEqual((report["requests"], report["errors"]), ([], []))


if __name__ == "__main__":
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(SCRATCH, True)
