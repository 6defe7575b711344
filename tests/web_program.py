"""The programs' own pages (make web) in headless Chromium: the same keys typed into a page leave
the same 4000 bytes of video memory as the terminal program run headless with those keys and
that input, at the first prompt, in the middle and at the end; a log written with l in the
page is the native log byte for byte; the address's input is read back or its fault said, and
Link to this input says what it did; the page reaches for nothing outside itself."""
import atexit
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from e2elib import SKIP, main, pipe_unread, program, wait_until, waiting_for_key  # noqa: E402
from web_page import Driver, require_page_tools  # noqa: E402
from tty_debug_screen import PROMPT, Pane as TerminalPane  # noqa: E402
from ttylib import TMUX, has  # noqa: E402

PAGES = os.environ.get("WEB_DIR", os.path.join(os.path.dirname(HERE), "build-web"))
EXAMPLE = {"lr": "demo.expr", "ll": "demo.stmts"}   # the name the page gives its input file
SPACES = " " * 80   # single-steps any run below to its end; keys past the end are not typed
RUNNING = "\x00"    # the key after this one is typed while the program runs (go mode)
# Keys beyond characters, as the page's keyboard names them and as the terminal back end gives
# them to the program (a 0 and the scan code for an extended key).
F1, F12, UP, DEL, CTRL_A, CTRL_C, CTRL_Z, CTRL_SPACE, BACKSPACE, ESC, PICTURE = (
    chr(0xE000 + i) for i in range(11))
SPECIAL = {F1: ("F1", b"\x00\x3b"), F12: ("F12", b"\x00\x86"), UP: ("ArrowUp", b"\x00\x48"),
           DEL: ("Delete", b"\x00\x53"), CTRL_A: ("Control+a", b"\x01"),
           CTRL_C: ("Control+c", b"\x03"), CTRL_Z: ("Control+z", b"\x1a"),
           CTRL_SPACE: ("Control+Space", b"\x00\x03"), BACKSPACE: ("Backspace", b"\x08"),
           ESC: ("Escape", b"\x1b"),
           PICTURE: ("dispatch:\u00e9", b"\x82")}   # e acute, 82h in code page 437

# name: program, input, options, keys, the key count of the middle shot (or counts)
CASES = {
    "lr_worked": ("lr", "a+b*3\n", [], SPACES, 7),
    "ll_worked": ("ll", "a;\n", [], SPACES, 9),
    "lr_breakpoints": ("lr", "a+b*3+(c*d)\n", [], "bp2\rgbsx\r\rg" + SPACES, 5),
    "ll_breakpoints": ("ll", "a*b;\nc;\n", [], "bp8\rgbl2\rg" + SPACES, 5),
    "lr_go_delay_stopped": ("lr", "a+b*3\n", [], "d60\rg" + RUNNING + "x  " + "q", 6),
    "ll_go_delay_stopped": ("ll", "a;\nb;\n", ["-s5"], "d60\rg" + RUNNING + "k " + "q", 6),
    "lr_syntax_error": ("lr", "a+*b\n", [], SPACES, 4),
    "ll_syntax_error": ("ll", "a b; c;\n", [], SPACES, 6),
    "lr_quit": ("lr", "(a+1)\n*b\n", ["-s15"], "   ?\rx q", 4),
    "ll_quit": ("ll", "x*12;\n", [], "  q", 1),
    # Function, cursor and Ctrl keys at the command prompt (Illegal command, any key goes on),
    # in a reply (backspace, a picture character, Esc cancels) and Ctrl-C to end.
    "lr_keys": ("lr", "a+b*3\n", [], " " + F1 + UP + CTRL_A + F12 + DEL + CTRL_SPACE + "x" +
                "wab" + BACKSPACE + PICTURE + ESC + " " + CTRL_C, (2, 4, 8, 13)),
    # No input in the editor: the start-up prompt names a picked file; f browses another (the
    # browse prompt drops the key after f).
    "ll_startup_prompt": ("ll", "", [], "nosuch\r picked.stmts\r fxnotes.txt\r" + ESC + SPACES, 7),
    # i switches to a picked file after the current token.
    "lr_switch_input": ("lr", "a+b\n", [], "  inext.expr\r" + SPACES, (3, 13)),
    # The keyboard as the input file, ended by Ctrl-Z at the start of a line.
    "lr_console_input": ("lr", "", [], "/dev/tty\ra+" + BACKSPACE + "*b\r" + CTRL_Z + SPACES, 11),
    # Go mode with a delay runs to the end with no key: each timed wait ends by itself.
    "lr_go_delay_to_the_end": ("lr", "a+b*3\n", [], "d0.01\rg", 6),
    "ll_go_delay_to_the_end": ("ll", "a;\nb;\n", [], "d0.01\rg", 6),
    # An input whose base64url has "_" (from "?"), which must be read back as "/".
    "lr_base64url_underscore": ("lr", "???a+b\n", [], SPACES, 3),
}
PICKED = {"ll_startup_prompt": {"picked.stmts": "a*(b+c);\n", "notes.txt": "line one\nline two\n"},
          "lr_switch_input": {"next.expr": "c*d\n"}}
# Keys as the page's keyboard names them; the rest are the characters themselves.
KEY_NAMES = {" ": "Space", "\r": "Enter", "\x1b": "Escape", "\x08": "Backspace", "\x03": "Control+c",
             "+": "Shift+Equal"}


def plan_keys(keys):
    """The page's keys of a case, and the native program's bytes of each with its running
    flag."""
    page, native, running = [], [], False
    for ch in keys:
        if ch == RUNNING:
            running = True
            continue
        name, code = SPECIAL[ch] if ch in SPECIAL else (KEY_NAMES.get(ch, ch), ch.encode("latin-1"))
        page.append({"key": name, "running": running})
        native.append((code, running))
        running = False
    return page, native


DRIVER = None


def setUpModule():
    global DRIVER
    DRIVER = Driver("program.js")


def tearDownModule():
    if DRIVER:
        DRIVER.close()


def page_of(prog):
    return os.path.join(PAGES, prog + "expr.html")


def address(text, options):
    """?s=N for an -sN option, and the input as #input=, base64url without padding."""
    query = "".join("?s=" + o[2:] for o in options if o.startswith("-s"))
    return query + "#input=" + base64.urlsafe_b64encode(text.encode()).decode().rstrip("=")


def native(prog, text, options, keys, picked=None):
    """The terminal program, headless, on the same input file (none when text is empty: the
    page then names none either) and further files, given the keys as the page is."""
    files = dict(picked or {})
    if text:
        files[EXAMPLE[prog]] = text
    return native_run([program(prog)] + options + ([EXAMPLE[prog]] if text else []), files, keys)


def native_run(argv, files, keys):
    """A terminal program, headless, in a fresh directory holding files, given the keys as the
    page is: each once the program waits for a key (a running one at once), then the end of
    its input. Its video memory at the end and the directory."""
    workdir = tempfile.mkdtemp(prefix="web_")
    atexit.register(shutil.rmtree, workdir, True)
    for name, content in files.items():
        with open(os.path.join(workdir, name), "w", encoding="latin-1") as f:
            f.write(content)
    video_path = os.path.join(workdir, ".video")
    env = dict(os.environ, PC_HEADLESS="1", PC_VIDEO_DUMP=video_path)
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, cwd=workdir, env=env)
    name = os.path.basename(argv[0])
    try:
        unread = lambda: pipe_unread(proc.stdin.fileno())  # noqa: E731
        for code, running in keys:
            if not running:
                wait_until(lambda: waiting_for_key(proc.pid, unread) or proc.poll() is not None,
                           "%s to wait for a key" % name)
            if proc.poll() is not None:
                break
            proc.stdin.write(code)
            proc.stdin.flush()
        proc.stdin.close()
        proc.wait(60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    with open(video_path, "rb") as f:
        video = f.read()
    if len(video) != 4000:
        raise AssertionError("no video memory from %s (rc=%r)" % (name, proc.returncode))
    return video, workdir


def read(workdir, name):
    with open(os.path.join(workdir, name), "rb") as f:
        return f.read()


def rows(video):
    """Video memory as text rows, for readable failures."""
    return [bytes(video[r * 160 + c * 2] for c in range(80)).decode("cp437") for r in range(25)]


class SameScreens(unittest.TestCase):
    """Each case at the first prompt, after its middle key and at its end: the page's video
    memory is the native program's, byte for byte (characters and attributes)."""

    def test_cases(self):
        for name, (prog, text, options, keys, mids) in CASES.items():
            with self.subTest(name):
                page_keys, native_keys = plan_keys(keys)
                picked = PICKED.get(name, {})
                counts = [0] + list(mids if isinstance(mids, tuple) else [mids]) + [len(page_keys)]
                report = DRIVER.ask({"page": page_of(prog), "address": address(text, options),
                                       "keys": page_keys, "shots": counts,
                                       "untilEnded": True, "pick": [
                                           {"name": n, "data": base64.b64encode(d.encode()).decode()}
                                           for n, d in picked.items()]})
                self.assertEqual((report["errors"], report["requests"]), ([], []))
                shots = report["shots"]
                self.assertEqual(shots[0]["state"], "waiting")
                self.assertEqual(shots[-1]["state"], "ended")
                for shot, count in zip(shots, counts):
                    video = base64.b64decode(shot["video"])
                    want, _ = native(prog, text, options, native_keys[:count], picked)
                    self.assertEqual(rows(video), rows(want), "%s after %d keys" % (name, count))
                    self.assertEqual(video, want, "%s after %d keys: attributes" % (name, count))


class Address(unittest.TestCase):
    """The address's input: base64url's own letters read back, a notice that stays for one
    that is not base64url; Link to this input says what it did, and refuses a link no browser
    would open."""

    def test_underscore_and_dash_are_base64url(self):
        self.assertIn("_", address(CASES["lr_base64url_underscore"][1], []))

    def test_bad_input_keeps_its_notice(self):
        page_keys, native_keys = plan_keys("  ")
        report = DRIVER.ask({"page": page_of("lr"), "address": "#input=@@@", "keys": page_keys,
                             "shots": [2]})
        self.assertEqual(report["errors"], [])
        with open(os.path.join(os.path.dirname(HERE), "examples", EXAMPLE["lr"])) as f:
            example = f.read()
        self.assertEqual(base64.b64decode(report["shots"][0]["video"]),
                         native("lr", example, [], native_keys)[0])
        self.assertIn("not base64url; the example is used instead", report["notice"] or "")

    def test_link(self):
        rows = [  # the editor's text, what the status must say, the address after it
            ("a+b\n", "The address now carries this input", "#input=" + "YStiCg"),
            ("a+" * 800000 + "a\n", "too long for a link", None),
        ]
        for text, words, hash_ in rows:
            with self.subTest(len(text)):
                report = DRIVER.ask({"page": page_of("lr"), "keys": [], "link": {"text": text}})
                self.assertEqual(report["errors"], [])
                self.assertIn(words, report["link"]["status"])
                if hash_ is None:   # nothing was copied or put in the address
                    self.assertNotIn("copied", report["link"]["status"])
                self.assertEqual(report["link"]["hash"], hash_ or "")
                self.assertIsNone(report["notice"])


class Log(unittest.TestCase):
    """l in the page writes the log the native program writes, byte for byte, and the page
    offers it; w writes the screen the same way."""

    def test_log_and_screen_dump(self):
        cases = [  # program, input, keys: a full log, one step, a screen dump, the rest
            ("lr", "a+b*(c+12)\n", "l\r" + "\r" * 6 + " wscreen.txt\rn"),
            ("ll", "(a+b)*c;\nx_y*12;\n", "lmy.log\ryyyyyn  wscreen.txt\rn"),
        ]
        for prog, text, keys in cases:
            with self.subTest(prog):
                page_keys, native_keys = plan_keys(keys)
                log = "my.log" if "my.log" in keys else "log"
                report = DRIVER.ask({"page": page_of(prog), "address": address(text, []),
                                       "keys": page_keys, "shots": [len(page_keys)],
                                       "files": [log, "screen.txt", "missing"]})
                self.assertEqual(report["errors"], [])
                video, workdir = native(prog, text, [], native_keys)
                files = {n: base64.b64decode(d) if d is not None else None
                         for n, d in report["files"].items()}
                self.assertGreater(len(read(workdir, log)), 200)
                self.assertEqual(files[log], read(workdir, log))
                self.assertEqual(files["screen.txt"], read(workdir, "screen.txt"))
                self.assertIsNone(files["missing"])
                self.assertEqual(report["shots"][0]["state"], "ended")
                self.assertEqual(base64.b64decode(report["shots"][0]["video"]), video)


class AfterTheRun(unittest.TestCase):
    """Once the program has ended, the step-through button opens the run's --html page, and
    Run again starts the program anew on the same input, the keyboard on the screen again."""

    def test_steps_page_and_run_again(self):
        for prog, text in (("lr", "a+b*3\n"), ("ll", "a;\nb;\n")):
            with self.subTest(prog):
                page_keys, native_keys = plan_keys("   q")
                report = DRIVER.ask({"page": page_of(prog), "address": address(text, []),
                                       "keys": page_keys, "shots": [len(page_keys)],
                                       "stepsPage": True, "again": True})
                self.assertEqual(report["errors"], [])
                self.assertEqual(report["shots"][0]["state"], "ended")
                self.assertEqual(report["stepsPage"], {"data": True, "steps": "1"})
                self.assertEqual(report["again"]["state"], "waiting")
                self.assertEqual(base64.b64decode(report["again"]["video"]),
                                 native(prog, text, [], [])[0])
                self.assertEqual(report["againFocused"], "screen")


@unittest.skipUnless(TMUX, "tmux is needed to run the program on a terminal")
class OnATerminal(unittest.TestCase):
    """What the program writes on standard error (the lexer's warning about a lexeme too long)
    is on the page's screen where a terminal shows it: the page's video memory is lrexpr's in a
    tmux pane after the same keys (headless, the warning goes to standard error instead)."""

    def test_console_text_on_the_screen(self):
        # one lexeme too long, one warning; one three buffers long, three in a row, each from
        # the left edge (a line feed on the console returns the carriage too), partly drawn over
        for text, warnings in (("a" * 5000 + "\n", 1), ("a" * 12000 + "\n", 3)):
            with self.subTest(warnings=warnings):
                pane = TerminalPane(25, text)
                self.addCleanup(pane.close)
                self.assertIsNotNone(pane.wait_for(has(PROMPT)), "\n".join(pane.screen()))
                pane.step(pane.program_pid(), "Space", "Space")
                pane.keys("q")
                self.assertEqual(pane.ended(), "0")
                with open(os.path.join(pane.dir, "video"), "rb") as f:
                    want = f.read()
                page_keys, _ = plan_keys("  q")
                report = DRIVER.ask({"page": page_of("lr"), "address": address(text, []),
                                     "keys": page_keys, "shots": [3]})
                video = base64.b64decode(report["shots"][0]["video"])
                self.assertIn(b"Line 1, lex", bytes(video[0::2]))   # the first, cut by the edge
                self.assertEqual(rows(video), rows(want))
                self.assertEqual(video, want)


class Page(unittest.TestCase):
    """Without #input= the page runs the bundled example; the page file holds everything."""

    def test_bundled_example_and_self_contained(self):
        for prog in ("lr", "ll"):
            with self.subTest(prog):
                with open(os.path.join(os.path.dirname(HERE), "examples", EXAMPLE[prog])) as f:
                    text = f.read()
                page_keys, native_keys = plan_keys("   ")
                report = DRIVER.ask({"page": page_of(prog), "keys": page_keys, "shots": [3]})
                self.assertEqual((report["errors"], report["requests"]), ([], []))
                self.assertEqual(base64.b64decode(report["shots"][0]["video"]),
                                 native(prog, text, [], native_keys)[0])
                with open(page_of(prog), encoding="utf-8") as f:
                    html = f.read()
                self.assertNotRegex(html, r"<script[^>]+src=|<link\b|@import")
                self.assertLessEqual(len(html.encode()), 2 * 1024 * 1024)


def require_pages():
    """Exit with one SKIP line and the skip status when the pages are not built, naming the
    command that builds them; under CI (CI set) fail instead: make test builds them first."""
    missing = [p for p in ("lrexpr.html", "llexpr.html") if not os.path.exists(os.path.join(PAGES, p))]
    if missing:
        print("SKIP: the program pages need %s in %s: run make web" % (", ".join(missing), PAGES))
        sys.exit(1 if os.environ.get("CI") else SKIP)


if __name__ == "__main__":
    require_page_tools()
    require_pages()
    main()
