#!/usr/bin/env bash
# display_bench.sh: the display's cost. Runs bench_display headless and then on a real
# terminal (a detached 80x25 tmux pane, TERM=xterm-256color, UTF-8), and prints both.
# Usage: bench/display_bench.sh [CHARS [SCROLLS]]   (default 1000000 and 100000)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-/work/build-display-bench}"
chars="${1:-1000000}"
scrolls="${2:-100000}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_display >/dev/null
bench="$build/bench/bench_display"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

PC_HEADLESS=1 "$bench" "$out" "$chars" "$scrolls"

if ! command -v tmux >/dev/null; then
    echo "tmux is not installed: no figures with a terminal" >&2
    cat "$out"
    exit 0
fi
sock="display_bench_$$"
conf="$(mktemp)"
echo "set -g status off" >"$conf"
tmux -L "$sock" -f "$conf" new-session -d -x 80 -y 25 -s bench \
    "env -u PC_HEADLESS TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $bench $out $chars $scrolls; echo done >>$out.done"
for _ in $(seq 600); do
    [ -e "$out.done" ] && break
    sleep 0.1
done
tmux -L "$sock" kill-server 2>/dev/null || true
rm -f "$conf" "$out.done"
cat "$out"
