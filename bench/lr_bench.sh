#!/usr/bin/env bash
# lr_bench.sh: lrexpr's lexer, parser and code generation (bench_lr) against the bison/flex
# peer on the same 10 MB expression, best of 3 each, with `wc -l` on the input as the floor.
# Usage: bench/lr_bench.sh [INPUT]   (default: a generated 10 MB expression)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
shared="${SHARED_DIR:-$here/../shared}"
build="${BUILD_DIR:-/work/build-lr-bench}"
peers="${PEERS_DIR:-/work/build-peers}"
runs=3

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_lr >/dev/null
make -s -C "$shared/peers" O="$peers" "$peers/peer_lr" >/dev/null

input="${1:-$build/lr_big.txt}"
if [ ! -s "$input" ]; then
    python3 "$shared/peers/gen.py" lr-big --bytes 10485760 >"$input"
fi
ours_out="$build/lr_bench_ours.out"
peer_out="$build/lr_bench_peer.out"

# Best wall-clock time of $runs runs of the command, in seconds.
best_of() {
    local best="" start stop t
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@" >/dev/null
        stop=$(date +%s%N)
        t=$((stop - start))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

run_ours() { "$build/bench/bench_lr" "$input" "$ours_out"; }
run_peer() { "$peers/peer_lr" "$input" >"$peer_out"; }

bytes=$(stat -c %s "$input")
floor=$(best_of wc -l "$input")
ours=$(best_of run_ours)
peer=$(best_of run_peer)
if ! cmp -s "$ours_out" "$peer_out"; then
    echo "warning: bench_lr and peer_lr wrote different code" >&2
fi
echo "input:    $input ($bytes bytes, $(wc -l <"$input") lines, $(wc -l <"$ours_out") code lines)"
echo "wc -l:    $floor s (floor)"
echo "bench_lr: $ours s"
echo "peer_lr:  $peer s"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio:    %.2f (bench_lr / peer_lr; below 1 is faster)\n", a / b }'
"$build/bench/bench_lr" "$input" "$ours_out"
