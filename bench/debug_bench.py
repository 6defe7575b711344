#!/usr/bin/env python3
"""debug_bench.py: the two programs with their debugger on 10 MB inputs, noninteractive, set
against the parse-only benchmarks and the bison/flex peers; then go mode on a real terminal.

  bench/debug_bench.py [BUILD_DIR]      (default /work/build-debug-bench)

Builds optimised lrexpr, llexpr and (when their sources exist) bench_lr and bench_ll into
BUILD_DIR, the peers into /work/build-peers-dbg, and writes the inputs into BUILD_DIR. Every
figure is the best of three runs. Runs:
  N            noninteractive, nothing logged          vs  bench_lr / bench_ll (parse only)
  n code       noninteractive, log of code lines only  vs  peer_lr / peer_ll > code file
  n full       log of comments and code, no pictures   vs  peer_*_trace (trace on stderr)
  go mode      delay 0 in a detached tmux pane (80x25): pauses per second
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEERS_SRC = "/work/shared/peers"
PEERS = "/work/build-peers-dbg"
MB = 1024.0 * 1024.0
RUNS = 3


def sh(argv, **kw):
    return subprocess.run(argv, check=True, **kw)


def build(out):
    sh(["make", "-s", "-C", PEERS_SRC, "O=" + PEERS], stdout=subprocess.DEVNULL)
    sh(["cmake", "-S", SRC, "-B", out, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
        "-DBUILD_BENCH=ON"], stdout=subprocess.DEVNULL)
    sh(["ninja", "-C", out, "lrexpr", "llexpr"], stdout=subprocess.DEVNULL)
    for t in ("bench_lr", "bench_ll"):
        subprocess.run(["ninja", "-C", out, t], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def inputs(out):
    files = {}
    for kind in ("lr", "ll"):
        path = os.path.join(out, "%s-big.txt" % kind)
        if not os.path.exists(path) or os.path.getsize(path) < 10000000:
            with open(path, "w") as f:
                sh([sys.executable, os.path.join(PEERS_SRC, "gen.py"), kind + "-big",
                    "--bytes", "10485760"], stdout=f)
        files[kind] = path
    return files


def best(fn):
    times = []
    result = None
    for _ in range(RUNS):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return min(times), result


def debugger_run(prog, path, keys):
    """One headless run in a fresh directory: (log bytes, status)."""
    d = tempfile.mkdtemp(prefix="dbgbench_")
    env = dict(os.environ, PC_HEADLESS="1")
    p = subprocess.run([prog, os.path.abspath(path)], input=keys, cwd=d, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1800)
    log = os.path.join(d, "log")
    size = os.path.getsize(log) if os.path.exists(log) else 0
    shutil.rmtree(d)
    return size, p.returncode


def peer_run(peer, path, trace):
    d = tempfile.mkdtemp(prefix="peerbench_")
    with open(os.path.join(d, "code"), "wb") as out, open(os.path.join(d, "trace"), "wb") as err:
        subprocess.run([peer, path], stdout=out, stderr=err if trace else subprocess.DEVNULL,
                       timeout=1800)
    size = os.path.getsize(os.path.join(d, "code")) + os.path.getsize(os.path.join(d, "trace"))
    shutil.rmtree(d)
    return size


def parse_only(out, kind, path):
    prog = os.path.join(out, "bench", "bench_" + kind)
    if not os.path.exists(prog):
        return None
    pattern = {"lr": r"bench_lr: ([0-9.]+) s", "ll": r"llexpr \(stand-in\)\s+([0-9.]+) s"}[kind]
    times = []
    for _ in range(RUNS if kind == "lr" else 1):
        text = subprocess.run([prog, path], stdout=subprocess.PIPE, timeout=1800).stdout
        m = re.search(pattern, text.decode())
        if m:
            times.append(float(m.group(1)))
    return min(times) if times else None


def line(name, seconds, mb, extra=""):
    print("  %-28s %8.3f s %8.2f MB/s  %s" % (name, seconds, mb / seconds, extra))


def go_mode(prog, path, pauses):
    """Seconds for a go-mode run with delay 0 in a detached tmux pane, or None."""
    tmux = shutil.which("tmux")
    if not tmux:
        return None
    sock = "dbgbench_%d" % os.getpid()
    d = tempfile.mkdtemp(prefix="gobench_")
    script = ("cd %s; env -u PC_HEADLESS TERM=xterm-256color LANG=C.UTF-8 %s %s; echo DONE; "
              "sleep 30") % (shlex.quote(d), shlex.quote(prog), shlex.quote(path))
    t = [tmux, "-L", sock, "-f", "/dev/null"]
    try:
        sh(t + ["new-session", "-d", "-x", "80", "-y", "25", "-s", "b", "sh -c %s" %
                shlex.quote(script)])
        deadline = time.monotonic() + 20
        while "Enter command" not in capture(t) and time.monotonic() < deadline:
            time.sleep(0.02)
        if "Enter command" not in capture(t):
            return None         # nothing drawn on the terminal: no go-mode figure
        start = time.perf_counter()
        sh(t + ["send-keys", "-t", "b", "g"])
        deadline = time.monotonic() + 600
        while "DONE" not in capture(t) and time.monotonic() < deadline:
            time.sleep(0.01)
        return time.perf_counter() - start
    finally:
        subprocess.run(t + ["kill-server"], stderr=subprocess.DEVNULL)
        shutil.rmtree(d, ignore_errors=True)


def capture(t):
    return subprocess.run(t + ["capture-pane", "-p", "-t", "b"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")


def count_pauses(prog, path):
    """Pauses of a run: every stack report and every token fetch, counted from its log."""
    d = tempfile.mkdtemp(prefix="pauses_")
    subprocess.run([prog, os.path.abspath(path)], input=b"n\nyn", cwd=d,
                   env=dict(os.environ, PC_HEADLESS="1"), stdout=subprocess.DEVNULL,
                   timeout=600)
    with open(os.path.join(d, "log"), "rb") as f:
        log = f.read()
    shutil.rmtree(d)
    stacks = len(re.findall(rb"(?m)^(Shift |    pop |push |pop |Popping )", log))
    stacks += log.count(b"    push ")
    return stacks + log.count(b"Read ") + 1


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "/work/build-debug-bench"
    build(out)
    files = inputs(out)
    for kind in ("lr", "ll"):
        prog = os.path.join(out, kind + "expr")
        path = files[kind]
        mb = os.path.getsize(path) / MB
        print("%sexpr, %s: %.1f MB, best of %d" % (kind, os.path.basename(path), mb, RUNS))
        po = parse_only(out, kind, path)
        t_n, (_, rc) = best(lambda: debugger_run(prog, path, b"N"))
        line("N (nothing logged)", t_n, mb, "status %d" % rc)
        if po:
            line("bench_%s (parse only)" % kind, po, mb, "ratio %.2f" % (t_n / po))
        t_c, (size_c, _) = best(lambda: debugger_run(prog, path, b"n\nnn"))
        t_pc, size_pc = best(lambda: peer_run(os.path.join(PEERS, "peer_" + kind), path, False))
        line("n, code only", t_c, mb, "log %d bytes" % size_c)
        line("peer_%s > code" % kind, t_pc, mb, "%d bytes  ratio %.2f" % (size_pc, t_c / t_pc))
        t_f, (size_f, _) = best(lambda: debugger_run(prog, path, b"n\nyn"))
        t_pt, size_pt = best(lambda: peer_run(os.path.join(PEERS, "peer_%s_trace" % kind), path,
                                              True))
        line("n, comments and code", t_f, mb, "log %d bytes" % size_f)
        line("peer_%s_trace" % kind, t_pt, mb, "%d bytes  ratio %.2f" % (size_pt, t_f / t_pt))
        # Go mode on a terminal: a 200 KB input keeps the run short.
        small = os.path.join(out, "%s-200k.txt" % kind)
        with open(small, "w") as f:
            sh([sys.executable, os.path.join(PEERS_SRC, "gen.py"), kind + "-big", "--bytes",
                "204800"], stdout=f)
        pauses = count_pauses(prog, small)
        secs = go_mode(prog, small, pauses)
        if secs:
            print("  %-28s %8.3f s  %d pauses  %.0f pauses/s" % ("go mode, delay 0, tmux", secs,
                                                                   pauses, pauses / secs))
        else:
            print("  go mode: no figure (tmux missing, or the screen was not drawn in the pane)")


if __name__ == "__main__":
    main()
