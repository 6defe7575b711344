#!/bin/sh
# Runs every fuzz target of a fuzz build for SECONDS each, one after the other:
#   tests/fuzz/run.sh BUILD_DIR SECONDS
# Corpora stay in BUILD_DIR/corpus, seeded from examples/ and tests/fuzz/seeds/; a crash, its
# input in BUILD_DIR/crashes, makes the script fail after all targets have run.
set -u
build=$(cd "$1" && pwd)
seconds=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
failed=""
for target in fuzz_lex_lr fuzz_lex_ll fuzz_parse_lr fuzz_parse_ll fuzz_program_lr fuzz_program_ll \
    fuzz_check_lr fuzz_check_ll fuzz_grammar fuzz_parsedbg fuzz_options_lr fuzz_options_ll; do
    case $target in
    fuzz_options_*) kind=options ;;
    fuzz_grammar) kind=y ;;
    fuzz_parsedbg) kind=pd ;;
    fuzz_program_*) kind=keys ;;
    fuzz_check_lr) kind=check_expr ;;
    fuzz_check_ll) kind=check_stmts ;;
    *_lr) kind=expr ;;
    *) kind=stmts ;;
    esac
    corpus=$build/corpus/$target
    seeds=$build/seeds/$target
    mkdir -p "$corpus" "$seeds" "$build/crashes"
    cp "$src"/tests/fuzz/seeds/$kind/* "$seeds"/
    case $kind in keys | check_* | pd | options) ;; *) cp "$src"/examples/*.$kind "$seeds"/ ;; esac
    log=$build/$target.log
    # Each target's scratch directory lives under the build, so a run cut short leaves
    # nothing in the system's temporary directory.
    scratch=$build/tmp/$target
    rm -rf "$scratch" && mkdir -p "$scratch"
    if TMPDIR=$scratch "$build/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=4096 \
        -artifact_prefix="$build/crashes/$target-" "$corpus" "$seeds" </dev/null >"$log" 2>&1; then
        echo "$target: $(grep -E '^Done [0-9]+ runs' "$log" | tail -1)"
    else
        echo "$target: FAILED (the report: $log)"
        grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5
        failed="$failed $target"
    fi
    rm -rf "$scratch"
done
[ -z "$failed" ] || { echo "fuzz targets that failed:$failed"; exit 1; }
