#!/usr/bin/env python3
"""bench.py: lrexpr and llexpr against their bison/flex peers, side by side, in every log mode.

  bench/bench.py BUILD_DIR        (`make bench` builds BUILD_DIR=build and runs this)

BUILD_DIR holds the optimised lrexpr and llexpr. The peers are built from their sources with
`make -C PEERS_DIR O=WORK/peers`, outside the tree, and the inputs are written by the peers'
gen.py into WORK. Every row runs both programs and their peers in turn (interleaved, so a
busy machine slows all of them alike) and reports the median of the runs.

Settings (environment):
  BENCH_MB     input size in MB (default 10); the memory row also runs ten times this size
  BENCH_PICTURE_MB  input size of the picture rows and the trace row (default BENCH_MB / 50): their logs
               run to hundreds of bytes per input byte, and at full size the figure would be
               the disk's, not the programs'
  BENCH_RUNS   runs per figure (default 5, at least 5 are taken for the table's medians)
  PEERS_DIR    the peers' sources (default: ../shared/peers beside the source tree)
  BENCH_DIR    scratch directory for the peers, the inputs and the logs (default: a
               directory under the system's temporary directory; kept, so inputs are reused)

Rows (project time / peer time; below 1 the project is faster):
  N           nothing shown or logged          vs  peer, code to /dev/null
  code        n, log of code lines only        vs  peer, code to a file
  comments    n, full log without pictures     vs  trace peer, code and trace to files
  trace       N with --trace to a file (one JSON line per pause, the whole stack in each)
              vs  trace peer; run on the picture rows' input, as its file is as large as
              theirs; its goal: no slower than the peer writing its full trace
  vertical    n, full log, vertical pictures   vs  trace peer
  horizontal  n, full log, horizontal pictures (PARSE, SYMBOL, ATTRIB)  vs  trace peer
  memory      peak resident memory, code log, BENCH_MB and 10 x BENCH_MB inputs
  go mode     delay 0 on a terminal (a detached 80x25 tmux pane): steps per second and bytes
              written to the terminal per step
  display     the screen library alone (bench/display_bench.cpp, built into WORK/build with
              -DBUILD_BENCH=ON): waddch, scrolls and full repaints, headless and in tmux
  delta       N with --trace-format=delta on the trace row's input vs n with the full log
              (the comments row's run): time, goal 1.5, and trace bytes / log bytes, goal 4;
              with valgrind, callgrind's instruction counts of both beside the times
  nesting     the same bytes at nearly the deepest nesting the programs parse, goal 8
  go writes   headless go mode with --trace: write calls (strace) against one per 64 KB of
              trace or per wait for a key, goal 1.0
  direct      headless go mode, VIDEO=DIRECT against the BIOS back end: callgrind's
              instructions, goal 1.5 (times beside them)
  parsedbg    the C grammar of tests/fixtures/grammar/ansi_c.y: building its tables (parsedbg
              --batch on an empty input) vs bison writing its parser, goal 0.5; a --batch run
              over a BENCH_MB token-name input (random sentences, tokens typed by their
              names) vs a bison parser of the same grammar with a yylex that reads the same
              names and rule actions that write the same tree lines (checked byte for byte),
              goal 1.0, and beside it a silent bison parser (the parse alone); and parsedbg's
              peak memory at a tenth of the input and at all of it (flat)
"""
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MB = 1024 * 1024

# The modes: keys that switch a run to noninteractive mode with that log, and the peer it is
# set against. Keys: n, Enter for the name "log", then the answers of the log set-up.
# The last column holds options given before the input file.
#          row           keys              peer      peer output  goal lr/ll  pictures  options
ROWS = [
    ("N",          b"N",            "",       "null",   (0.5, 0.7),  False,  ()),
    ("code",       b"n\nnn",        "",       "file",   (0.8, 0.8),  False,  ()),
    ("comments",   b"n\nyn",        "_trace", "trace",  (0.3, 0.4),  False,  ()),
    ("trace",      b"N",            "_trace", "trace",  (1.0, 1.0),  True,   ("--trace", "trace.jsonl")),
    ("vertical",   b"n\nyyn",       "_trace", "trace",  (0.6, 1.0),  True,   ()),
    ("horizontal", b"n\nyyyyyy",    "_trace", "trace",  (0.6, 1.0),  True,   ()),
]
MEMORY_GOAL_MB = 16.0


def setting(name, default):
    value = os.environ.get(name, "")
    return value if value else default


def sh(argv, **kw):
    return subprocess.run(argv, check=True, **kw)


PEAK = None  # the launcher that measures peak memory (bench/peak.c, built into the work dir)


def timed(argv, cwd, stdin=None, stdout=None, stderr=None):
    """Runs argv under the launcher; returns (wall seconds, peak resident MB, exit status)."""
    env = dict(os.environ, PC_HEADLESS="1")
    peak_file = os.path.join(cwd, ".peak")
    start = time.perf_counter()
    p = subprocess.run([PEAK, peak_file] + argv, cwd=cwd, env=env, input=stdin,
                       stdin=None if stdin else subprocess.DEVNULL,
                       stdout=stdout or subprocess.DEVNULL, stderr=stderr or subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    with open(peak_file) as f:
        peak = int(f.read()) / 1024.0
    os.remove(peak_file)
    return seconds, peak, p.returncode


def clean_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def run_ours(prog, path, keys, work, options=()):
    """One headless run in an empty directory: (seconds, peak MB, bytes of log and trace)."""
    d = clean_dir(os.path.join(work, "run"))
    seconds, peak, status = timed([prog] + list(options) + [path], d, stdin=keys)
    if status != 0:
        sys.exit("%s %s: exit status %d" % (prog, path, status))
    size = sum(os.path.getsize(os.path.join(d, f)) for f in ("log", "trace.jsonl")
               if os.path.exists(os.path.join(d, f)))
    return seconds, peak, size


def run_peer(peer, path, output, work):
    """One peer run: code to /dev/null or a file, trace to a file: (seconds, peak MB, bytes)."""
    d = clean_dir(os.path.join(work, "run"))
    code = os.path.join(d, "code")
    trace = os.path.join(d, "trace")
    with open(os.devnull if output == "null" else code, "wb") as out, \
            open(trace if output == "trace" else os.devnull, "wb") as err:
        seconds, peak, status = timed([peer, path], d, stdout=out, stderr=err)
    if status != 0:
        sys.exit("%s %s: exit status %d" % (peer, path, status))
    size = sum(os.path.getsize(f) for f in (code, trace) if os.path.exists(f))
    return seconds, peak, size


def build_peers(work):
    peers_src = setting("PEERS_DIR", os.path.join(os.path.dirname(SRC), "shared", "peers"))
    if not os.path.exists(os.path.join(peers_src, "Makefile")):
        sys.exit("bench: no peers at %s; set PEERS_DIR to their sources" % peers_src)
    out = os.path.join(work, "peers")
    sh(["make", "-s", "-C", peers_src, "O=" + out], stdout=subprocess.DEVNULL)
    return peers_src, out


def make_input(peers_src, work, kind, nbytes):
    """A generated input of about nbytes for kind (lr, ll), written once and then reused."""
    path = os.path.join(work, "%s-%d.txt" % (kind, nbytes))
    if not os.path.exists(path):
        with open(path + ".tmp", "w") as f:
            sh([sys.executable, os.path.join(peers_src, "gen.py"), kind + "-big", "--bytes",
                str(nbytes)], stdout=f)
        os.rename(path + ".tmp", path)
    return path


def row_figures(kind, prog, peers, path, row, runs, work):
    name, keys, suffix, output, goal, _, options = row
    peer = os.path.join(peers, "peer_%s%s" % (kind, suffix))
    ours, theirs = [], []
    for _ in range(runs):  # interleaved: ours, then the peer, then ours again
        ours.append(run_ours(prog, path, keys, work, options))
        theirs.append(run_peer(peer, path, output, work))
    t_ours = statistics.median(r[0] for r in ours)
    t_peer = statistics.median(r[0] for r in theirs)
    return {
        "row": name, "prog": kind + "expr", "t_ours": t_ours, "t_peer": t_peer,
        "bytes_ours": ours[-1][2], "bytes_peer": theirs[-1][2],
        "peak_ours": max(r[1] for r in ours), "peak_peer": max(r[1] for r in theirs),
        "goal": goal[0 if kind == "lr" else 1], "mb": os.path.getsize(path) / MB,
    }


def print_table(mb, picture_mb, runs, figures, memory):
    print()
    print("%g MB inputs (pictures: %g MB), median of %d interleaved runs; "
          "ratio = project time / peer time" % (mb, picture_mb, runs))
    head = ("row", "program", "MB/s", "peer MB/s", "log B/B", "peer B/B", "ratio", "goal",
            "", "peak MB", "peer MB")
    fmt = "%-10s %-7s %8s %9s %8s %8s %6s %6s %-4s %7s %7s"
    print(fmt % head)
    for f in figures:
        ratio = f["t_ours"] / f["t_peer"]
        size = f["mb"]
        print(fmt % (f["row"], f["prog"], "%.1f" % (size / f["t_ours"]),
                     "%.1f" % (size / f["t_peer"]), "%.2f" % (f["bytes_ours"] / (size * MB)),
                     "%.2f" % (f["bytes_peer"] / (size * MB)), "%.2f" % ratio,
                     "%.1f" % f["goal"], "ok" if ratio <= f["goal"] else "MISS",
                     "%.1f" % f["peak_ours"], "%.1f" % f["peak_peer"]))
    for kind, small, large, big_mb in memory:
        flat = large - small < 1.0 and large <= MEMORY_GOAL_MB
        print("%-10s %-7s peak %.1f MB at %g MB, %.1f MB at %g MB (goal: flat, <= %g MB) %s"
              % ("memory", kind + "expr", small, mb, large, big_mb, MEMORY_GOAL_MB,
                 "ok" if flat else "MISS"))


def count_steps(prog, path, work):
    """Pause points of a run, from its full log with vertical pictures: the first prompt,
    every token fetch ("Read"), every stack change with a picture, and lrexpr's handle pops,
    which are shown without one."""
    d = clean_dir(os.path.join(work, "run"))
    timed([prog, path], d, stdin=b"n\nyyn")
    with open(os.path.join(d, "log"), "rb") as f:
        log = f.read()
    pictures = log.count(b"   +---+------------------+\n") // 2
    handle_pops = len(re.findall(rb"(?m)^    pop \d+ item", log))
    return 1 + log.count(b"Read ") + pictures + handle_pops


def go_mode(prog, path, work):
    """Go mode with delay 0 in a detached 80x25 tmux pane: (seconds, terminal bytes), or None.
    The bytes are what the pane's program wrote from the key g to its exit."""
    tmux = shutil.which("tmux")
    if not tmux:
        return None
    d = clean_dir(os.path.join(work, "go"))
    conf = os.path.join(d, "tmux.conf")
    with open(conf, "w") as f:
        f.write("set -g status off\n")
    sock_dir = tempfile.mkdtemp(prefix="exprbench-")  # short: a socket's path has a limit
    t = [tmux, "-S", os.path.join(sock_dir, "s"), "-f", conf]
    count = os.path.join(d, "bytes")
    script = ("cd %s; env -u PC_HEADLESS TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 %s %s; "
              "echo DONE; sleep 60") % (shlex.quote(d), shlex.quote(prog), shlex.quote(path))

    def screen():
        return subprocess.run(t + ["capture-pane", "-p", "-t", "b"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")

    def wait_for(text, seconds):
        deadline = time.monotonic() + seconds
        while text not in screen():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.01)
        return True

    try:
        sh(t + ["new-session", "-d", "-x", "80", "-y", "25", "-s", "b",
                "sh -c %s" % shlex.quote(script)])
        if not wait_for("Enter command", 20):
            return None
        time.sleep(0.2)  # the first screen is complete before counting starts
        sh(t + ["pipe-pane", "-t", "b", "-o", "wc -c > %s" % shlex.quote(count)])
        start = time.perf_counter()
        sh(t + ["send-keys", "-t", "b", "g"])
        if not wait_for("DONE", 900):
            return None
        seconds = time.perf_counter() - start
        sh(t + ["pipe-pane", "-t", "b"])  # closes the pipe: wc writes its count
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(count) and os.path.getsize(count) > 0:
                break
            time.sleep(0.05)
        with open(count) as f:
            return seconds, int(f.read().split()[0])
    finally:
        subprocess.run(t + ["kill-server"], stderr=subprocess.DEVNULL)
        shutil.rmtree(d, ignore_errors=True)
        shutil.rmtree(sock_dir, ignore_errors=True)


def instructions(argv, cwd, stdin, env=None):
    """callgrind's count of instructions of one headless run, or None without valgrind: unlike
    a time it does not change with the machine's load."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        return None
    out = os.path.join(cwd, ".callgrind")
    p = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=" + out] + argv, cwd=cwd,
                       input=stdin, env=dict(os.environ, PC_HEADLESS="1", **(env or {})),
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if os.path.exists(out):
        os.remove(out)
    m = re.search(rb"Collected : (\d+)", p.stderr)
    return int(m.group(1)) if m else None


def nested_input(kind, work):
    """About 40 expressions (lrexpr: one sum of them) nested nearly as deep as the programs
    parse: 59 parentheses for lrexpr, 40 for llexpr."""
    path = os.path.join(work, "%s-nested.txt" % kind)
    with open(path, "w") as f:
        if kind == "lr":
            f.write("+".join(["(" * 59 + "a" + ")" * 59] * 40) + "\n")
        else:
            f.write(("(" * 40 + "a" + ")" * 40 + ";\n") * 40)
    return path


def trace_sizes(prog, path, work):
    """Bytes of the full log (n, comments on), the full trace and the delta trace of one run."""
    log = run_ours(prog, path, b"n\nyn", work)[2]
    full = run_ours(prog, path, b"N", work, ("--trace", "trace.jsonl"))[2]
    delta = run_ours(prog, path, b"N", work, ("--trace-format=delta", "--trace", "trace.jsonl"))[2]
    return log, full, delta


def go_writes(prog, path, work):
    """Headless go mode with --trace: (write calls, trace bytes, key waits), or None without
    strace. The keys are g alone, so the only wait is the first prompt's."""
    strace = shutil.which("strace")
    if not strace:
        return None
    d = clean_dir(os.path.join(work, "run"))
    counts = os.path.join(d, ".strace")
    subprocess.run([strace, "-f", "-c", "-e", "trace=write", "-o", counts, prog, "--trace", "t.jsonl", path],
                   cwd=d, input=b"g", env=dict(os.environ, PC_HEADLESS="1"), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(counts) as f:
        m = re.search(r"(?m)^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)(?:\s+\d+)?\s+write$", f.read())
    return (int(m.group(1)) if m else 0), os.path.getsize(os.path.join(d, "t.jsonl")), 1


def trace_and_video_figures(kind, prog, picture_path, small, runs, work):
    """The delta, nesting, go writes and direct rows of one program."""
    f = {"prog": kind + "expr"}
    log_t, delta_t = [], []
    for _ in range(runs):
        log_t.append(run_ours(prog, picture_path, b"n\nyn", work)[0])
        delta_t.append(run_ours(prog, picture_path, b"N", work,
                                ("--trace-format=delta", "--trace", "trace.jsonl"))[0])
    f["delta_time"] = (statistics.median(delta_t), statistics.median(log_t))
    f["delta_bytes"] = trace_sizes(prog, picture_path, work)
    f["nested_bytes"] = trace_sizes(prog, nested_input(kind, work), work)
    d = clean_dir(os.path.join(work, "run"))
    f["delta_ir"] = (instructions([prog, "--trace-format=delta", "--trace", "trace.jsonl", small], d, b"N"),
                     instructions([prog, small], d, b"n\nyn"))
    f["go_writes"] = go_writes(prog, small, work)
    bios_t, direct_t = [], []
    for _ in range(runs):
        bios_t.append(timed([prog, small], d, stdin=b"g")[0])
        direct_t.append(timed_env([prog, small], d, b"g", {"VIDEO": "DIRECT"}))
    f["direct_time"] = (statistics.median(direct_t), statistics.median(bios_t))
    f["direct_ir"] = (instructions([prog, small], d, b"g", {"VIDEO": "DIRECT"}), instructions([prog, small], d, b"g"))
    return f


def timed_env(argv, cwd, stdin, env):
    """Seconds of one headless run with env added."""
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, input=stdin, env=dict(os.environ, PC_HEADLESS="1", **env),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def ok(value, goal):
    return "ok" if value <= goal else "MISS"


def print_trace_and_video(f):
    prog = f["prog"]
    (td, tl), (ird, irl) = f["delta_time"], f["delta_ir"]
    instr = ("; instructions (20 KB input) %d vs %d, ratio %.2f %s" % (ird, irl, ird / irl, ok(ird / irl, 1.5))
             if ird and irl else "")
    print("delta      %-7s time %.3f s vs full log %.3f s, ratio %.2f (goal 1.5) %s%s"
          % (prog, td, tl, td / tl, ok(td / tl, 1.5), instr))
    for row, key, goal in (("delta", "delta_bytes", 4.0), ("nesting", "nested_bytes", 8.0)):
        log, full, delta = f[key]
        print("%-10s %-7s trace bytes / full log bytes: delta %.2f (goal %g) %s, full form %.2f"
              % (row, prog, delta / log, goal, ok(delta / log, goal), full / log))
    if f["go_writes"]:
        writes, size, waits = f["go_writes"]
        allowed = -(-size // 65536) + waits
        print("go writes  %-7s 20 KB input: %d writes for %d trace bytes and %d key wait, %.2f of "
              "one per 64 KB or wait (goal 1.0) %s" % (prog, writes, size, waits, writes / allowed,
                                                         ok(writes / allowed, 1.0)))
    (tdir, tbios), (idir, ibios) = f["direct_time"], f["direct_ir"]
    if idir and ibios:
        print("direct     %-7s go mode, 20 KB input: instructions %d vs %d, ratio %.2f (goal 1.5) %s; "
              "time %.3f s vs %.3f s" % (prog, idir, ibios, idir / ibios, ok(idir / ibios, 1.5), tdir, tbios))
    else:
        print("direct     %-7s go mode, 20 KB input: time %.3f s vs %.3f s, ratio %.2f (goal 1.5) %s"
              % (prog, tdir, tbios, tdir / tbios, ok(tdir / tbios, 1.5)))


def display_figures(work):
    """bench_display's lines, headless and on a terminal (a detached 80x25 tmux pane)."""
    build = os.path.join(work, "build")
    sh(["cmake", "-S", SRC, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
        "-DBUILD_BENCH=ON", "-DBUILD_TESTING=OFF"], stdout=subprocess.DEVNULL)
    sh(["cmake", "--build", build, "--target", "bench_display"], stdout=subprocess.DEVNULL)
    prog = os.path.join(build, "bench", "bench_display")
    d = clean_dir(os.path.join(work, "display"))
    out = os.path.join(d, "figures")
    sh([prog, out], env=dict(os.environ, PC_HEADLESS="1"), stdout=subprocess.DEVNULL)
    tmux = shutil.which("tmux")
    if tmux:
        conf = os.path.join(d, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")
        sock_dir = tempfile.mkdtemp(prefix="exprbench-")
        t = [tmux, "-S", os.path.join(sock_dir, "s"), "-f", conf]
        done = out + ".done"
        script = ("env -u PC_HEADLESS TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 %s %s; "
                  "touch %s; sleep 60") % (shlex.quote(prog), shlex.quote(out), shlex.quote(done))
        try:
            sh(t + ["new-session", "-d", "-x", "80", "-y", "25", "-s", "b",
                    "sh -c %s" % shlex.quote(script)])
            deadline = time.monotonic() + 300
            while not os.path.exists(done) and time.monotonic() < deadline:
                time.sleep(0.1)
        finally:
            subprocess.run(t + ["kill-server"], stderr=subprocess.DEVNULL)
            shutil.rmtree(sock_dir, ignore_errors=True)
    with open(out) as f:
        lines = f.read().splitlines()
    shutil.rmtree(d, ignore_errors=True)
    return lines


# ---------------------------------------------------------------------------------------------
# parsedbg on the C grammar
# ---------------------------------------------------------------------------------------------

C_GRAMMAR = os.path.join(SRC, "tests", "fixtures", "grammar", "ansi_c.y")

# The peer's lexer: words apart by blanks; a word of one character that is no letter, digit or
# underscore is that character's token, any other a token's name, found in a hash table.
PEER_LEXER = r"""
%%
#include <stdio.h>
#include <string.h>
struct name { const char *text; int code; };
static const struct name names[] = {
@NAMES@
    {0, 0}};
#define HASH_SIZE 1024
static int hash_table[HASH_SIZE];
static unsigned hash(const char *s, size_t n) {
    unsigned h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)s[i]) * 16777619u;
    return h & (HASH_SIZE - 1);
}
static char buf[1 << 16];
static size_t len, pos;
static int next_char(void) {
    if (pos == len) {
        len = fread(buf, 1, sizeof buf, stdin);
        pos = 0;
        if (len == 0) return EOF;
    }
    return (unsigned char)buf[pos++];
}
int yylex(void) {
    char word[256];
    size_t n = 0;
    int c;
    do c = next_char(); while (c == ' ' || c == '\n' || c == '\t' || c == '\r');
    if (c == EOF) return 0;
    while (c != EOF && c != ' ' && c != '\n' && c != '\t' && c != '\r') {
        if (n < sizeof word - 1) word[n++] = (char)c;
        c = next_char();
    }
    word[n] = 0;
    PEER_VALUE(word, n);
    if (n == 1 && !(word[0] == '_' || (word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z') ||
                    (word[0] >= '0' && word[0] <= '9')))
        return (unsigned char)word[0];
    for (unsigned h = hash(word, n);; h = (h + 1) & (HASH_SIZE - 1)) {
        int k = hash_table[h];
        if (k == 0) return 2;  /* no such name: the undefined token, an error */
        if (strcmp(names[k - 1].text, word) == 0) return names[k - 1].code;
    }
}
void yyerror(const char *s) { fprintf(stderr, "%s\n", s); }
int main(void) {
    for (int k = 0; names[k].text; ++k) {
        unsigned h = hash(names[k].text, strlen(names[k].text));
        while (hash_table[h]) h = (h + 1) & (HASH_SIZE - 1);
        hash_table[h] = k + 1;
    }
    int status = yyparse();
    if (status == 0) PEER_ACCEPTED();
    return status != 0;
}
"""

# The silent peer's hooks: the parse alone, nothing written.
PEER_SILENT = "%{\nint yylex(void);\nvoid yyerror(const char *);\n#define PEER_VALUE(word, n)\n#define PEER_ACCEPTED()\n%}\n"

# The tree peer writes what parsedbg --batch writes, byte for byte: a line per reduction,
# [lhs child ...], a token child its lexeme, a nonterminal child [name text], a child's text
# cut at 20 characters with "...", a value the first 52 characters of the lexemes it covers
# joined by blanks, a line cut at 255 bytes, and [$accept [start text]] at the end. Each rule
# gets an action that calls tree(); the routines are those of pd/parser.cpp, in C.
PEER_TREE = r"""%{
#include <stdio.h>
#include <string.h>
struct pv { char text[62]; unsigned char length, cut; };
#define YYSTYPE struct pv
int yylex(void);
void yyerror(const char *);
#define VALUE_TEXT 52
#define TREE_TEXT 20
static struct pv start_value;
static void append_text(struct pv *v, const char *t, int n, int cut) {
    if ((n == 0 && !cut) || v->cut) return;
    int at = v->length;
    if (at > 0) {
        if (at == VALUE_TEXT) { v->cut = 1; return; }
        v->text[at++] = ' ';
    }
    int room = VALUE_TEXT - at, take = n < room ? n : room;
    memcpy(v->text + at, t, (size_t)take);
    at += take;
    v->text[at] = 0;
    v->length = (unsigned char)at;
    if (take < n || cut) v->cut = 1;
}
static int tree_text(const struct pv *v, char *out) {
    int n = v->length, cut = v->cut || n > TREE_TEXT;
    if (cut && n > TREE_TEXT - 3) n = TREE_TEXT - 3;
    memcpy(out, v->text, (size_t)n);
    if (cut) { memcpy(out + n, "...", 3); n += 3; }
    return n;
}
/* The line of a reduction by lhs over its n children (kinds: 't' token, 'n' nonterminal,
   nts the nonterminals' names in order), and the value it leaves. */
static void tree(struct pv *result, const struct pv *kids, const char *lhs, int n, const char *kinds,
                 const char *const *nts) {
    char line[2048], *o = line;
    size_t l = strlen(lhs);
    *o++ = '[';
    memcpy(o, lhs, l), o += l;
    for (int i = 0, k = 0; i < n; ++i) {
        *o++ = ' ';
        if (kinds[i] == 't') { o += tree_text(&kids[i], o); continue; }
        *o++ = '[';
        l = strlen(nts[k]);
        memcpy(o, nts[k++], l), o += l;
        if (kids[i].length || kids[i].cut) { *o++ = ' '; o += tree_text(&kids[i], o); }
        *o++ = ']';
    }
    *o++ = ']';
    *o++ = '\n';
    size_t length = (size_t)(o - line);
    fwrite(line, 1, length > 255 ? 255 : length, stdout);
    struct pv r = {{0}, 0, 0};
    if (n == 1) r = kids[0];
    else for (int i = 0; i < n; ++i) append_text(&r, kids[i].text, kids[i].length, kids[i].cut);
    *result = r;
}
#define PEER_VALUE(word, n) do { \
        int m_ = (n) < VALUE_TEXT ? (int)(n) : VALUE_TEXT; \
        memcpy(yylval.text, word, (size_t)m_); \
        yylval.text[m_] = 0, yylval.length = (unsigned char)m_, yylval.cut = (n) > VALUE_TEXT; \
    } while (0)
#define PEER_ACCEPTED() tree(&start_value, &start_value, "$accept", 1, "n", (const char *[]){"@START@"})
%}
"""


def tree_rules(desc):
    """The grammar's rules, each with the action that writes its tree line."""
    nonterminals = {p["left"] for p in desc["productions"]}
    start = desc["productions"][0]["right"][0]
    rules = []
    for p in desc["productions"][1:]:
        rhs = p["right"]
        kinds = "".join("n" if s in nonterminals else "t" for s in rhs)
        nts = ", ".join('"%s"' % s for s in rhs if s in nonterminals) or "0"
        action = 'tree(&$$, %s, "%s", %d, "%s", (const char *[]){%s});' % (
            "&$1" if rhs else "0", p["left"], len(rhs), kinds, nts)
        if p["left"] == start:
            action += " start_value = $$;"
        rules.append("%s : %s { %s } ;" % (p["left"], " ".join(rhs) or "%empty", action))
    return "\n".join(rules) + "\n"


def c_grammar_description(pd):
    out = subprocess.run([pd, "--grammar=json", C_GRAMMAR], check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout
    import json
    return json.loads(out)


def c_sentences(desc, nbytes, path):
    """Random external declarations of the C grammar, tokens typed by their names, until the
    file holds nbytes; written once and then reused."""
    if os.path.exists(path):
        return path
    import random
    rng = random.Random(29)
    tokens = {t["name"]: t for t in desc["tokens"]}
    lexeme = {}
    for name, t in tokens.items():
        m = t["matches"]
        lexeme[name] = (m[len("the word "):] if m.startswith("the word ")
                        else m[len("the character "):] if m.startswith("the character ") else None)
    by_lhs = {}
    for p in desc["productions"][1:]:
        by_lhs.setdefault(p["left"], []).append(p["right"])
    cost = {}
    changed = True
    while changed:
        changed = False
        for lhs, rights in by_lhs.items():
            for r in rights:
                c = sum(1 if x in tokens else cost.get(x, 10 ** 9) for x in r)
                if c < cost.get(lhs, 10 ** 9):
                    cost[lhs], changed = c, True
    cheapest = {lhs: min(rs, key=lambda r: sum(1 if x in tokens else cost[x] for x in r))
                for lhs, rs in by_lhs.items()}
    written = 0
    with open(path + ".tmp", "w") as f:
        while written < nbytes:
            out, todo = [], ["external_declaration"]
            while todo:
                x = todo.pop()
                if x in tokens:
                    out.append(lexeme[x])
                    continue
                rights = by_lhs[x] if len(out) + len(todo) < 60 else [cheapest[x]]
                todo.extend(reversed(rng.choice(rights)))
            text = " ".join(out) + "\n"
            f.write(text)
            written += len(text)
    os.rename(path + ".tmp", path)
    return path


def c_peer(desc, work, tree=False):
    """bison's parser of the C grammar with the name-reading lexer, built once: silent (the
    parse alone), or with tree set writing parsedbg --batch's tree lines."""
    d = os.path.join(work, "ctree" if tree else "cpeer")
    peer = os.path.join(d, "cpeer")
    if os.path.exists(peer):
        return peer, os.path.join(d, "c.y")
    os.makedirs(d, exist_ok=True)
    with open(C_GRAMMAR, encoding="latin-1") as f:
        text = f.read()
    first = text.index("\n%%")
    rules_end = text.index("\n%%", first + 3)
    names = ["    {\"%s\", %s}," % (t["name"], t["name"]) for t in desc["tokens"]
             if t["matches"].startswith("the word ")]
    if tree:
        start = desc["productions"][0]["right"][0]
        body = PEER_TREE.replace("@START@", start) + text[:first] + "\n%%\n" + tree_rules(desc)
    else:
        body = PEER_SILENT + text[:rules_end]
    grammar = body + PEER_LEXER.replace("@NAMES@", "\n".join(names))
    y = os.path.join(d, "c.y")
    with open(y, "w", encoding="latin-1") as f:
        f.write(grammar)
    sh(["bison", "-Wnone", "-o", os.path.join(d, "c.tab.c"), y])
    sh(["cc", "-O2", "-o", peer, os.path.join(d, "c.tab.c")])
    return peer, y


def parsedbg_figures(build, mb, runs, work):
    """The table-building, batch and memory figures of parsedbg on the C grammar."""
    pd = os.path.join(build, "parsedbg")
    desc = c_grammar_description(pd)
    peer, peer_grammar = c_peer(desc, work)
    tree_peer, _ = c_peer(desc, work, tree=True)
    big = c_sentences(desc, int(mb * MB), os.path.join(work, "c-%d.txt" % int(mb * MB)))
    tenth = c_sentences(desc, int(mb * MB / 10), os.path.join(work, "c-%d.txt" % int(mb * MB / 10)))
    empty = os.path.join(work, "empty.txt")
    open(empty, "w").close()
    d = clean_dir(os.path.join(work, "run"))
    with open(tenth, "rb") as f:  # the tree peer is a peer only while it writes the same bytes
        ours = subprocess.run([pd, "--batch", C_GRAMMAR, tenth], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout
        theirs = subprocess.run([tree_peer], stdin=f, stdout=subprocess.PIPE).stdout
    if ours != theirs:
        sys.exit("the C tree peer does not write what parsedbg --batch writes")
    build_ours, build_bison, batch_ours, batch_peer, batch_tree, peaks = [], [], [], [], [], []
    for _ in range(runs):
        build_ours.append(timed([pd, "--batch", C_GRAMMAR, empty], d)[0])
        build_bison.append(timed(["bison", "-Wnone", "-o", os.path.join(d, "out.c"), peer_grammar], d)[0])
        with open(big, "rb") as f:
            data = f.read()
        t, peak, status = timed([pd, "--batch", C_GRAMMAR, big], d)
        if status != 0:
            sys.exit("parsedbg --batch on the C input: exit status %d" % status)
        batch_ours.append(t)
        peaks.append(peak)
        t, _, status = timed([peer], d, stdin=data)
        if status != 0:
            sys.exit("the C peer: exit status %d" % status)
        batch_peer.append(t)
        t, _, status = timed([tree_peer], d, stdin=data)
        if status != 0:
            sys.exit("the C tree peer: exit status %d" % status)
        batch_tree.append(t)
    small_peak = timed([pd, "--batch", C_GRAMMAR, tenth], d)[1]
    return {
        "build": (statistics.median(build_ours), statistics.median(build_bison)),
        "batch": (statistics.median(batch_ours), statistics.median(batch_tree), statistics.median(batch_peer)),
        "mb": os.path.getsize(big) / MB, "states": len(desc["table"]["states"]),
        "peak": (small_peak, max(peaks)), "tenth_mb": os.path.getsize(tenth) / MB,
    }


def print_parsedbg(f):
    (bo, bb), (to, tp, ts) = f["build"], f["batch"]
    print("parsedbg   tables of the C grammar (%d states): %.3f s, bison %.3f s, ratio %.2f (goal 0.5) %s"
          % (f["states"], bo, bb, bo / bb, "ok" if bo / bb <= 0.5 else "MISS"))
    print("parsedbg   --batch, %.1f MB of C tokens by name: %.3f s (%.1f MB/s), bison peer writing the "
          "same tree %.3f s (%.1f MB/s), ratio %.2f (goal 1.0) %s; a silent bison parser %.3f s, ratio %.2f"
          % (f["mb"], to, f["mb"] / to, tp, f["mb"] / tp, to / tp, "ok" if to / tp <= 1.0 else "MISS",
             ts, to / ts))
    small, large = f["peak"]
    print("parsedbg   peak %.1f MB at %.1f MB, %.1f MB at %.1f MB (goal: flat) %s"
          % (small, f["tenth_mb"], large, f["mb"], "ok" if large - small < 1.0 else "MISS"))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    mb = float(setting("BENCH_MB", "10"))
    picture_mb = float(setting("BENCH_PICTURE_MB", str(mb / 50)))
    runs = max(5, int(setting("BENCH_RUNS", "5")))
    work = setting("BENCH_DIR", os.path.join(tempfile.gettempdir(),
                                             "expr-bench-%d" % os.getuid()))
    os.makedirs(work, exist_ok=True)
    peers_src, peers = build_peers(work)
    global PEAK
    PEAK = os.path.join(work, "peak")
    sh(["cc", "-O2", "-o", PEAK, os.path.join(SRC, "bench", "peak.c")])
    nbytes = int(mb * MB)
    figures, memory, go, traces = [], [], [], []
    for kind in ("lr", "ll"):
        prog = os.path.join(build, kind + "expr")
        path = make_input(peers_src, work, kind, nbytes)
        picture_path = make_input(peers_src, work, kind, int(picture_mb * MB))
        for row in ROWS:
            f = row_figures(kind, prog, peers, picture_path if row[5] else path, row, runs, work)
            figures.append(f)
            print("  %-10s %s: %.3f s, peer %.3f s" % (f["row"], f["prog"], f["t_ours"],
                                                      f["t_peer"]), flush=True)
        large = make_input(peers_src, work, kind, 10 * nbytes)
        small_peak = run_ours(prog, path, ROWS[1][1], work)[1]
        large_peak = run_ours(prog, large, ROWS[1][1], work)[1]
        os.remove(large)
        memory.append((kind, small_peak, large_peak, 10 * mb))
        # Go mode on a terminal: a 200 KB input keeps the run short.
        small = make_input(peers_src, work, kind, 200 * 1024)
        steps = count_steps(prog, small, work)
        go.append((kind, steps, go_mode(prog, small, work)))
        twenty = make_input(peers_src, work, kind, 20 * 1024)
        traces.append(trace_and_video_figures(kind, prog, picture_path, twenty, runs, work))
    pd_figures = parsedbg_figures(build, mb, runs, work)
    shutil.rmtree(os.path.join(work, "run"), ignore_errors=True)
    display = display_figures(work)
    figures.sort(key=lambda f: [r[0] for r in ROWS].index(f["row"]))
    print_table(mb, picture_mb, runs, figures, memory)
    for kind, steps, result in go:
        if result is None:
            print("go mode    %sexpr  no figure (tmux missing, or nothing drawn in the pane)"
                  % kind)
            continue
        seconds, nbytes = result
        print("go mode    %sexpr  200 KB input, delay 0, tmux 80x25: %d steps in %.2f s, "
              "%.0f steps/s, %.3f bytes to the terminal per step"
              % (kind, steps, seconds, steps / seconds, nbytes / steps))
    for f in traces:
        print_trace_and_video(f)
    print_parsedbg(pd_figures)
    for line in display:
        print("display    " + line)


if __name__ == "__main__":
    main()
