#!/bin/sh
# Runs ctest on a build directory (further arguments go to ctest) with TMPDIR set to a fresh
# directory of a long path, and fails when the suite left anything there: every test removes
# its scratch files, and none may depend on a short temporary path.
set -u
build=$1
shift
base=$(mktemp -d) || exit 1
scratch="$base/scratch-directory-of-the-test-suite"
mkdir "$scratch" || exit 1
TMPDIR=$scratch ctest --test-dir "$build" --output-on-failure --no-tests=error "$@"
status=$?
# Scripts that could not run here (ctest: Skipped) say why, and how to install what they need.
grep -h '^SKIP: ' "$build/Testing/Temporary/LastTest.log" 2>/dev/null
if [ -n "$(ls -A "$scratch")" ]; then
    echo "the tests left these in TMPDIR ($scratch):" >&2
    ls -lA "$scratch" >&2
    [ "$status" -eq 0 ] && status=1
fi
rm -rf "$base"
exit "$status"
