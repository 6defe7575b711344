"""Shared helpers for the real-terminal tests.

A program runs under a shell in a detached tmux session, on a tmux server of its own (own
socket) and in a temporary directory of its own, with TERM, a UTF-8 locale and no PC_HEADLESS.
The shell saves the terminal modes before and after the run ("before", "after"), the exit
status ("status"), then prints DONE and waits, so the last screen stays readable. A test sends
keys, reads the pane as text and reads the files the run left behind.
"""
import itertools
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2elib import SKIP, bytes_read, unread_at, waiting_for_key, wait_until  # noqa: E402

TMUX = shutil.which("tmux")
SERIAL = itertools.count(1)    # one tmux server of its own for every pane

# Status line off from the start, so the pane gets every row before the program looks.
CONF = "set -g status off\n"


def require_tmux():
    """Exit with a SKIP line and the skip status when tmux is missing, as nothing can be
    tested; under CI (CI set) a missing tmux fails instead, since make test installs it."""
    if TMUX is None:
        print("SKIP: tmux is not installed; the real-terminal tests need it "
              "(sh scripts/deps.sh test installs it)")
        sys.exit(1 if os.environ.get("CI") else SKIP)


def has(text):
    """A screen predicate: some line holds text."""
    return lambda lines: any(text in l for l in lines)


class Pane:
    """One shell command run in a detached tmux session on a server of its own.

    Subclasses set `history` (scroll-back lines screen(history=True) reads) and
    `file_errors` (how file() treats bytes that are not UTF-8), prepare the directory and
    call start()."""

    history = 100
    file_errors = "strict"

    def __init__(self, tag):
        self.sock = "tty_%s_%d_%d" % (tag, os.getpid(), next(SERIAL))
        self.dir = tempfile.mkdtemp(prefix="tty_%s_" % tag)
        # The server's socket lives in the pane's directory, removed with it, when the path
        # fits a socket address; otherwise in tmux's own place, removed by close().
        path = os.path.join(self.dir, "tmux.sock")
        self.server = ["-S", path] if len(path.encode()) < 100 else ["-L", self.sock]
        self.conf = os.path.join(self.dir, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write(CONF)

    def start(self, rows, command, term="xterm-256color", cols=80, quiet=False, before=""):
        """Run command (already shell-quoted, redirections included) in a cols x rows pane,
        after the shell commands before. Quiet, the shell prints nothing after it (no DONE),
        so the cursor stays where the program left it; ended() tells when it has finished."""
        done = "" if quiet else "echo DONE; "
        script = ("cd %s; stty -g > before; %s env -u PC_HEADLESS TERM=%s LANG=C.UTF-8 "
                  "LC_ALL=C.UTF-8 %s; s=$?; stty -g > after; echo $s > status; %ssleep 60"
                  % (shlex.quote(self.dir), before, shlex.quote(term), command, done))
        self.tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), "-s", "main",
                  "sh -c %s" % shlex.quote(script))
        self.tty = self.flag("pane_tty")

    def ended(self, timeout=30):
        """The exit status once the program has ended (the status file is complete), else
        None."""
        status = self.wait_file("status", "\n", timeout)
        return status.strip() if status and status.endswith("\n") else None

    def cursor(self):
        """The pane's cursor as (row, column)."""
        return int(self.flag("cursor_y")), int(self.flag("cursor_x"))

    def tmux(self, *args, check=True):
        """Run a tmux command against this pane's server."""
        return subprocess.run([TMUX] + self.server + ["-f", self.conf, "-u"] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10,
                              check=check, env=dict(os.environ, LANG="C.UTF-8"))

    def screen(self, history=False):
        """The pane's visible lines, or with history also the lines scrolled off above."""
        extra = ["-S", "-%d" % self.history] if history else []
        out = self.tmux("capture-pane", "-p", "-t", "main", *extra).stdout
        return out.decode("utf-8", "replace").split("\n")

    def flag(self, name):
        """A tmux format variable of the pane, such as alternate_on or cursor_flag."""
        return self.tmux("display-message", "-p", "-t", "main", "#{%s}" % name).stdout.decode().strip()

    def keys(self, *keys):
        """Send keys by tmux's key names (or literal text)."""
        self.tmux("send-keys", "-t", "main", *keys)

    def unread(self):
        """Bytes on the pane's terminal that no program has read yet. Right after send-keys
        this can be 0 with the keys still on their way (in tmux, or in the terminal's buffer
        before its line discipline)."""
        return unread_at(self.tty)

    def step(self, pid, *keys, timeout=30):
        """Sends the keys one at a time to the program of process pid, the first once the
        program waits for a key, each next one once the program has read the one before and
        waits for a key again: every key is worked off, however slowly the program or tmux
        goes. A key counts as read once the program has read something since it was sent (it
        waited for a key, so that was the key) and nothing is left on the terminal."""
        wait_until(lambda: waiting_for_key(pid, self.unread),
                   "the program to wait for a key", timeout)
        for key in keys:
            before = bytes_read(pid)
            self.keys(key)
            def unread():
                return self.unread() if bytes_read(pid) > before else 1
            wait_until(lambda: waiting_for_key(pid, unread),
                       "the program to take %r and wait for the next key" % key, timeout)

    def wait_for(self, predicate, timeout=30):
        """The screen once predicate holds for it, or None when it never did in time."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = self.screen()
            if predicate(lines):
                return lines
            time.sleep(0.05)
        return None

    def settled(self, quiet=0.3, timeout=30, pid=None):
        """The screen once it has stopped changing for a while (the keys are worked off). With
        pid, the program's process, only once that program waits for a key, so it has drawn
        all it will: the quiet time is then only tmux's, taking in what was already written.
        The caller knows the keys sent so far have reached the program (step, or their effect
        on the screen); the wait then holds only once the terminal holds none of them."""
        if pid is not None:
            wait_until(lambda: waiting_for_key(pid, self.unread), "the program to wait for a key", timeout)
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            lines = self.screen()
            if lines != last:
                last, since = lines, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return lines
            time.sleep(0.05)
        return last

    def file(self, name):
        """A file of the run's directory as text, or None while it does not exist."""
        path = os.path.join(self.dir, name)
        if not os.path.exists(path):
            return None
        with open(path, errors=self.file_errors) as f:
            return f.read()

    def wait_file(self, name, text, timeout=30):
        """A file once it holds text; whatever it holds (or None) when that never came."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            content = self.file(name)
            if content is not None and text in content:
                return content
            time.sleep(0.05)
        return self.file(name)

    def close(self):
        """Stop the server (and the program with it) and remove the directory and the socket,
        which tmux leaves behind."""
        socket = self.tmux("display-message", "-p", "#{socket_path}", check=False)
        path = socket.stdout.decode(errors="replace").strip()
        self.tmux("kill-server", check=False)
        if path and os.path.basename(path) == self.sock:
            try:
                os.unlink(path)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)
