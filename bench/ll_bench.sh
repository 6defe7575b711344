#!/bin/sh
# ll_bench.sh: builds the peers and bench_ll, writes a 10 MB statement file and runs
# bench_ll against peer_ll on it. Also times the parser with a debugger that does nothing
# but write the code lines, to show how much of bench_ll's time the recording stand-in takes.
# Usage: bench/ll_bench.sh [BUILD_DIR] (default /work/build-ll-bench)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/work/build-ll-bench}
peers=/work/shared/peers
mkdir -p "$out"

make -s -C "$peers" O="$out/peers" "$out/peers/peer_ll" >/dev/null
cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON >/dev/null
ninja -C "$out" bench_ll llcore lllex lex pc >/dev/null
[ -s "$out/ll-big.txt" ] || python3 "$peers/gen.py" ll-big --bytes 10485760 >"$out/ll-big.txt"

"$out/bench/bench_ll" "$out/ll-big.txt" "$out/peers/peer_ll" 3

# The same parser behind a debugger that only writes code lines: no recording at all.
cat >"$out/ll_null_debugger.cpp" <<'EOF'
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "debug/debug.h"
#include "lex/lex.h"
#include "ll/ll.h"
static FILE *code;
int dbg_get_args(int argc, char **) { return argc; }
int dbg_init(const int16_t *, int16_t *const *, const char *const *, const char **const *,
             const void *, int, int) { return 1; }
void dbg_quit() {}
void dbg_segment_out(int, const char *f, va_list ap) { vfprintf(code, f, ap); }
void dbg_comment(const char *, ...) {}
void yyerror(const char *, ...) {}
void dbg_prompt(const char *, ...) {}
void dbg_show_stacks(int, int) {}
void dbg_refresh_stacks() {}
int16_t dbg_next_token() { return yylex(); }
void dbg_production_break(int) {}
void dbg_fatal(const char *, ...) { exit(1); }
int main(int argc, char **argv) {
    if (argc < 3 || !(code = fopen(argv[2], "w")) || ii_open(argv[1]) < 0) return 2;
    int r = yyparse();
    fclose(code);
    return r;
}
EOF
g++ -std=c++20 -O2 -iquote "$src" -o "$out/ll_null_debugger" "$out/ll_null_debugger.cpp" \
    -Wl,--start-group "$out/libllcore.a" "$out/liblllex.a" "$out/liblex.a" "$out/libpc.a" \
    -Wl,--end-group $(pkg-config --libs ncursesw)

best() {  # best wall time of three runs of the command, in seconds
    b=
    for _ in 1 2 3; do
        s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
        b=$(echo "$s $e ${b:-}" | awk '{t=$2-$1; if ($3=="" || t<$3) t=t; else t=$3; printf "%.3f", t}')
    done
    echo "$b"
}
null_t=$(best "$out/ll_null_debugger" "$out/ll-big.txt" "$out/ll-big.txt.null.code")
peer_t=$(best sh -c "'$out/peers/peer_ll' '$out/ll-big.txt' >'$out/ll-big.txt.peer.code'")
echo "llexpr (no-op debugger) ${null_t} s; peer_ll ${peer_t} s; ratio $(awk "BEGIN{printf \"%.2f\", $null_t/$peer_t}")"
cmp -s "$out/ll-big.txt.null.code" "$out/ll-big.txt.peer.code" && echo "code lines identical to peer_ll's"
rm -f "$out/ll-big.txt.null.code" "$out/ll-big.txt.peer.code"
