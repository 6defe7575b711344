#!/usr/bin/env bash
# lr_bench.sh: lrexpr's lexer, parser and code generation (bench_lr) against the bison/flex
# peer on the same 10 MB expression, best of 3 each, with `wc -l` on the input as the floor.
# Also times the same parser behind a debugger that only writes the code lines, to show how
# much of bench_lr's time the recording stand-in's counting takes.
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

# The parser behind a debugger that does nothing but format the code lines.
null_src="$build/lr_null_debugger.cpp"
cat >"$null_src" <<'CPP'
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "debug/debug.h"
#include "lex/lex.h"
#include "lr/lr.h"
static FILE *code;
int dbg_init(const int16_t *, int16_t *const *, const char *const *, const char **const *,
             const void *, int, int) { return 1; }
void dbg_quit() {}
void dbg_segment_out(int, const char *f, va_list ap) { vfprintf(code, f, ap); }
void dbg_comment(const char *, ...) {}
void yyerror(const char *, ...) {}
void dbg_show_stacks(int, int) {}
int16_t dbg_next_token() { return yylex(); }
void dbg_production_break(int) {}
void dbg_fatal(const char *f, ...) { fputs(f, stderr); exit(1); }
int main(int argc, char **argv) {
    static char buffer[1 << 16];
    if (argc < 3 || !(code = fopen(argv[2], "w")) || ii_open(argv[1]) < 0) return 2;
    setvbuf(code, buffer, _IOFBF, sizeof buffer);
    int r = yyparse();
    fclose(code);
    return r;
}
CPP
cmake --build "$build" --target lrcore lrlex lex pc >/dev/null
g++ -std=c++20 -O2 -iquote "$here" -o "$build/lr_null_debugger" "$null_src" \
    -Wl,--start-group "$build/liblrcore.a" "$build/liblrlex.a" "$build/liblex.a" "$build/libpc.a" \
    -Wl,--end-group $(pkg-config --libs ncursesw)

run_ours() { "$build/bench/bench_lr" "$input" "$ours_out"; }
run_null() { "$build/lr_null_debugger" "$input" "$build/lr_bench_null.out"; }
run_peer() { "$peers/peer_lr" "$input" >"$peer_out"; }

bytes=$(stat -c %s "$input")
floor=$(best_of wc -l "$input")
ours=$(best_of run_ours)
peer=$(best_of run_peer)
null=$(best_of run_null)
for out in "$ours_out" "$build/lr_bench_null.out"; do
    cmp -s "$out" "$peer_out" || echo "warning: $out differs from peer_lr's code" >&2
done
echo "input:    $input ($bytes bytes, $(wc -l <"$input") lines, $(wc -l <"$ours_out") code lines)"
echo "wc -l:    $floor s (floor)"
echo "bench_lr: $ours s"
echo "peer_lr:  $peer s"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio:    %.2f (bench_lr / peer_lr; below 1 is faster)\n", a / b }'
echo "no-op debugger: $null s (the same parser and lexer, code lines only)"
awk -v a="$null" -v b="$peer" 'BEGIN { printf "ratio:    %.2f (no-op debugger / peer_lr)\n", a / b }'
"$build/bench/bench_lr" "$input" "$ours_out"
