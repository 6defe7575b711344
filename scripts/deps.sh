#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are missing.
# As root it installs them; otherwise it names the missing ones and fails.
set -u
need="cmake ninja-build g++ pkg-config libgtest-dev libncurses-dev tmux python3 locales"
# The page tests: Chromium, and Node with npm (some builds of nodejs bring npm along).
need="$need chromium nodejs"
command -v npm >/dev/null 2>&1 || need="$need npm"
missing=""
for p in $need; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $missing >/dev/null || exit 1
else
    echo "missing Debian packages:$missing" >&2
    echo "install them with: sudo apt-get install$missing" >&2
    exit 1
fi
