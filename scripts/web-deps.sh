#!/bin/sh
# Installs the npm packages of the page tests (tests/web) when they are missing or older than
# the lock file; they stay in tests/web/node_modules, which git ignores.
set -u
cd "$(dirname "$0")/../tests/web" || exit 1
installed=node_modules/.package-lock.json
[ -f "$installed" ] && [ ! package-lock.json -nt "$installed" ] && exit 0
echo "installing the page tests' npm packages into tests/web/node_modules"
npm ci --no-audit --no-fund --loglevel=error || exit 1
