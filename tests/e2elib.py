"""Shared helpers for the end-to-end tests of lrexpr and llexpr.

The programs run headless in a fresh temporary directory with their keys on standard input.
Evidence comes back as the exit status, the two streams, files the run left behind (the log,
screen dumps) and the 4000 bytes of video memory written at exit (PC_VIDEO_DUMP).

Beside running, this module models what the screen should show: the window layer's character
writes (wrap, scroll, last column), the white-space collapsing sink, the stack window lines and
the log's stack pictures, so a test can build the expected screen or log from a trace instead
of hard-coding it.
"""
import atexit
import faulthandler
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

ROWS, COLS = 25, 80
ESC = b"\x1b"
ENTER = b"\n"
CTRL_C = b"\x03"
BACKSPACE = b"\x08"

VLINE, HLINE = 179, 196
TL, TR, BL, BR = 218, 191, 192, 217


def program(name):
    """Path of a built program from the environment (LREXPR, LLEXPR or PARSEDBG)."""
    var = {"lr": "LREXPR", "ll": "LLEXPR", "pd": "PARSEDBG"}[name]
    path = os.environ.get(var)
    if not path or not os.access(path, os.X_OK):
        raise AssertionError("%s is not set to a built program (got %r)" % (var, path))
    return path


def wait_until(condition, what, limit=60):
    """Polls condition until it holds; fails naming what was awaited when limit seconds pass
    first. The limit only keeps a hang from stalling the suite: nothing depends on it."""
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("gave up after %g s waiting for %s" % (limit, what))
        time.sleep(0.001)


def pipe_unread(fd):
    """Bytes written into a pipe (either end's descriptor) that its reader has not taken."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def read_offset(pid, path):
    """The read offset of process pid's descriptor on path, or -1 while it has none."""
    fds = "/proc/%d/fd" % pid
    try:
        for fd in os.listdir(fds):
            if os.readlink(os.path.join(fds, fd)) == path:
                with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                    return int(f.readline().split()[1])
    except OSError:  # the process has ended, or the descriptor closed meanwhile
        pass
    return -1


def bytes_read(pid):
    """Bytes process pid has read so far through read calls (its rchar), or -1 once gone."""
    try:
        with open("/proc/%d/io" % pid) as f:
            return int(f.readline().split()[1])
    except OSError:
        return -1


def unread_at(path):
    """Bytes waiting unread on the terminal (or named pipe) at path; opened without waiting
    and without becoming the caller's terminal."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    try:
        return pipe_unread(fd)
    finally:
        os.close(fd)


def no_keys():
    """The unread count of a run given no keys: none is ever left unread."""
    return 0


def _waits_in(pid, call, timed):
    """Whether process pid sits in system call number call, with a time limit or without
    (its fourth field, the timeout's pointer, is not 0 or is 0)."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
    except OSError:
        return False
    return len(fields) > 3 and fields[0] == str(call) and (int(fields[3], 16) != 0) == timed


# The number of ppoll, the call in which the programs wait for a key with no time limit.
PPOLL = {"x86_64": 271, "aarch64": 73, "riscv64": 73, "i686": 309}.get(os.uname().machine)


def waiting_for_key(pid, unread):
    """Whether process pid has taken every key given to it and waits for the next: unread()
    (the bytes of its keys it has not read, pipe_unread of their pipe for one) is 0, and only
    then it sits in ppoll with no time limit, where the programs wait for a key (file reads
    and key tests wait in slices). In that order the wait seen has begun after the last key
    was read: right after a key is written, the ppoll that key ends still shows until the
    woken program runs, and a key given then would be typed ahead."""
    return unread() == 0 and _waits_in(pid, PPOLL, False)


# The number of poll, the call in which a file read waits in slices for a FIFO or a device
# (aarch64 and riscv64 have only ppoll, which their C library's poll calls).
POLL = {"x86_64": 7, "aarch64": 73, "riscv64": 73, "i686": 168}.get(os.uname().machine)


def waiting_for_input(pid, unread):
    """Whether process pid has taken every key given to it (unread() is 0, as for
    waiting_for_key) and then sits in a file read's wait for its input: poll with a time
    limit, begun after the last key was read."""
    return unread() == 0 and _waits_in(pid, POLL, True)


def worked_trace(name):
    """The rows of tests/fixtures/<name>, a worked trace shared with the unit tests: one call a
    line as (channel, text, states)."""
    rows = []
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", name),
              encoding="latin-1") as f:
        for row in f.read().splitlines():
            if row and not row.startswith("#"):
                channel, rest = row.split("|", 1)
                text, states = rest.rsplit("|", 1)
                rows.append((channel, text, states))
    return rows


def line(text):
    """Keys of a line reply: the text and Enter."""
    return text.encode("latin-1") + ENTER


class Result:
    """What one run left: status, streams, files of its directory, video memory."""

    def __init__(self, proc, workdir, video):
        self.rc = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.dir = workdir
        self.video = video
        self.screen = Screen(video) if video is not None and len(video) == 4000 else None

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name="log"):
        """A file of the run's directory as text (latin-1: every byte maps to one char)."""
        with open(self.path(name), "rb") as f:
            return f.read().decode("latin-1")

    def exists(self, name):
        return os.path.exists(self.path(name))

    def describe(self):
        return "rc=%r stderr=%r" % (self.rc, self.stderr[-400:])


def run(prog, args=(), keys=b"", files=None, input_text=None, env=None, timeout=60,
        workdir=None, preexec_fn=None):
    """Run lrexpr ("lr"), llexpr ("ll") or parsedbg ("pd") headless in a temporary directory.

    input_text, when given, is written to the file "in" and named on the command line after
    args; files maps further names to contents (str or bytes). keys go to standard input,
    which then ends; preexec_fn runs in the child before the program (limits)."""
    if workdir is None:
        workdir = tempfile.mkdtemp(prefix="e2e_")
        atexit.register(shutil.rmtree, workdir, True)
    argv = [program(prog)] + list(args)
    for name, content in (files or {}).items():
        data = content.encode("latin-1") if isinstance(content, str) else content
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(data)
    if input_text is not None:
        data = input_text.encode("latin-1") if isinstance(input_text, str) else input_text
        with open(os.path.join(workdir, "in"), "wb") as f:
            f.write(data)
        argv.append("in")
    dump = os.path.join(workdir, ".video")
    full_env = dict(os.environ)
    full_env["PC_HEADLESS"] = "1"
    full_env["PC_VIDEO_DUMP"] = dump
    full_env.pop("VIDEO", None)
    full_env.update(env or {})
    proc = subprocess.run(argv, input=keys, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          cwd=workdir, env=full_env, timeout=timeout, preexec_fn=preexec_fn)
    video = None
    if os.path.exists(dump):
        with open(dump, "rb") as f:
            video = f.read()
    return Result(proc, workdir, video)


# ---------------------------------------------------------------------------------------------
# Screen: video memory as cells.
# ---------------------------------------------------------------------------------------------

def box_to_ascii(c):
    """The screen dump's mapping of frame characters."""
    if c in (179, 186):
        return ord("|")
    if c == 196:
        return ord("-")
    if c == 205:
        return ord("=")
    if 179 <= c <= 218:
        return ord("+")
    return c


class Screen:
    """80x25 cells of (character, attribute), row-major, as video memory holds them."""

    def __init__(self, data):
        self.data = data

    def ch(self, r, c):
        return self.data[2 * (r * COLS + c)]

    def attr(self, r, c):
        return self.data[2 * (r * COLS + c) + 1]

    def chars(self, r, c0=0, c1=COLS):
        return bytes(self.ch(r, c) for c in range(c0, c1))

    def region(self, top, left, rows, cols):
        return [self.chars(r, left, left + cols) for r in range(top, top + rows)]

    def text(self, r, c0=0, c1=COLS):
        """A row as readable text, frames mapped as a dump maps them."""
        return bytes(box_to_ascii(c) for c in self.chars(r, c0, c1)).decode("latin-1")

    def dump_text(self):
        return "".join(self.text(r, 0, COLS - 1) + "\n" for r in range(ROWS))


# ---------------------------------------------------------------------------------------------
# Layout of the five boxes for a stack window of S rows.
# ---------------------------------------------------------------------------------------------

def boxes(s):
    """(name, title, rows, cols, top, left) of the boxes, in the order they are created."""
    return [
        ("stack", "[stack]", s + 2, 80, 0, 0),
        ("comments", "[comments]", 22 - s, 40, s + 1, 0),
        ("output", "[output]", 22 - s, 41, s + 1, 39),
        ("lookahead", "[lookahead]", 3, 22, 22, 58),
        ("prompts", "[prompts]", 3, 59, 22, 0),
    ]


def inner(s, name):
    """(top, left, rows, cols) of a box's inner window."""
    for n, _t, rows, cols, top, left in boxes(s):
        if n == name:
            return top + 1, left + 1, rows - 2, cols - 2
    raise KeyError(name)


def layout(s):
    """The start-up screen without any text: 25 rows of 80 character codes."""
    cells = [[32] * COLS for _ in range(ROWS)]
    for _n, title, rows, cols, top, left in boxes(s):
        for r in range(top, top + rows):
            for c in range(left, left + cols):
                cells[r][c] = 32
        bottom, right = top + rows - 1, left + cols - 1
        for c in range(left + 1, right):
            cells[top][c] = HLINE
            cells[bottom][c] = HLINE
        for r in range(top + 1, bottom):
            cells[r][left] = VLINE
            cells[r][right] = VLINE
        cells[top][left], cells[top][right] = TL, TR
        cells[bottom][left], cells[bottom][right] = BL, BR
        col = left + (cols - len(title)) // 2
        for i, ch in enumerate(title.encode()):
            cells[top][col + i] = ch
    return cells


def put_window(cells, s, name, win):
    """Copy an emulated window's contents into a layout."""
    top, left, rows, cols = inner(s, name)
    for r in range(rows):
        for c in range(cols):
            cells[top + r][left + c] = win.cells[r][c]


# ---------------------------------------------------------------------------------------------
# Window emulation: the character writes of the window layer and the environment's sink.
# ---------------------------------------------------------------------------------------------

WHITE = (32, 9, 13, 11, 12)


class Win:
    """A window of the window layer: cursor, wrap at the last column, optional scrolling."""

    def __init__(self, rows, cols, scroll=True):
        self.rows, self.cols, self.scroll = rows, cols, scroll
        self.cells = [[32] * cols for _ in range(rows)]
        self.row = self.col = 0

    def erase(self):
        self.cells = [[32] * self.cols for _ in range(self.rows)]
        self.row = self.col = 0

    def move(self, r, c):
        self.row = max(0, min(r, self.rows - 1))
        self.col = max(0, min(c, self.cols - 1))

    def clrtoeol(self):
        for c in range(self.col, self.cols):
            self.cells[self.row][c] = 32

    def scrl(self, n):
        if not self.scroll:
            return
        blank = [32] * self.cols
        for _ in range(abs(n)):
            if n > 0:
                self.cells = self.cells[1:] + [list(blank)]
            else:
                self.cells = [list(blank)] + self.cells[:-1]

    def _line_step(self):
        self.col = 0
        self.row += 1
        if self.row >= self.rows:
            self.scrl(1)
            self.row = self.rows - 1

    def addch(self, c):
        if c == 8:
            if self.col > 0:
                self.col -= 1
        elif c == 9:
            while True:
                before = self.col
                self.addch(32)
                if self.col % 8 == 0 or self.col == before:
                    break
        elif c == 13:
            self.col = 0
        elif c == 10:
            self.clrtoeol()
            self._line_step()
        elif self.col + 1 < self.cols:
            self.cells[self.row][self.col] = c
            self.col += 1
        else:
            self.cells[self.row][self.col] = c
            self._line_step()

    def addstr(self, data):
        for c in to_bytes(data):
            self.addch(c)

    def lines(self):
        return [bytes(r) for r in self.cells]


def to_bytes(data):
    return data.encode("latin-1") if isinstance(data, str) else bytes(data)


class Sink:
    """The environment's window sink: drops newlines and collapses white space, with one memory
    shared by every window."""

    def __init__(self):
        self.last_win = None
        self.last_char = 0

    def put(self, win, data):
        for c in to_bytes(data):
            if c == 10:
                continue
            cls = c if c < 127 else ord("|")
            white = cls in WHITE
            if not (win is self.last_win and white and self.last_char in WHITE):
                win.addch(32 if white else c)
            self.last_win, self.last_char = win, cls


# ---------------------------------------------------------------------------------------------
# Stack items: (state, symbol name, value text); lists are bottom first.
# ---------------------------------------------------------------------------------------------

def stack_line(item):
    """One item as the stack window shows it (without line break), as bytes."""
    state, name, value = item
    value = value[:52] if value else " "
    return b"%3d" % state + bytes([VLINE]) + (" %16.16s " % name).encode() + \
        bytes([VLINE]) + b" " + value.encode("latin-1")


def stack_window(items, rows, cols=78):
    """Rows of the stack window drawn from scratch for a stack (bottom first)."""
    out = [b" " * cols for _ in range(rows)]
    n = len(items)
    top_down = list(reversed(items))[:rows]
    first = 0 if n > rows else rows - n
    for i, item in enumerate(top_down):
        text = stack_line(item)[:cols]
        out[first + i] = text + b" " * (cols - len(text))
    return out


def vertical_picture(items):
    frame = "   +---+------------------+\n"
    out = frame
    if not items:
        out += " * | * |   ************   |   Stack is empty.\n"
    for k, (state, name, value) in enumerate(reversed(items)):
        out += "%3d|%3d| %16.16s | %1.52s\n" % (k, state, name, value)
    return out + frame


def horizontal_picture(items, parse, symbol, value):
    if not items:
        return "*** Stack empty ***\n"
    widths = []
    for state, name, val in items:
        w = 3
        if symbol:
            w = max(w, len(name))
        if value:
            w = max(w, len(val))
        widths.append(w)
    out = ""
    if parse:
        out += "   PARSE  " + "".join("%-*d " % (w, it[0]) for w, it in zip(widths, items)) + "\n"
    if symbol:
        out += "   SYMBOL " + "".join("%-*s " % (w, it[1]) for w, it in zip(widths, items)) + "\n"
    if value:
        out += "   ATTRIB " + "".join("%-*s " % (w, it[2]) for w, it in zip(widths, items)) + "\n"
    return out


# ---------------------------------------------------------------------------------------------
# Trace replay: what the screen and the log hold after a run of comments, code lines, token
# reports and stack changes, stopped at a chosen pause.
# ---------------------------------------------------------------------------------------------

LL_NUMBERS = {"_EOI_": 0, "PLUS": 1, "TIMES": 2, "NUM_OR_ID": 3, "LP": 4, "RP": 5, "SEMI": 6,
              "stmt": 256, "expr": 257, "term": 258, "expr'": 259, "factor": 260,
              "term'": 261}
LL_NUMBERS.update({"{%d}" % n: 512 + n for n in range(7)})


class Model:
    """Replays events as the environment shows and logs them.

    log: None (no log), or a dict with keys comments (bool) and pictures (None, "v", or a
    tuple (parse, symbol, value) for horizontal pictures). Events are tuples:
      ("c", text)          a comment, text as formatted
      ("code", text)       a code line, text as formatted
      ("read", name, lex)  the token report of the token fetch, then its pause
      ("show", picture)    a stack change was reported: picture flag, then a pause
    Stack contents are changed by the owner through self.items between events."""

    def __init__(self, s=11, log=None, interactive=True):
        self.s = s
        self.log_cfg = log
        self.log = ""
        self.interactive = interactive
        self.sink = Sink()
        _t, _l, rows, cols = inner(s, "comments")
        self.comments = Win(rows, cols)
        _t, _l, rows, cols = inner(s, "output")
        self.output = Win(rows, cols)
        self.lookahead = Win(1, 20, scroll=False)
        self.items = []
        self.stack_rows = [b" " * 78 for _ in range(s)]
        self.prev_depth = 0
        self.pauses = 1          # the pause inside start-up comes first
        self.last_token = None

    def comment(self, text):
        if self.log_cfg is not None and self.log_cfg["comments"]:
            self.log += text
        if self.interactive:
            self.comments.addch(10)
            self.sink.put(self.comments, text)

    def code(self, text):
        if self.log_cfg is not None:
            self.log += "CODE->" + text + "\n"
        if self.interactive:
            self.output.addch(10)
            self.sink.put(self.output, bytes([ord("C"), VLINE]) + to_bytes(text))

    def read(self, name, lexeme):
        if self.interactive or self.log_cfg is not None:
            if self.last_token is not None:
                self.comment("Advance past %s\n" % self.last_token)
            self.comment("Read %s <%s>\n" % (name, lexeme))
        self.last_token = name
        if self.interactive:
            self.lookahead.scroll = True
            self.lookahead.addch(10)
            self.lookahead.scroll = False
            self.lookahead.addstr(("%s %s" % (name, lexeme))[:21][:20])
        self.pauses += 1

    def line_of(self, number):
        """The window line of the item with that number from the bottom (1 = bottom). A pop
        of several items passes over popped ones, whose lines scroll out or are cleared in
        the same update; they are modelled as blank."""
        if number > len(self.items):
            return b" " * 78
        text = stack_line(self.items[number - 1])[:78]
        return text + b" " * (78 - len(text))

    def update_stack_window(self):
        """The incremental update of the stack window after a stack report."""
        n, r, rows = len(self.items), self.s, self.stack_rows
        if n > self.prev_depth:
            if n > r:
                rows.insert(0, b" " * 78)
                rows.pop()
                rows[0] = self.line_of(n)
            else:
                rows[r - n] = self.line_of(n)
        else:
            for i in range(self.prev_depth, n, -1):
                if i > r:
                    rows.pop(0)
                    rows.append(self.line_of(i - r))
                else:
                    rows[r - i] = b" " * 78
        self.prev_depth = n

    def refresh(self):
        """A full redraw of the stack window."""
        if self.interactive:
            self.stack_rows = stack_window(self.items, self.s)

    def show(self, picture):
        if self.interactive:
            self.update_stack_window()
        cfg = self.log_cfg
        if cfg is not None and picture and cfg["pictures"] is not None:
            if cfg["pictures"] == "v":
                self.log += vertical_picture(self.items)
            else:
                self.log += horizontal_picture(self.items, *cfg["pictures"])
        self.pauses += 1

    def screen(self, prompt=b""):
        """The expected 80x25 character codes at a pause."""
        cells = layout(self.s)
        put_window(cells, self.s, "comments", self.comments)
        put_window(cells, self.s, "output", self.output)
        put_window(cells, self.s, "lookahead", self.lookahead)
        stack = Win(self.s, 78)
        stack.cells = [list(r) for r in self.stack_rows]
        put_window(cells, self.s, "stack", stack)
        pr = Win(1, 57)
        pr.addstr(prompt)
        put_window(cells, self.s, "prompts", pr)
        return cells


def pd_value(texts):
    """parsedbg's value of a nonterminal: its children's texts joined by blanks, one longer
    than the stack window's 52 columns cut to 49 and "..."."""
    text = " ".join(t for t in texts if t)
    return text[:49] + "..." if len(text) > 52 else text


def lr_replay(model, trace, stop_after=None, breaks=None, user_grammar=False):
    """Feeds a bottom-up trace (rows of the form (channel, text) as the trace tables give
    them, without newlines) into a model, maintaining the stacks as the parser does. Stops
    once the model has reached pause stop_after + 1 (the pause that finds no more keys).

    breaks(kind, text), when given, says whether a breakpoint fires: kind "read" with the
    token report, kind "production" with the reduction's comment. A firing adds the pause of
    its stack report. user_grammar: parsedbg's values (a token's lexeme, a nonterminal's text)
    instead of lrexpr's temporaries."""
    result = None
    reduction = None
    lexeme = ""
    for channel, text in trace:
        if stop_after is not None and model.pauses > stop_after:
            return model
        if channel == "code":
            model.code(text + "\n")
            if " = " in text and not user_grammar:
                result = text.split(" ")[0]
            continue
        if text.startswith("Read "):
            name, lex = text[5:].split(" <", 1)
            lexeme = lex[:-1]
            model.read(name, lexeme)
            if breaks and breaks("read", text):
                model.pauses += 1
            continue
        if text.startswith("Advance past "):
            continue        # written by the token fetch that follows
        if text.startswith("    pop ") and breaks and breaks("production", reduction):
            model.pauses += 1
            if stop_after is not None and model.pauses > stop_after:
                return model
        if text.startswith("    push"):
            model.comment(text)
        else:
            model.comment(text + "\n")
        if text == "Shift start state":
            model.items.append((0, "$", "" if user_grammar else "<empty>"))
            model.show(1)
        elif text.startswith("Shift "):
            name, state = text[6:].rsplit(" (", 1)
            model.items.append((int(state[:-1]), name, lexeme if user_grammar else "<empty>"))
            model.show(1)
        elif text.startswith("Reduce by"):
            reduction = text
            rhs = text.split("->", 1)[1].split()
            if user_grammar:
                result = pd_value([item[2] for item in model.items[len(model.items) - len(rhs):]] if rhs else [])
            # The value defaults to $1; a parenthesised expression passes on $2.
            elif rhs == ["LP", "e", "RP"]:
                result = model.items[-2][2]
            else:
                result = model.items[-len(rhs)][2]
        elif text.startswith("    pop "):
            n = int(text.split()[1])
            del model.items[-n:]
            model.show(0)
        elif text.startswith("    push "):
            name, state = text[9:].rsplit(" (", 1)
            model.items.append((int(state[:-1]), name, result))
            model.show(1)
    return model


def ll_replay(model, trace, codes=(), stop_after=None, breaks=None):
    """Feeds a top-down comment trace (texts without newlines; "Applying" lines with their
    trailing blank) into a model. codes: (index, code text) pairs, each emitted before the
    trace line of that index (0-based). breaks as for lr_replay, with kind "production"
    given the "Applying" comment."""
    pool = ["t%d" % i for i in range(10)]
    inherit = None
    codes = dict(codes)
    for i, text in enumerate(trace):
        if stop_after is not None and model.pauses > stop_after:
            return model
        if i in codes:
            model.code(codes[i] + "\n")
        if text.startswith("Read "):
            name, lex = text[5:].split(" <", 1)
            model.read(name, lex[:-1])
            if breaks and breaks("read", text):
                model.pauses += 1
            continue
        if text.startswith("Advance past "):
            continue
        if text.startswith("Applying ") and breaks and breaks("production", text):
            model.comment(text + "\n")
            model.pauses += 1
            continue
        if text.startswith("pop "):
            name = text[4:]
            state, _n, value = model.items[-1]
            outer, inner_ = value[1:-1].split(",")
            if name in ("{0}", "{2}", "{4}"):
                t = pool.pop(0)
                for k in (-2, -3):
                    st, nm, val = model.items[k]
                    model.items[k] = (st, nm, "[%s,%s]" % (val[1:-1].split(",")[0], t))
            elif name in ("{1}", "{3}", "{5}"):
                pool.insert(0, inner_)
            elif LL_NUMBERS[name] >= 256 and LL_NUMBERS[name] < 512:
                inherit = inner_
        model.comment(text + "\n")
        if text.startswith("push "):
            name = text[5:]
            if not model.items and inherit is None:
                model.items.append((256, name, "[(null),(null)]"))
                model.show(1)
                model.items[-1] = (256, name, "[-,-]")
                continue
            model.items.append((LL_NUMBERS[name], name, "[%s,%s]" % (inherit, inherit)))
            model.show(1)
        elif text.startswith("pop "):
            model.items.pop()
            model.show(1)
            stopped = stop_after is not None and model.pauses > stop_after
            if text[4:].startswith("{") and not stopped:
                model.refresh()     # after every action symbol, once its pop has paused
    return model


# The case running now, as a failure or a time-out names it: the test and its subTest.
CURRENT = {"test": None, "case": None}
SKIP = 77   # the exit status of a script that cannot run here (ctest shows it as skipped)


def _subtest_named(original):
    def subTest(self, msg=unittest.case._subtest_msg_sentinel, **params):
        parts = [] if msg is unittest.case._subtest_msg_sentinel else ["[%s]" % (msg,)]
        parts += ["%s=%r" % item for item in params.items()]
        CURRENT["case"] = " ".join(parts)
        return original(self, msg, **params)
    return subTest


class _NamingResult(unittest.TextTestResult):
    def startTest(self, test):
        CURRENT["test"], CURRENT["case"] = test.id(), None
        super().startTest(test)


def _watchdog(limit):
    """Before ctest's time limit ends the script, names the case that is still running and
    shows where every thread is."""
    def report():
        sys.stderr.write("\nTIME-OUT near %g s: still running %s %s\n"
                         % (limit, CURRENT["test"], CURRENT["case"] or ""))
        faulthandler.dump_traceback(file=sys.stderr, all_threads=True)
        sys.stderr.flush()
    timer = threading.Timer(limit - min(10.0, limit / 10), report)
    timer.daemon = True
    timer.start()


def main():
    """Runs the script's tests. A failure names its subTest as unittest does; a time-out
    (TEST_TIMEOUT, ctest's limit for the script, in seconds) names the case running then."""
    unittest.TestCase.subTest = _subtest_named(unittest.TestCase.subTest)
    limit = float(os.environ.get("TEST_TIMEOUT") or 0)
    if limit > 0:
        _watchdog(limit)
    unittest.main(verbosity=2, testRunner=unittest.TextTestRunner(resultclass=_NamingResult,
                                                                   verbosity=2))
