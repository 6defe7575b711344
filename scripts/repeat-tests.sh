#!/bin/sh
# Runs the timing-sensitive test scripts again and again, to show they hold on this machine at
# its speed and load: each round is one ctest run of them (through run-tests.sh, so TMPDIR is
# checked too), and a line per round gives its failures and its time.
#   sh scripts/repeat-tests.sh BUILD [ROUNDS [CPUS [REGEX]]]
# ROUNDS defaults to 20; CPUS, when given and not "all", pins every round to those processors
# (taskset -c, e.g. 0,1 for two cores); REGEX picks the ctest tests (default: the scripts
# that signal, stop or wait on a running program, and the signal, clock and key-wait unit tests).
set -u
build=${1:?usage: $0 BUILD [ROUNDS [CPUS [REGEX]]]}
rounds=${2:-20}
cpus=${3:-all}
regex=${4:-'^(e2e_debug_signals|e2e_debug_commands|e2e_run_files|e2e_debug_exit|e2e_edges|tty_.*|Pc/Restore\..*|Clock\..*|KeyTest\..*)$'}
here=$(dirname "$0")
pin=""
[ "$cpus" = all ] || pin="taskset -c $cpus"
log=$(mktemp) || exit 1
failed_rounds=0
i=1
while [ "$i" -le "$rounds" ]; do
    start=$(date +%s.%N)
    $pin sh "$here/run-tests.sh" "$build" -R "$regex" -j 4 >"$log" 2>&1
    status=$?
    end=$(date +%s.%N)
    summary=$(grep -E 'tests passed|tests failed' "$log" | tail -1)
    awk -v i="$i" -v s="${summary:-no summary}" -v a="$start" -v b="$end" 'BEGIN { printf "round %d: %s (%.1f s)\n", i, s, b - a }'
    if [ "$status" -ne 0 ]; then
        failed_rounds=$((failed_rounds + 1))
        sed -n '/The following tests FAILED/,$p' "$log"
        cp "$log" "$build/repeat-round-$i.log" && echo "its output: $build/repeat-round-$i.log"
    fi
    i=$((i + 1))
done
rm -f "$log"
echo "$failed_rounds of $rounds rounds failed (cpus: $cpus)"
[ "$failed_rounds" -eq 0 ]
